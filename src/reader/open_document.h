// The reader's command line, [SCHEME] [FILE | -], and the opening of the
// document it names: read, imported and laid out as an image in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quire::reader {

struct DocumentRequest {
  std::vector<std::string> scheme_args;  // what the scheme parameter reads
  bool open = false;                     // a document is to be opened
  std::string path;                      // "-" for standard input
};

// Sorts the parameters: one that reads as a number is the scheme parameter
// (its messages unchanged); "-", or any other word, names the document. A
// standard input that carries a document (stdin_document) is opened when no
// file is named. Three or more parameters open nothing and leave the scheme
// as the default, as before.
DocumentRequest ReadCommandLine(const std::vector<std::string>& args, bool stdin_document);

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
