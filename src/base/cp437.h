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

// The code page 437 byte for a Unicode character, if there is one: printable
// ASCII maps to itself, every other glyph of the table (the control glyphs of
// bytes 1..31 and 127 included) to its byte, each character to one byte.
// Which of those bytes text may hold is the caller's concern: the binder
// refuses the ones the stored format uses as codes.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// A plain ASCII look-alike for byte b, for terminals without UTF-8.
char Cp437ToAscii(uint8_t b);

}  // namespace quire
