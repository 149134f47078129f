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

// Entry k (from 1) of a string field, as stored and as held to its maximum.
inline int StringLength(std::span<const uint8_t> image, const store::Field& f, int k = 1) {
  return StringLength(image, f.Entry(k));
}
inline std::string_view String(std::span<const uint8_t> image, const store::Field& f, int k = 1) {
  return String(image, f.Entry(k), f.MaxLength());
}

inline uint16_t ChunkLastLine(std::span<const uint8_t> image, int k) {
  return U16(image, store::field::kChunkLastLine.Entry(k));
}
inline uint16_t LineIndex(std::span<const uint8_t> image, int n) {
  return U16(image, store::field::kLineIndex.Entry(n));
}
inline uint16_t SectionEntry(std::span<const uint8_t> image, int k) {
  return U16(image, store::field::kSectionTable.Entry(k));
}
// The chunk that holds line n by the reader's own rule: the first of chunks
// 1..5 whose last line is at or after n, else chunk 6.
inline int ChunkOf(std::span<const uint8_t> image, int n) {
  for (int k = 1; k < store::kSlotCount; ++k)
    if (n <= ChunkLastLine(image, k)) return k;
  return store::kSlotCount;
}
inline std::span<const uint8_t> Slot(std::span<const uint8_t> image, int k) {
  return image.subspan(store::SlotAt(k), store::kSlotSize);
}
inline std::span<const uint8_t> FragmentTable(std::span<const uint8_t> image) {
  return image.subspan(store::kFragmentTableAt, store::kFragmentTableSize);
}
// The stored length byte of fragment code c's entry, and its characters held
// to kFragmentMax.
inline int FragmentLength(std::span<const uint8_t> table, uint8_t c) {
  return table[store::FragmentEntryAt(c)];
}
inline std::string_view Fragment(std::span<const uint8_t> table, uint8_t c) {
  const size_t at = store::FragmentEntryAt(c);
  const int length = table[at] > store::kFragmentMax ? store::kFragmentMax : table[at];
  return std::string_view(reinterpret_cast<const char*>(table.data() + at + 1),
                          static_cast<size_t>(length));
}

}  // namespace quire::bind::raw
