// Decodes terminal key sequences and UTF-8 text into BIOS key codes.
#include "platform/terminal/key_decoder.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/cp437.h"
#include "platform/keys.h"

namespace quire::platform::terminal {
namespace {

// The keys that arrive as escape sequences, before their modifiers count.
enum class Base : uint8_t {
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBackTab,
};

// Modifier bits as xterm counts them (parameter - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

constexpr size_t kMaxParams = 16;

TermInput Key(uint8_t ch, uint8_t scan = 0) { return {InputKind::kKey, {ch, scan}}; }
TermInput Extended(uint8_t scan) { return Key(0, scan); }

// BIOS codes of the cursor block: plain (Shift gives the same), Ctrl, Alt.
struct NavCodes {
  uint8_t plain, ctrl, alt;
};
constexpr NavCodes kNav[] = {
    {key::kHome, key::kCtrlHome, 151},  // Home
    {key::kUp, 141, 152},  // Up
    {key::kPgUp, key::kCtrlPgUp, 153},  // PgUp
    {key::kLeft, key::kCtrlLeft, 155},  // Left
    {key::kRight, key::kCtrlRight, 157},  // Right
    {key::kEnd, key::kCtrlEnd, 159},  // End
    {key::kDown, 145, 160},  // Down
    {key::kPgDn, key::kCtrlPgDn, 161},  // PgDn
    {key::kIns, 146, 162},  // Ins
    {key::kDel, 147, 163},  // Del
};

std::optional<TermInput> BiosKey(Base base, int modifier_param) {
  const int mods = modifier_param > 1 ? modifier_param - 1 : 0;
  const bool alt = (mods & (kAlt | kMeta)) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  const bool shift = (mods & kShift) != 0;
  const int b = static_cast<int>(base);
  if (base == Base::kBackTab) return Extended(key::kShiftTab);
  if (b <= static_cast<int>(Base::kDel)) {
    const NavCodes& n = kNav[b];
    return Extended(alt ? n.alt : ctrl ? n.ctrl : n.plain);
  }
  const int f = b - static_cast<int>(Base::kF1);  // 0..11
  if (f < 10) {
    const int first = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
    return Extended(static_cast<uint8_t>(first + f));
  }
  const int first = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;  // F11; F12 is one more
  return Extended(static_cast<uint8_t>(first + (f - 10)));
}

// The numbers of a parameter string such as "1;5"; missing ones are 0.
struct Params {
  int first = 0;
  int second = 0;
  int count = 0;
};

Params ParseParams(const std::string& s) {
  Params p;
  const char* at = s.data();
  const char* end = s.data() + s.size();
  int* slots[2] = {&p.first, &p.second};
  while (at <= end && p.count < 2) {
    const char* semi = static_cast<const char*>(std::memchr(at, ';', static_cast<size_t>(end - at)));
    const char* stop = semi ? semi : end;
    int value = 0;
    std::from_chars(at, stop, value);
    *slots[p.count++] = value;
    if (!semi) break;
    at = semi + 1;
  }
  return p;
}

std::optional<Base> LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return Base::kUp;
    case 'B': return Base::kDown;
    case 'C': return Base::kRight;
    case 'D': return Base::kLeft;
    case 'H': return Base::kHome;
    case 'F': return Base::kEnd;
    case 'P': return Base::kF1;
    case 'Q': return Base::kF2;
    case 'R': return Base::kF3;
    case 'S': return Base::kF4;
    case 'Z': return Base::kBackTab;
    default: return std::nullopt;
  }
}

std::optional<Base> TildeKey(int number) {
  switch (number) {
    case 1: case 7: return Base::kHome;
    case 2: return Base::kIns;
    case 3: return Base::kDel;
    case 4: case 8: return Base::kEnd;
    case 5: return Base::kPgUp;
    case 6: return Base::kPgDn;
    case 11: return Base::kF1;
    case 12: return Base::kF2;
    case 13: return Base::kF3;
    case 14: return Base::kF4;
    case 15: return Base::kF5;
    case 17: return Base::kF6;
    case 18: return Base::kF7;
    case 19: return Base::kF8;
    case 20: return Base::kF9;
    case 21: return Base::kF10;
    case 23: return Base::kF11;
    case 24: return Base::kF12;
    default: return std::nullopt;
  }
}

void EmitCsi(const std::string& params, uint8_t final, std::vector<TermInput>& out) {
  const Params p = ParseParams(params);
  if (final == '~') {
    if (auto base = TildeKey(p.first)) {
      if (auto key = BiosKey(*base, p.second)) out.push_back(*key);
    }
    return;
  }
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return;  // private replies
  if (auto base = LetterKey(final)) {
    if (auto key = BiosKey(*base, p.second)) out.push_back(*key);
  }
}

void EmitSs3(const std::string& params, uint8_t final, std::vector<TermInput>& out) {
  const Params p = ParseParams(params);
  // Old xterm sends the modifier alone (ESC O 2 P); newer ones as "1;2".
  const int modifier = p.count >= 2 ? p.second : p.first;
  if (auto base = LetterKey(final)) {
    if (auto key = BiosKey(*base, modifier)) out.push_back(*key);
    return;
  }
  // The numeric keypad in application mode.
  if (final == 'M') out.push_back(Key(key::kEnter));
  else if (final >= 'p' && final <= 'y') out.push_back(Key(static_cast<uint8_t>('0' + final - 'p')));
  else if (final == 'j') out.push_back(Key('*'));
  else if (final == 'k') out.push_back(Key('+'));
  else if (final == 'm') out.push_back(Key('-'));
  else if (final == 'n') out.push_back(Key('.'));
  else if (final == 'o') out.push_back(Key('/'));
}

// Alt with a digit, - or =: BIOS 120..131.
uint8_t AltScanOfDigit(uint8_t c) {
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

// A character that arrived as text. Its code page byte is the key's code,
// except where that byte is a control code ("\u2190" is 27, "\u266a" 13,
// "\u25d8" 8, "\u2302" 127): those codes belong to the keys themselves (Esc,
// Enter, Backspace, Ctrl+letters), so such a character is dropped rather
// than acting as one. No input field takes those bytes as text anyway.
// A character the code page has no byte for comes as key::kText with its
// code point, which only a field for any text takes.
void EmitText(char32_t c, std::vector<TermInput>& out) {
  if (auto b = UnicodeToCp437(c); b && *b >= 32 && *b != 127) {
    out.push_back(Key(*b));
  } else if (!b && c >= 0xA0 && c <= 0x10FFFF) {
    TermInput t = Key(0, key::kText);
    t.key.text = c;
    out.push_back(t);
  }
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<TermInput>& out) {
  if (b == 27) {
    d.stage = KeyDecoder::Stage::kEscape;
    return;
  }
  if (b < 32 || b == 127) {
    switch (b) {
      case 0: out.push_back(Extended(3)); return;  // Ctrl+Space / Ctrl+@ (Ctrl+2)
      case 3: out.push_back({InputKind::kBreak, {}}); return;
      case 12:
        out.push_back({InputKind::kRepaint, {}});
        out.push_back(Key(12));
        return;
      case 26: out.push_back({InputKind::kSuspend, {}}); return;
      case 127: out.push_back(Key(key::kBackspace)); return;
      default: out.push_back(Key(b)); return;
    }
  }
  if (b < 128) {
    out.push_back(Key(b));
    return;
  }
  if (!d.utf8) {
    EmitText(b, out);  // Latin-1
    return;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    d.code_point = b & 0x1Fu;
    d.utf8_left = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.code_point = b & 0x0Fu;
    d.utf8_left = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.code_point = b & 0x07u;
    d.utf8_left = 3;
  } else {
    return;  // a stray continuation byte or an invalid lead byte
  }
  d.stage = KeyDecoder::Stage::kUtf8;
}

}  // namespace

uint8_t AltScanOfLetter(uint8_t letter) {
  static constexpr char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<uint8_t>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return 0;
  for (size_t i = 0; i < sizeof kRows - 1; ++i) {
    if (static_cast<uint8_t>(kRows[i]) == letter) return static_cast<uint8_t>(16 + i);
  }
  return 0;
}

void DecodeByte(KeyDecoder& d, uint8_t b, std::vector<TermInput>& out) {
  using Stage = KeyDecoder::Stage;
  switch (d.stage) {
    case Stage::kGround:
      Ground(d, b, out);
      return;

    case Stage::kEscape:
      d.params.clear();
      if (b == '[') {
        d.stage = Stage::kCsi;
      } else if (b == 'O') {
        d.stage = Stage::kSs3;
      } else if (b == 27) {
        out.push_back(Key(key::kEsc));  // the first Esc was alone; the second waits
      } else if (uint8_t scan = AltScanOfLetter(b)) {
        out.push_back(Extended(scan));
        d.stage = Stage::kGround;
      } else if (uint8_t digit = AltScanOfDigit(b)) {
        out.push_back(Extended(digit));
        d.stage = Stage::kGround;
      } else if (b == 127 || b == 8) {
        out.push_back(Extended(14));  // Alt+Backspace
        d.stage = Stage::kGround;
      } else {
        out.push_back(Key(key::kEsc));
        d.stage = Stage::kGround;
        Ground(d, b, out);
      }
      return;

    case Stage::kCsi:
      if (b == '[' && d.params.empty()) {
        d.stage = Stage::kLinuxFn;
      } else if (b >= 0x20 && b <= 0x3F) {
        if (d.params.size() < kMaxParams) d.params.push_back(static_cast<char>(b));
      } else if (b >= 0x40 && b <= 0x7E) {
        d.stage = Stage::kGround;
        EmitCsi(d.params, b, out);
      } else {
        d.stage = Stage::kGround;  // broken off: the byte starts afresh
        Ground(d, b, out);
      }
      return;

    case Stage::kSs3:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (d.params.size() < kMaxParams) d.params.push_back(static_cast<char>(b));
      } else if (b >= 0x40 && b <= 0x7E) {
        d.stage = Stage::kGround;
        EmitSs3(d.params, b, out);
      } else {
        d.stage = Stage::kGround;
        Ground(d, b, out);
      }
      return;

    case Stage::kLinuxFn:
      d.stage = Stage::kGround;
      if (b >= 'A' && b <= 'E') {
        out.push_back(Extended(static_cast<uint8_t>(59 + (b - 'A'))));
      } else if (b < 0x40 || b > 0x7E) {
        Ground(d, b, out);
      }
      return;

    case Stage::kUtf8:
      if ((b & 0xC0) != 0x80) {
        d.stage = Stage::kGround;  // the character broke off
        Ground(d, b, out);
        return;
      }
      d.code_point = (d.code_point << 6) | (b & 0x3Fu);
      if (--d.utf8_left == 0) {
        d.stage = Stage::kGround;
        if (d.code_point >= 0x80 && d.code_point <= 0x10FFFF &&
            !(d.code_point >= 0xD800 && d.code_point <= 0xDFFF)) {
          EmitText(d.code_point, out);
        }
      }
      return;
  }
}

void DecodeTimeout(KeyDecoder& d, std::vector<TermInput>& out) {
  using Stage = KeyDecoder::Stage;
  switch (d.stage) {
    case Stage::kEscape: out.push_back(Key(key::kEsc)); break;
    case Stage::kSs3:
      if (d.params.empty()) out.push_back(Extended(24));  // Alt+O
      break;
    case Stage::kCsi:
      if (d.params.empty()) out.push_back(Extended(26));  // Alt+[
      break;
    default: break;
  }
  d.stage = Stage::kGround;
  d.params.clear();
}

bool DecodePending(const KeyDecoder& d) { return d.stage != KeyDecoder::Stage::kGround; }

int EscapeDelayMs(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return 25;
  char* end = nullptr;
  const long v = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || v < 1 || v > 10000) return 25;
  return static_cast<int>(v);
}

}  // namespace quire::platform::terminal
