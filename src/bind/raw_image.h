// Bounded reads of an image's raw bytes for the dump and the check, which
// must see the fields exactly as stored (the store holds them to their
// limits) and must never read outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/manuscript.h"

namespace quire::bind::raw {

inline uint8_t U8(std::span<const uint8_t> image, size_t at) {
  return at < image.size() ? image[at] : 0;
}
inline uint16_t U16(std::span<const uint8_t> image, size_t at) {
  return static_cast<uint16_t>(U8(image, at) | (U8(image, at + 1) << 8));
}
// The stored length byte of a string field.
inline int StringLength(std::span<const uint8_t> image, size_t at) { return U8(image, at); }
// The string's characters, held to the field's maximum.
inline std::string_view String(std::span<const uint8_t> image, size_t at, int max) {
  int length = U8(image, at);
  if (length > max) length = max;
  if (at + 1 + static_cast<size_t>(length) > image.size()) return {};
  return std::string_view(reinterpret_cast<const char*>(image.data() + at + 1),
                          static_cast<size_t>(length));
}

inline uint16_t ChunkLastLine(std::span<const uint8_t> image, int k) {
  return U16(image, store::offset::kChunkLastLine + 2 * static_cast<size_t>(k - 1));
}
inline uint16_t LineIndex(std::span<const uint8_t> image, int n) {
  return U16(image, store::offset::kLineIndex + 2 * static_cast<size_t>(n - 1));
}
inline uint16_t SectionEntry(std::span<const uint8_t> image, int k) {
  return U16(image, store::offset::kSectionTable + 2 * static_cast<size_t>(k - 1));
}
// The chunk that holds line n by the reader's own rule: the first of chunks
// 1..5 whose last line is at or after n, else chunk 6.
inline int ChunkOf(std::span<const uint8_t> image, int n) {
  for (int k = 1; k <= 5; ++k)
    if (n <= ChunkLastLine(image, k)) return k;
  return 6;
}
inline std::span<const uint8_t> Slot(std::span<const uint8_t> image, int k) {
  return image.subspan(store::kRecordSize + static_cast<size_t>(k - 1) * store::kSlotSize,
                       store::kSlotSize);
}
inline std::span<const uint8_t> FragmentTable(std::span<const uint8_t> image) {
  return image.subspan(store::kRecordSize + store::kSlotCount * store::kSlotSize,
                       store::kFragmentTableSize);
}

}  // namespace quire::bind::raw
