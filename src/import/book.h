// Reads a document from a file or standard input, and builds the image of a
// book from any document the import knows, for quire-bind and the reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bind/source.h"
#include "import/document.h"

namespace quire::import {

// Reads a whole document: path "-" is standard input. At most
// kMaxDocumentBytes are read; *truncated says whether more was there (a
// regular file is never read past that, an endless pipe neither). False
// with *error as "NAME: No such file or directory", "NAME: Is a directory".
bool ReadDocument(const std::string& path, std::vector<uint8_t>* bytes, bool* truncated,
                  std::string* error);

struct BookBuild {
  std::vector<uint8_t> image;             // empty when errors were found
  Format format = Format::kPlainText;
  std::vector<bind::SourceError> errors;  // each at its document line
  std::vector<bind::SourceError> warnings;
  std::string figures;                    // "N lines, ..." as the binder prints them
  ImportReport report;
};

// Builds a book's image, always compressed. A Quire source is parsed as
// before; other documents are imported, each distinct replaced character
// becoming one warning at its first line. A document longer than the image
// holds is an error at its first line left out unless allow_cut.
BookBuild BuildBook(std::span<const uint8_t> bytes, std::string_view name, Format format,
                    bool allow_cut, bool truncated);

}  // namespace quire::import
