// Plain text output: the whole manuscript as UTF-8 text with LF line ends,
// for a standard output that is not a terminal (a pipe or a file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "store/manuscript.h"

namespace quire::output {

// Line n as plain text: the margin blanks, then the decoded line with its
// style codes and hidden marks left out, each character in UTF-8, trailing
// blanks removed, ending in one LF.
std::string PlainTextLine(store::ManuscriptStore& s, uint16_t n);

// Writes lines 1 to TotalLines to `out` and flushes it; false when a write
// failed (errno tells why).
bool WritePlainText(store::ManuscriptStore& s, std::FILE* out);

}  // namespace quire::output
