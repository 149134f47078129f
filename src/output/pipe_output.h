// Pipe output: the whole manuscript, or a document, as UTF-8 text with LF
// line ends, for a standard output that is not a terminal (a pipe or a
// file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "store/document.h"
#include "store/manuscript.h"

namespace quire::output {

// Line n as plain text: the margin blanks, then the decoded line with its
// style codes and hidden marks left out, each character in UTF-8, trailing
// blanks removed, ending in one LF.
std::string PlainTextLine(store::ManuscriptStore& s, uint16_t n);

// Writes lines 1 to TotalLines to `out` and flushes it; false when a write
// failed (errno tells why).
bool WritePlainText(store::ManuscriptStore& s, std::FILE* out);

// Opens `image` (exactly store::kImageSize bytes) and writes its text to
// `out`; a failure is told on standard error behind `program`. Returns the
// exit code: 0 written, 1 not.
int WriteImageAsText(std::span<const uint8_t> image, std::FILE* out, std::string_view program);

// Writes a document's text to `out`: every line exactly as the document
// holds it (a Markdown document as laid out for the width the caller chose,
// see PipeLayoutColumns in output/document_text.h), each ending in LF. A
// failure is told on standard error behind `program`. Returns the exit
// code: 0 written, 1 not.
int WriteDocumentAsText(store::DocumentStore& doc, std::FILE* out, std::string_view program);

}  // namespace quire::output
