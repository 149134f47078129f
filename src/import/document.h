// Opens the documents people already have (Markdown, formatted manual pages,
// plain text, Quire sources) as the binder's source model, and lays an
// opened document out as a manuscript image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bind/source.h"
#include "import/charset.h"

namespace quire::import {

enum class Format { kMarkdown, kManualPage, kPlainText, kQuireSource, kImage };

// "Markdown", "manual page", "plain text", "Quire source", "image".
std::string_view FormatName(Format f);

// Reads a --from word: markdown (md), man, text (plain), qsrc, image.
bool ParseFormatWord(std::string_view word, Format* f);

// The format of a document: by the file name's extension (.md .markdown,
// .qsrc, .1 to .9 with an optional suffix such as .1p, .img), else by its
// content (an image, overstrike or SGR sequences of a formatted manual page,
// a Quire source's directive on its first line), else plain text.
Format DetectFormat(std::string_view file_name, std::span<const uint8_t> bytes);

// What follows the last dot of a file name's last part ("" for none, or a
// name that begins with its only dot), and a comparison of ASCII letters in
// either case: how a format is told by its name.
std::string_view FileExtension(std::string_view name);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The reflow width of Markdown: the pane's 80 columns less the margin.
inline constexpr int kMarkdownMargin = 2;
inline constexpr int kMarkdownWidth = 80 - kMarkdownMargin;

// A document is read up to this many bytes; what lies beyond is cut. It is
// well above what the six slots can hold even compressed.
inline constexpr size_t kMaxDocumentBytes = 8u << 20;

struct ImportOptions {
  std::string name;            // shown in the info window and as a fallback title
  bool input_truncated = false;  // the reader stopped at kMaxDocumentBytes
};

struct ImportReport {
  Format format = Format::kPlainText;
  bool binary = false;          // NUL bytes: shown as plain text
  ReplacementLog replaced;
  int long_lines_cut = 0;       // lines cut at 255 characters
  int first_long_line = 0;      // document line of the first of them
  int titles_shortened = 0;     // menu titles cut at a word boundary
  int headings_not_in_menu = 0; // headings past the 56th menu title
  bool cut = false;             // the document goes on past what the image holds
  int cut_line = 0;             // document line of the first line left out
  std::string cut_reason;       // "a book holds at most 16,800 lines", ...
};

struct ImportedDocument {
  std::string name;             // as ImportOptions::name
  bind::ParsedSource source;    // lines in code page 437, not compressed
  ImportReport report;
  // Faults of a Quire source, each at its line; the document is then unusable.
  std::vector<bind::SourceError> errors;
};

// Imports a document of a text format (not kImage). The result always has
// at least one line. A document longer than the image holds keeps the part
// that fits, and its last line says where and why it was cut.
ImportedDocument ImportDocument(std::string_view text, Format format, const ImportOptions& options);

// The info lines of an opened document: its name, format, line count and
// what the import replaced or cut. ImportDocument and LayOutImage set them.
std::vector<std::string> DescribeDocument(const ImportedDocument& doc);

struct LaidOutImage {
  std::vector<uint8_t> image;   // kImageSize bytes; empty on error
  bool compressed = false;
  size_t plain_bytes = 0;       // the lines uncompressed, a carriage return each
  size_t stored_bytes = 0;      // the lines as stored
  std::string error;            // why there is no image
  int error_line = 0;           // document line the error names, when any
};

// Lays a document out as an image. With compress false the lines are stored
// plain when they fit the six slots and compressed otherwise; with it true
// they are always compressed. Text that does not fit even compressed is
// cut, with a last line that says so, when allow_cut holds; otherwise it is
// an error naming the first line that found no room.
LaidOutImage LayOutImage(ImportedDocument* doc, bool compress, bool allow_cut);

// The message of a document cut at the image's limits, for quire-bind when
// it is not told --cut: names the first line left out.
std::string TooLongMessage(const ImportReport& report);

}  // namespace quire::import
