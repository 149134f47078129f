// The opening of the document the command line names: read, imported and
// laid out as an image in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quire::reader {

// Whether standard input is a pipe or a file, not a terminal or a device.
bool StandardInputCarriesDocument();

struct OpenedDocument {
  std::vector<uint8_t> image;  // store::kImageSize bytes
  bool book = false;           // an image or a bound book, opened as bound
};

// Opens the document: an image or a bound book as it is, any other document
// imported and laid out (uncompressed when it fits). False with *error as
// "NAME: No such file or directory", "NAME: the document is empty", ...
bool OpenDocument(const std::string& path, OpenedDocument* out, std::string* error);

}  // namespace quire::reader
