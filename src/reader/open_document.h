// The opening of the document the command line names: an image or a bound
// book as it is, a Quire source laid out as a described image, any other
// document imported into the document model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/markdown_blocks.h"
#include "store/document.h"

namespace quire::reader {

// Whether standard input is a pipe or a file, not a terminal or a device.
bool StandardInputCarriesDocument();

struct OpenedDocument {
  // A document in its own characters (Markdown, a manual page, plain text):
  // the model the viewer reads; null when `image` holds the document.
  std::unique_ptr<store::MemoryDocument> document;
  std::vector<uint8_t> image;  // store::kImageSize bytes, or empty with a document
  bool book = false;           // an image or a bound book, opened as bound
  // The document's own line each of its lines starts on, and Markdown's
  // blocks to lay it out again for another width (import/document_import.h).
  std::vector<uint64_t> source_lines;
  std::shared_ptr<const import::MarkdownBlocks> markdown;
  bool manual_page = false;    // the document is a formatted manual page
};

// Opens the document; Markdown is laid out for `columns` columns in all
// (its margin included). False with *error as "NAME: No such file or
// directory", "NAME: the document is empty", ...
inline constexpr int kDocumentColumns = 80;
bool OpenDocument(const std::string& path, OpenedDocument* out, std::string* error,
                  int columns = kDocumentColumns);

}  // namespace quire::reader
