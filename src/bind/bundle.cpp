// Binding an image into a reader executable, and finding an image in a file.
#include "bind/bundle.h"

#include <sys/stat.h>

#include "store/bound_image.h"
#include "store/manuscript.h"

namespace quire::bind {

// Recognises an image in a file's bytes, either bare or appended to a reader, and builds such
// readers. A bare image is tried first and the trailer is consulted only if that fails. BindReader
// uses the same trailer lookup to strip an earlier image before appending a new one. The image
// returned by FindImageInFile is a view into the caller's bytes, so those must outlive it.
ImageInFile FindImageInFile(std::span<const uint8_t> file) {
  ImageInFile found;
  store::ImageKind kind;
  if (store::KindOfImage(file, &kind)) {
    found.found = true;
    found.document = kind == store::ImageKind::kDocument;
    found.image = file;
    return found;
  }
  const store::BoundImage bound = store::FindBoundImage(file);
  switch (bound.status) {
    case store::BoundImageStatus::kFound:
      found.found = true;
      found.bound = true;
      found.document = bound.kind == store::ImageKind::kDocument;
      found.image = bound.image;
      break;
    case store::BoundImageStatus::kDamaged:
      found.damaged = true;
      found.error = "the bound image is damaged: " + bound.error;
      break;
    case store::BoundImageStatus::kNone:
      found.error = "neither a manuscript image (" + std::to_string(store::kImageSize) +
                    " bytes), a document image nor a reader with one bound in";
      break;
  }
  return found;
}

std::vector<uint8_t> BindReader(std::span<const uint8_t> reader, std::span<const uint8_t> image,
                                std::string* error) {
  store::ImageKind kind;
  if (!store::KindOfImage(image, &kind)) {
    *error = "the image is " + std::to_string(image.size()) + " bytes, not " +
             std::to_string(store::kImageSize) + ", and not a document image";
    return {};
  }
  std::span<const uint8_t> program = reader;
  const store::BoundImage bound = store::FindBoundImage(reader);
  // With a damaged trailer or image, the end of the program cannot be relied on, so nothing is
  // bound.
  if (bound.status == store::BoundImageStatus::kDamaged) {
    *error = "the reader's bound image is damaged: " + bound.error;
    return {};
  }
  // Cutting back to the program makes a second binding replace the first image instead of stacking
  // on it.
  if (bound.status == store::BoundImageStatus::kFound) program = reader.first(bound.program_size);
  if (program.empty()) {
    *error = "the reader is empty";
    return {};
  }
  std::vector<uint8_t> out;
  out.reserve(program.size() + image.size() + store::kTrailerSize);
  out.insert(out.end(), program.begin(), program.end());
  out.insert(out.end(), image.begin(), image.end());
  // The trailer is made from the stripped program's size, which is also the offset where the image
  // starts in the output.
  const auto trailer = store::MakeTrailer(program.size(), image);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

std::string DefaultReader(const std::string& dir) {
  for (const char* name : {"quire-reader", "quire"}) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name is passed over.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

}  // namespace quire::bind
