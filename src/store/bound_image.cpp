// Finding the image appended to a reader's program file, and the trailer that marks it.
#include "store/bound_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/document_layout.h"
#include "store/manuscript.h"

namespace quire::store {
namespace {

// Slicing-by-8 tables: table[0] is the classic byte-at-a-time table, and
// table[k][b] is the CRC of byte b followed by k zero bytes, so that eight
// bytes are folded in with eight independent lookups.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < 8; ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

uint64_t ReadLittle(std::span<const uint8_t> bytes, const Field& f) {
  uint64_t value = 0;
  for (size_t i = f.width; i-- > 0;) value = (value << 8) | bytes[f.at + i];
  return value;
}

void WriteLittle(uint8_t* out, const Field& f, uint64_t value) {
  for (size_t i = 0; i < f.width; ++i) out[f.at + i] = static_cast<uint8_t>(value >> (8 * i));
}

BoundImage Damaged(std::string message) {
  BoundImage result;
  result.status = BoundImageStatus::kDamaged;
  result.error = std::move(message);
  return result;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  uint32_t c = ~crc;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    // The bytes are combined in little-endian order whatever the machine's.
    const uint32_t lo = c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                             uint32_t{p[3]} << 24);
    c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
        kCrc[4][lo >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

namespace {

// The trailer's fields, checked against each other and the file's size: the
// image's offset, length and CRC, or the damage. The image's kind needs its
// first bytes, which the caller reads (KindOfTrailerImage).
struct TrailerCheck {
  BoundImage result;  // kNone, kDamaged, or kFound with program_size and image_size set
  uint32_t crc = 0;
};

TrailerCheck CheckTrailer(std::span<const uint8_t> trailer_bytes, uint64_t file_size) {
  TrailerCheck check;
  if (std::memcmp(trailer_bytes.data() + trailer::kMagic.at, kTrailerMagic,
                  trailer::kMagic.width) != 0)
    return check;
  const uint64_t trailer_at = file_size - kTrailerSize;
  const uint64_t offset = ReadLittle(trailer_bytes, trailer::kImageOffset);
  const uint64_t length = ReadLittle(trailer_bytes, trailer::kImageLength);
  check.crc = static_cast<uint32_t>(ReadLittle(trailer_bytes, trailer::kCrc));
  const auto version = static_cast<uint32_t>(ReadLittle(trailer_bytes, trailer::kVersion));
  if (version != kTrailerVersion) {
    check.result = Damaged("trailer version " + std::to_string(version) + ", expected " +
                           std::to_string(kTrailerVersion));
  } else if (offset > trailer_at || length > trailer_at - offset) {
    // The image must lie wholly before the trailer (no overflow in the sum).
    check.result = Damaged("image at offset " + std::to_string(offset) + " of " +
                           std::to_string(length) + " bytes runs outside the file of " +
                           std::to_string(file_size) + " bytes");
  } else {
    check.result.status = BoundImageStatus::kFound;
    check.result.program_size = static_cast<size_t>(offset);
    check.result.image_size = length;
  }
  return check;
}

// The kind of the image the trailer found, from its first bytes (as many
// as there are, up to the magic's length); damage when it is neither.
void KindOfTrailerImage(std::span<const uint8_t> head, BoundImage* found) {
  if (found->image_size >= sizeof doc::kMagic - 1 &&
      std::memcmp(head.data(), doc::kMagic, sizeof doc::kMagic - 1) == 0) {
    found->kind = ImageKind::kDocument;
  } else if (found->image_size == kImageSize) {
    found->kind = ImageKind::kManuscript;
  } else {
    *found = Damaged("image length " + std::to_string(found->image_size) +
                     ", and it is not a document image: a manuscript image is " +
                     std::to_string(kImageSize) + " bytes");
  }
}

// Reads exactly size bytes at offset; false on an error or an early end.
bool ReadAt(int fd, uint8_t* out, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

bool KindOfImage(std::span<const uint8_t> image, ImageKind* kind) {
  if (IsDocumentImage(image)) {
    *kind = ImageKind::kDocument;
    return true;
  }
  if (image.size() == kImageSize) {
    *kind = ImageKind::kManuscript;
    return true;
  }
  return false;
}

BoundImage FindBoundImage(std::span<const uint8_t> file) {
  if (file.size() < kTrailerSize) return {};
  TrailerCheck check = CheckTrailer(file.last(kTrailerSize), file.size());
  if (check.result.status != BoundImageStatus::kFound) return check.result;
  const std::span<const uint8_t> image =
      file.subspan(check.result.program_size, static_cast<size_t>(check.result.image_size));
  KindOfTrailerImage(image.first(std::min(image.size(), sizeof doc::kMagic - 1)), &check.result);
  if (check.result.status != BoundImageStatus::kFound) return check.result;
  if (Crc32(image) != check.crc) return Damaged("checksum mismatch");
  check.result.image = image;
  return check.result;
}

BoundImage FindBoundImageInFile(int fd, uint64_t file_size) {
  if (file_size < kTrailerSize) return {};
  std::array<uint8_t, kTrailerSize> bytes;
  errno = 0;
  if (!ReadAt(fd, bytes.data(), bytes.size(), file_size - kTrailerSize))
    return Damaged(std::string("cannot read its trailer: ") + std::strerror(errno ? errno : EIO));
  TrailerCheck check = CheckTrailer(bytes, file_size);
  if (check.result.status != BoundImageStatus::kFound) return check.result;
  // 16 KB at a time: the buffer stays in the cache, and no page of the
  // image is mapped in by the check.
  std::array<uint8_t, 16384> buffer;
  uint32_t crc = 0;
  uint64_t at = check.result.program_size;
  bool first = true;
  for (uint64_t left = check.result.image_size; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    errno = 0;
    if (!ReadAt(fd, buffer.data(), n, at))
      return Damaged(std::string("cannot read the image: ") +
                     (errno ? std::strerror(errno) : "the file ends early"));
    if (first) {
      KindOfTrailerImage(std::span<const uint8_t>(buffer.data(),
                                                  std::min(n, sizeof doc::kMagic - 1)),
                         &check.result);
      if (check.result.status != BoundImageStatus::kFound) return check.result;
      first = false;
    }
    crc = Crc32(std::span<const uint8_t>(buffer.data(), n), crc);
    at += n;
    left -= n;
  }
  if (first) KindOfTrailerImage({}, &check.result);  // an image of no bytes
  if (check.result.status != BoundImageStatus::kFound) return check.result;
  if (crc != check.crc) return Damaged("checksum mismatch");
  return check.result;
}

BoundBook::~BoundBook() {
  document.reset();  // reads the mapped pages until here
  if (mapped_ != nullptr) ::munmap(const_cast<uint8_t*>(mapped_), mapped_size_);
}

bool OpenBoundBook(const std::string& path, BoundBook* book, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open its own program file: " + std::string(std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = "cannot read its own program file: " + std::string(std::strerror(errno));
    ::close(fd);
    return false;
  }
  const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  BoundImage found = FindBoundImageInFile(fd, size);
  book->status = found.status;
  book->kind = found.kind;
  book->error = found.error;
  if (found.status != BoundImageStatus::kFound) {
    ::close(fd);
    return true;  // nothing mapped: no image, or a damaged one
  }
  // Only the pages that hold the image are mapped, from the page its first
  // byte lies in.
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t from = found.program_size / page * page;
  const auto length = static_cast<size_t>(found.program_size - from + found.image_size);
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(from));
  ::close(fd);
  if (p == MAP_FAILED) {
    *error = "cannot map its own program file: " + std::string(std::strerror(errno));
    book->status = BoundImageStatus::kNone;
    return false;
  }
  book->mapped_ = static_cast<const uint8_t*>(p);
  book->mapped_size_ = length;
  const std::span<const uint8_t> image(book->mapped_ + (found.program_size - from),
                                       static_cast<size_t>(found.image_size));
  if (found.kind == ImageKind::kManuscript) {
    book->manuscript = image;
    return true;
  }
  book->image = image;
  std::string refused;
  book->document = DocumentImage::Open(image, &refused);
  if (!book->document) {
    book->status = BoundImageStatus::kDamaged;
    book->error = refused;
  }
  return true;
}

std::array<uint8_t, kTrailerSize> MakeTrailer(uint64_t offset, std::span<const uint8_t> image) {
  std::array<uint8_t, kTrailerSize> bytes{};
  std::memcpy(bytes.data() + trailer::kMagic.at, kTrailerMagic, trailer::kMagic.width);
  WriteLittle(bytes.data(), trailer::kImageOffset, offset);
  WriteLittle(bytes.data(), trailer::kImageLength, image.size());
  WriteLittle(bytes.data(), trailer::kCrc, Crc32(image));
  WriteLittle(bytes.data(), trailer::kVersion, kTrailerVersion);
  return bytes;
}

}  // namespace quire::store
