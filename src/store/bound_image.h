// How an image travels inside a reader executable: the image bytes are
// appended to the program file, followed by a fixed trailer that says so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "store/image_layout.h"

namespace quire::store {

// The trailer, kTrailerSize bytes at the very end of a bound reader; its
// numbers are little-endian.
inline constexpr size_t kTrailerSize = 32;
inline constexpr char kTrailerMagic[9] = "QUIREIMG";
inline constexpr uint32_t kTrailerVersion = 1;
namespace trailer {
inline constexpr Field kMagic{0, 8};         // kTrailerMagic, without its terminating zero
inline constexpr Field kImageOffset{8, 8};   // from the start of the file
inline constexpr Field kImageLength{16, 8};  // kImageSize
inline constexpr Field kCrc{24, 4};          // CRC-32 (IEEE) of the image bytes
inline constexpr Field kVersion{28, 4};      // kTrailerVersion
inline constexpr Field kInOrder[] = {kMagic, kImageOffset, kImageLength, kCrc, kVersion};
}  // namespace trailer
static_assert(Tiles(trailer::kInOrder, 0, kTrailerSize),
              "the trailer's fields must cover the trailer in order, without gaps or overlaps");
static_assert(sizeof kTrailerMagic - 1 == trailer::kMagic.width);

// The CRC-32 of bytes; given the CRC of the bytes before them, the CRC of
// the whole, so that a long run can be checked piece by piece.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

enum class BoundImageStatus { kFound, kNone, kDamaged };

struct BoundImage {
  BoundImageStatus status = BoundImageStatus::kNone;
  std::span<const uint8_t> image;  // within the file's bytes when found
  size_t program_size = 0;         // bytes before the image (the plain reader)
  std::string error;               // what is wrong, when damaged (the caller
                                   // says "damaged")
};

// Looks for a bound image at the end of a program file's bytes. kNone when
// there is no trailer; kDamaged (with a message) when a trailer is there but
// its offset, length, version or checksum does not hold.
BoundImage FindBoundImage(std::span<const uint8_t> file);

// The same for the open program file fd of file_size bytes, read with pread
// through a small buffer, so that checking the image pages in none of it:
// `image` stays empty and `program_size` is where the image starts.
BoundImage FindBoundImageInFile(int fd, uint64_t file_size);

// The 32 trailer bytes for an image placed at `offset`.
std::array<uint8_t, kTrailerSize> MakeTrailer(uint64_t offset, std::span<const uint8_t> image);

}  // namespace quire::store
