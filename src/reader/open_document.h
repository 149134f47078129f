// The opening of the document the command line names: an image or a bound
// book as it is, a Quire source laid out as a described image, any other
// document imported into the document model, or, for plain text, read in
// place through a line index.
//
// The text is read whole before the reader starts: a regular file is mapped
// and read in place (never copied), a pipe or a compressed document (gzip,
// bzip2, xz, zstd, told by their first bytes) is read into memory once. No
// limit but memory: running out is an error message, not a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/document_import.h"
#include "import/markdown_blocks.h"
#include "import/text_lines_document.h"
#include "import/text_source.h"
#include "store/document.h"

namespace quire::reader {

// Whether standard input is a pipe or a file, not a terminal or a device.
bool StandardInputCarriesDocument();

// Imports a document's whole for a Markdown text width, on any thread,
// telling its progress and stopping when asked through control.
using WholeImport =
    std::function<import::DocumentImport(int markdown_width, const import::ImportControl& control)>;

struct OpenedDocument {
  // A document in its own characters (Markdown, a manual page, plain text):
  // the store the viewer reads; null when `image` holds the document.
  std::unique_ptr<store::DocumentStore> document;
  std::vector<uint8_t> image;  // store::kImageSize bytes, or empty with a document
  bool book = false;           // an image or a bound book, opened as bound
  // The first block reads as binary data (NUL bytes or mostly no text):
  // the reader asks before it shows it, unless a format was given.
  bool binary = false;
  import::Format format = import::Format::kPlainText;
  // The document's own line each of its lines starts on (empty for plain
  // text read in place, whose lines are its own), and Markdown's blocks to
  // lay it out again for another width (import/document_import.h).
  std::vector<uint64_t> source_lines;
  std::shared_ptr<const import::MarkdownBlocks> markdown;
  bool manual_page = false;    // the document is a formatted manual page
  // Set when only the document's first part was imported (stream): imports
  // the whole for a Markdown text width, on any thread.
  WholeImport import_whole;
  // Plain text read in place of which only the start was looked at for
  // form feeds, escapes and backspaces (its line count, beside the reader,
  // looks at the rest): imports it whole as styled or paged text, should
  // the rest hold one.
  WholeImport styled_whole;
  // Plain text from a pipe still coming when it opened (stream set): the
  // rest is read from `input` into `growing`, which `document` is.
  std::unique_ptr<import::TextSource> input;
  import::TextLinesDocument* growing = nullptr;
  // The pipe had sent nothing when the reader started (kStreamWaitMs): its
  // first block is still to come; with binary_asked_later (no format was
  // given), the reader asks before it shows a first block of binary data.
  bool first_block_coming = false;
  bool binary_asked_later = false;
};

// With stream, plain text from a pipe opens as soon as a screen of it has
// come (kStreamLines lines), or kStreamWaitMs after its first bytes, or
// empty when nothing has come kStreamWaitMs after it began, and the rest
// comes while it is read; otherwise the whole text is read first.
// With stream or count_beside, a long Markdown document, manual page or
// paged text is imported only up to its first part (import_whole imports
// the whole).
inline constexpr int kStreamLines = 200;
inline constexpr int kStreamWaitMs = 100;

// Markdown is handed to its parser up to this size, which aborts the
// program when an allocation fails; a larger document, or one for which
// too little memory is left, is shown as plain text (the info window says
// why).
inline constexpr uint64_t kMarkdownParseLimit = 64u << 20;

// Plain text opened for the terminal (stream set) larger than this opens
// with only its first kFirstIndexBytes indexed; the reader counts the rest
// of its lines beside it; so does one opened later with count_beside (a
// document opened beside others, or by a link, which is read whole else).
inline constexpr uint64_t kIndexWholeUpTo = 256u << 10;
inline constexpr uint64_t kFirstIndexBytes = 16u << 10;

// Plain text up to this size with form feeds, SGR sequences or overstrike
// is imported whole (pages as sections, styles carried from line to line);
// any other plain text is read in place, line by line. Where only the
// text's start is indexed at its open, only the start is looked at then;
// the rest is looked at as its lines are counted (styled_whole).
inline constexpr uint64_t kImportWholeLimit = 32u << 20;

// Opens the document; Markdown is laid out for `columns` columns in all
// (its margin included); `format`, when set, is the format to read it as
// (--from). False with *error as "NAME: No such file or directory", "NAME:
// the document is empty", "NAME: memory ran out after N bytes", ...
inline constexpr int kDocumentColumns = 80;
bool OpenDocument(const std::string& path, OpenedDocument* out, std::string* error,
                  int columns = kDocumentColumns,
                  std::optional<import::Format> format = std::nullopt, bool stream = false,
                  bool count_beside = false);

// Reads what has come of a growing document's input into it; false once
// the input has ended (and is let go). Memory running out ends it too,
// with *error as "NAME: memory ran out after N bytes".
// Opens the regular file at path to follow its growth from byte `from`
// on; null when it cannot be opened.
std::unique_ptr<import::TextSource> FollowFile(const std::string& path, uint64_t from);

bool TakeComingInput(std::unique_ptr<import::TextSource>* input,
                     import::TextLinesDocument* growing, std::string* error);

}  // namespace quire::reader
