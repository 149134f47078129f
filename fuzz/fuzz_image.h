// The image a fuzz input stands for, shared by the image fuzz targets.
//
// The input patches a well-formed image that the binder builds once: a small
// manuscript (every record field, sections, styles, fragments, literal
// lines) in one chunk or, when the lowest bit of the first byte is set,
// spread over all six. The rest of the input is a run of patches, each a 3-byte
// offset (little-endian, taken modulo the image size), a count and that
// many bytes written there. The empty patch list is the well-formed image
// itself, so every run starts with the whole layout in reach and a mutation
// damages one field or one line at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bind/build.h"
#include "bind/compressor.h"
#include "bind/image_writer.h"
#include "bind/source.h"
#include "store/manuscript.h"

namespace quire::fuzz {

inline std::string BaseSource(int sections, int lines_per_section) {
  std::string s =
      "@title Fuzzing base\n@margin 2\n@scheme 1\n@menu-colours 1\n@heading Contents\n"
      "@heading Second heading\n@info About this manuscript\n@info A second line\n"
      "@output both\n@compress on\n";
  for (int k = 1; k <= sections; ++k) {
    // Titled sections first: menu title k names section k.
    s += k > sections - 2 ? "@section\n" : "@section Part " + std::to_string(k) + "\n";
    for (int i = 0; i < lines_per_section; ++i) {
      s += "Line " + std::to_string(i) + " of this part: {b}bold{/b}, {i}italic{/i}, " +
           "{u}underlined{/u}{~} and\ta tab {{ the words repeat so that fragments pay\n";
      // Box drawing shares its bytes with fragment codes: a literal line.
      if (i % 5 == 0) s += "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 a box\n";
      if (i % 7 == 0) s += "\n";
    }
  }
  return s;
}

// The small source built as the binder builds it, with its lines spread
// over all six chunks (the binder fills a slot before it opens the next;
// the image format lets a chunk end anywhere), so that every chunk is in
// reach without decoding 64 KB of text per input.
inline std::vector<uint8_t> SixChunkImage(const std::string& source) {
  std::vector<bind::SourceError> errors;
  bind::ParsedSource parsed = bind::ParseSource(source, &errors);
  if (!errors.empty()) return {};
  bind::ImageDescription& d = parsed.image;
  bind::CompressDescription(&d);
  const size_t per_chunk = d.lines.size() / store::kSlotCount;
  d.chunk_starts.clear();
  for (int k = 1; k < store::kSlotCount; ++k)
    d.chunk_starts.push_back(static_cast<uint16_t>(1 + per_chunk * static_cast<size_t>(k)));
  std::string error;
  return bind::WriteImage(d, &error);
}

// The two base images, kept for the whole run; a patched input changes one
// in place and puts its bytes back when done.
inline std::vector<uint8_t>& BaseImage(bool six_chunks) {
  static std::vector<uint8_t> one = bind::BuildImage(BaseSource(6, 5)).image;
  static std::vector<uint8_t> six = SixChunkImage(BaseSource(6, 5));
  std::vector<uint8_t>& image = six_chunks ? six : one;
  if (image.size() != store::kImageSize) std::abort();  // the base must build
  return image;
}

// The image for an input (at least one byte), patched in place: copying an
// image's 400 KB would cost more than most inputs do.
class PatchedImage {
 public:
  PatchedImage(const uint8_t* data, size_t size) : image_(BaseImage(data[0] & 1)) {
    size_t i = 1;
    while (i + 4 <= size) {
      const size_t at =
          (data[i] | data[i + 1] << 8 | size_t{data[i + 2]} << 16) % image_.size();
      const size_t count = data[i + 3];
      i += 4;
      for (size_t k = 0; k < count && i < size; ++k, ++i) {
        const size_t where = (at + k) % image_.size();
        saved_.push_back({where, image_[where]});
        image_[where] = data[i];
      }
    }
  }
  ~PatchedImage() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) image_[it->first] = it->second;
  }
  PatchedImage(const PatchedImage&) = delete;
  PatchedImage& operator=(const PatchedImage&) = delete;

  const std::vector<uint8_t>& image() const { return image_; }

 private:
  std::vector<uint8_t>& image_;
  std::vector<std::pair<size_t, uint8_t>> saved_;
};

}  // namespace quire::fuzz
