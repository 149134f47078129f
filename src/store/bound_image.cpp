// Finding the image appended to a reader's program file, and the trailer that marks it.
#include "store/bound_image.h"

#include <cstring>

#include "store/manuscript.h"

namespace quire::store {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint64_t ReadLittle(std::span<const uint8_t> bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
  return value;
}

void WriteLittle(uint8_t* out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

BoundImage Damaged(std::string message) {
  BoundImage result;
  result.status = BoundImageStatus::kDamaged;
  result.error = "the bound manuscript image is damaged: " + std::move(message);
  return result;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

BoundImage FindBoundImage(std::span<const uint8_t> file) {
  if (file.size() < kTrailerSize) return {};
  const size_t trailer = file.size() - kTrailerSize;
  if (std::memcmp(file.data() + trailer, kTrailerMagic, 8) != 0) return {};

  const uint64_t offset = ReadLittle(file, trailer + 8, 8);
  const uint64_t length = ReadLittle(file, trailer + 16, 8);
  const auto crc = static_cast<uint32_t>(ReadLittle(file, trailer + 24, 4));
  const auto version = static_cast<uint32_t>(ReadLittle(file, trailer + 28, 4));
  if (version != kTrailerVersion)
    return Damaged("trailer version " + std::to_string(version) + ", expected " +
                   std::to_string(kTrailerVersion));
  if (length != kImageSize)
    return Damaged("image length " + std::to_string(length) + ", expected " +
                   std::to_string(kImageSize));
  // The image must lie wholly before the trailer (no overflow in the sum).
  if (offset > trailer || length > trailer - offset)
    return Damaged("image at offset " + std::to_string(offset) + " runs outside the file of " +
                   std::to_string(file.size()) + " bytes");
  const std::span<const uint8_t> image = file.subspan(static_cast<size_t>(offset), kImageSize);
  if (Crc32(image) != crc) return Damaged("checksum mismatch");

  BoundImage result;
  result.status = BoundImageStatus::kFound;
  result.image = image;
  result.program_size = static_cast<size_t>(offset);
  return result;
}

std::array<uint8_t, kTrailerSize> MakeTrailer(uint64_t offset, std::span<const uint8_t> image) {
  std::array<uint8_t, kTrailerSize> trailer{};
  std::memcpy(trailer.data(), kTrailerMagic, 8);
  WriteLittle(trailer.data() + 8, offset, 8);
  WriteLittle(trailer.data() + 16, image.size(), 8);
  WriteLittle(trailer.data() + 24, Crc32(image), 4);
  WriteLittle(trailer.data() + 28, kTrailerVersion, 4);
  return trailer;
}

}  // namespace quire::store
