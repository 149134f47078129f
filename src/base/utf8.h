// UTF-8 encoding: the one place that turns a Unicode character into bytes.
#pragma once

#include <string>

namespace quire {

// Appends the UTF-8 form of c (one to four bytes); c is a Unicode scalar
// value, at most 10FFFFh.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace quire
