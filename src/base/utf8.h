// UTF-8 encoding and decoding of one Unicode character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quire {

// Appends the UTF-8 form of c (one to four bytes); c is a Unicode scalar
// value, at most 10FFFFh.
void AppendUtf8(std::string& out, char32_t c);

// Decodes one UTF-8 character at text[*pos] (*pos < text.size()) and
// advances *pos past it; false for a malformed sequence (an overlong form,
// a surrogate, a value past 10FFFFh, a stray or missing continuation byte),
// with *pos past the bytes it looked at, never less than one.
bool NextCodePoint(std::string_view text, size_t* pos, char32_t* c);

}  // namespace quire
