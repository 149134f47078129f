// Reads a manuscript source (UTF-8 text, one manuscript line per source line,
// directives and inline markup) into an image description in code page 437.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "bind/image_writer.h"

namespace quire::bind {

// One refusal, at a source line counted from 1. Where a column matters the
// message begins with "column N: ".
struct SourceError {
  int line = 0;
  std::string message;
};

struct ParsedSource {
  // Record fields, sections and menu titles as given; lines hold their plain
  // code page 437 bytes (style codes and hidden marks in place, tabs as
  // tabs), not yet compressed. compression_flag is 1 for "@compress on".
  ImageDescription image;
  // The source line of each manuscript line, for messages after parsing.
  std::vector<int> line_origin;
};

// Parses the whole source. Every line with a fault adds one error (the first
// fault found on it); the result is usable only when no error was added.
ParsedSource ParseSource(std::string_view text, std::vector<SourceError>* errors);

// The length of a plain stored line as the decoder gives it in output mode:
// a tab counts eight, every other byte one.
int DecodedLength(std::string_view plain_line);

// The one UTF-8 decoder of base/utf8.h, under the name the binder's callers use.
using quire::NextCodePoint;

}  // namespace quire::bind
