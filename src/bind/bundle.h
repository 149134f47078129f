// Binding: a reader executable with a manuscript image appended and a
// trailer that says where it lies; and finding the image in a file that is
// either a bare image or such a bound reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

struct ImageInFile {
  bool found = false;
  bool bound = false;                // inside a bound reader, not a bare image
  bool document = false;             // a stored document image (format 2),
                                     // not a manuscript image (format 1)
  bool damaged = false;              // a trailer is there but does not hold
  std::span<const uint8_t> image;    // within the file's bytes
  std::string error;                 // why not found
};

// A file that begins with the document magic is a bare document image, one
// of exactly store::kImageSize bytes a bare manuscript image; otherwise its
// trailer is looked for. A damaged trailer or image is an error, not "none".
ImageInFile FindImageInFile(std::span<const uint8_t> file);

// The bytes of a bound reader: the reader's program (with any image it
// already carries taken off, of either kind), the image (a manuscript or a
// document image), and the trailer. Empty with *error when the image is of
// neither kind, the reader's own bound image is damaged or the reader is empty.
std::vector<uint8_t> BindReader(std::span<const uint8_t> reader, std::span<const uint8_t> image,
                                std::string* error);

// The reader to bind into when none is named: "quire-reader" in dir, else
// "quire" there; empty when neither is a file.
std::string DefaultReader(const std::string& dir);

}  // namespace quire::bind
