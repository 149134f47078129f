// Turns the bytes a terminal sends for keys (xterm's and tmux's encodings,
// UTF-8 text) into BIOS key codes, plus the few keys the terminal back end
// acts on itself (Ctrl+C as Ctrl+Break, Ctrl+Z, Ctrl+L). No terminal needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace quire::platform::terminal {

// What one decoded key asks for.
enum class InputKind : uint8_t {
  kKey,      // a BIOS key code for the key buffer
  kBreak,    // Ctrl+C: Ctrl+Break
  kSuspend,  // Ctrl+Z: stop to the shell
  kRepaint,  // Ctrl+L: paint the terminal again (the key 12 follows)
};

struct TermInput {
  InputKind kind = InputKind::kKey;
  KeyStroke key;
  friend bool operator==(const TermInput& a, const TermInput& b) {
    return a.kind == b.kind && a.key.ch == b.key.ch && a.key.scan == b.key.scan;
  }
};

// Decoder state between bytes: an escape sequence or a UTF-8 character may
// arrive in pieces.
struct KeyDecoder {
  bool utf8 = true;  // multi-byte text is UTF-8; otherwise bytes are Latin-1

  enum class Stage : uint8_t { kGround, kEscape, kCsi, kSs3, kLinuxFn, kUtf8 };
  Stage stage = Stage::kGround;
  std::string params;       // parameter bytes of a CSI or SS3 sequence
  char32_t code_point = 0;  // UTF-8 character being assembled
  int utf8_left = 0;        // continuation bytes still due
};

// Feeds one byte; what it completes is appended to out.
void DecodeByte(KeyDecoder& d, uint8_t byte, std::vector<TermInput>& out);
// No byte came within the escape delay: a lone Esc is the Esc key, an Esc
// followed by O is Alt+O, an unfinished sequence or character is dropped.
void DecodeTimeout(KeyDecoder& d, std::vector<TermInput>& out);
// True while bytes wait for more (the caller then waits only the escape
// delay before calling DecodeTimeout).
bool DecodePending(const KeyDecoder& d);

// The Alt scan code of a letter by its keyboard row (Alt+Q 16 .. Alt+M 50),
// 0 for anything else; either case.
uint8_t AltScanOfLetter(uint8_t letter);

// The escape delay in milliseconds: ESCDELAY where it is a number from 1
// to 10000, otherwise 25.
int EscapeDelayMs(const char* escdelay);

}  // namespace quire::platform::terminal
