// The BIOS key codes: the character codes of the ordinary keys and the scan
// codes that extended keys (character code 0) carry, named once for the
// reader, the console services, the back ends and the tests.
#pragma once

#include <cstdint>

namespace quire::platform::key {

// Ordinary keys: the character code.
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kSpace = 32;
// Ctrl+A is 1 .. Ctrl+Z is 26.
inline constexpr uint8_t CtrlLetter(char upper) { return static_cast<uint8_t>(upper - 'A' + 1); }

// Extended keys: the scan code.
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                         kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;  // F2 .. F10 follow each
inline constexpr uint8_t kF11 = 133, kF12 = 134;
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                         kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118,
                         kCtrlHome = 119, kCtrlPgUp = 132;
// Alt+letter: the scan code of the letter's key, by keyboard row
// (Alt+Q..P 16..25, Alt+A..L 30..38, Alt+Z..M 44..50).
inline constexpr uint8_t kAltC = 46;
inline constexpr uint8_t kAltS = 31;
inline constexpr uint8_t kAltF = 33;
// Not a key: a document's screen took the terminal's new size (ResizeScreen)
// and is blank; the program lays itself out again. No keyboard sends it.
inline constexpr uint8_t kResize = 255;
// Not a key either: a character typed that code page 437 has no byte for
// (Cyrillic, Greek, CJK, ...); the console library keeps its code point
// (ConsoleState::typed_text) for an input field that takes any text.
inline constexpr uint8_t kText = 254;
// Not a key: the document's input has more (Pc::source_fd).
inline constexpr uint8_t kSourceReady = 253;
// Not a key: work done beside the program has ended (Pc::work_fd).
inline constexpr uint8_t kWorkDone = 252;

// The a-to-z upper-casing that the command loop and the one-key questions
// apply to every code, extended ones included (so Ctrl+PgDn, 118, reaches
// the command loop as 86).
inline constexpr uint8_t UpperCode(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - ('a' - 'A')) : code;
}

}  // namespace quire::platform::key
