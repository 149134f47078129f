// Code page 437: the one character set of the manuscript and the screen.
#pragma once

#include <cstdint>
#include <optional>

namespace quire {

// The Unicode character that code page 437 shows for byte b, with the
// graphic glyphs of the display for the control bytes 1..31 and 127
// (byte 21 is the section sign, 24 and 25 the up and down arrows). Byte 0
// and byte 255 show as a blank and a no-break space.
char32_t Cp437ToUnicode(uint8_t b);

// The code page 437 byte for a Unicode character, if there is one. The
// printable ASCII range maps to itself; the control glyphs are not mapped
// back (a U+00A7 section sign is byte 21 on screen but is not text), except
// that each Unicode character has at most one byte.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// A plain ASCII look-alike for byte b, for terminals without UTF-8.
char Cp437ToAscii(uint8_t b);

}  // namespace quire
