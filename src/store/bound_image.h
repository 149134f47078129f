// How an image travels inside a reader executable: the image bytes are
// appended to the program file, followed by a fixed trailer that says so.
// The image is either kind: a manuscript image (format 1, exactly
// kImageSize bytes) or a stored document image (format 2, any size, told by
// the document magic at its start, store/document_layout.h). A well-formed
// manuscript image never begins with that magic: its second byte, the left
// margin, would be 85, above the margin's limit of 80.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "store/document_image.h"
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
inline constexpr Field kImageLength{16, 8};  // kImageSize, or a document image's size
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

// Which of the two images a book carries.
enum class ImageKind { kManuscript, kDocument };

struct BoundImage {
  BoundImageStatus status = BoundImageStatus::kNone;
  ImageKind kind = ImageKind::kManuscript;  // when found
  std::span<const uint8_t> image;  // within the file's bytes when found
  size_t program_size = 0;         // bytes before the image (the plain reader)
  uint64_t image_size = 0;         // the image's length, when found
  std::string error;               // what is wrong, when damaged (the caller
                                   // says "damaged")
};

// The kind of an image by its bytes: a document image by its magic, a
// manuscript image by its exact size; false for neither.
bool KindOfImage(std::span<const uint8_t> image, ImageKind* kind);

// Looks for a bound image at the end of a program file's bytes. kNone when
// there is no trailer; kDamaged (with a message) when a trailer is there but
// its offset, length, version or checksum does not hold, or the image is of
// neither kind.
BoundImage FindBoundImage(std::span<const uint8_t> file);

// The same for the open program file fd of file_size bytes, read with pread
// through a small buffer, so that checking the image pages in none of it:
// `image` stays empty and `program_size` is where the image starts.
BoundImage FindBoundImageInFile(int fd, uint64_t file_size);

// The image bound into a reader's own program file, as the reader starts
// with it: checked (trailer and checksum, read through a small buffer),
// its pages mapped read-only for the book's lifetime, so that only the
// pages the reader touches are brought in, and a document image opened.
class BoundBook {
 public:
  BoundBook() = default;
  ~BoundBook();
  BoundBook(const BoundBook&) = delete;
  BoundBook& operator=(const BoundBook&) = delete;

  BoundImageStatus status = BoundImageStatus::kNone;
  ImageKind kind = ImageKind::kManuscript;
  // kManuscript: the kImageSize bytes of the manuscript image.
  std::span<const uint8_t> manuscript;
  // kDocument: the stored document, read in place from the mapped pages;
  // `image` is its bytes, for a caller that opens it again.
  std::unique_ptr<DocumentImage> document;
  std::span<const uint8_t> image;
  std::string error;  // kDamaged: what is wrong (the caller says "damaged")

 private:
  friend bool OpenBoundBook(const std::string&, BoundBook*, std::string*);
  const uint8_t* mapped_ = nullptr;
  size_t mapped_size_ = 0;
};

// Finds, checks and maps the image bound into the program file at path (a
// reader passes "/proc/self/exe"). False with *error when the file cannot
// be opened, read or mapped; otherwise *book says kFound (with the kind),
// kNone (no trailer) or kDamaged (the trailer, the checksum, or a document
// image the store refuses at opening).
bool OpenBoundBook(const std::string& path, BoundBook* book, std::string* error);

// The 32 trailer bytes for an image placed at `offset`.
std::array<uint8_t, kTrailerSize> MakeTrailer(uint64_t offset, std::span<const uint8_t> image);

}  // namespace quire::store
