// Code page 437 for characters it lacks: the bytes that stand in for a
// Unicode character where only code page 437 can be sent (a printer), a
// look-alike where one is near and "?" where none is.
#pragma once

#include <string>
#include <string_view>

namespace quire {

// Appends the code page 437 bytes that show c: its own byte where the code
// page has one and it is no control glyph (the bytes below 32, which a
// printer takes as controls, and 127); a look-alike for typographic
// characters (dashes, quotes, spaces, arrows, fractions, ...) and for the
// accented Latin letters the code page lacks (their base letter); nothing
// for zero-width and format characters and combining marks; "?" for every
// other character, controls included.
void AppendCp437LookAlike(std::string& out, char32_t c);

// The code page 437 bytes of a UTF-8 text, character by character as
// AppendCp437LookAlike gives them; a byte that is not part of a well-formed
// character gives "?".
std::string Cp437LookAlikeText(std::string_view utf8);

}  // namespace quire
