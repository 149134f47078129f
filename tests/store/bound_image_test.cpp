// Tests of the bound image: the CRC-32, the trailer, and finding an image at a program's end.
#include "store/bound_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "store/manuscript.h"

namespace quire::testing {
namespace {

// Checks the checksum against known values and a slow bit-by-bit reference, then checks both ways
// of finding an image: in bytes held in memory and through a file descriptor. BoundFile lays out
// program, image and trailer, the trailer coming from the store's own MakeTrailer. The damage test
// changes one thing in a fresh copy, looks it up in memory, writes the same bytes to disk through
// FileOnDisk and expects the same status and message from the second lookup.
std::span<const uint8_t> Text(const char* s) {
  return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)};
}

TEST(Crc32, GivesTheIeeeChecksum) {
  EXPECT_EQ(store::Crc32(Text("")), 0x00000000u);
  EXPECT_EQ(store::Crc32(Text("123456789")), 0xCBF43926u);
  EXPECT_EQ(store::Crc32(Text("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

// The checksum bit by bit, as the polynomial defines it.
uint32_t BitwiseCrc32(std::span<const uint8_t> bytes) {
  // Starting from all ones and inverting at the end makes the checksum of no bytes 0, as the first
  // test expects.
  uint32_t c = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) {
    c ^= b;
    // Bits go lowest first, so the polynomial is in its reflected form: c = 2 just shifts to 1,
    // while c = 1 shifts to 0 and becomes 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, AnyLengthAndAnySplitGiveTheSameChecksum) {
  std::vector<uint8_t> bytes(1000);
  uint32_t x = 1;
  // A fixed start gives the same bytes in each run. The top byte is taken because the low bits of
  // such a generator repeat after a short period.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const std::span<const uint8_t> all(bytes);
  // Lengths just below, at and above 8 and 16 show up an error in how a checksum taken several
  // bytes at a time handles the remainder.
  for (size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 999u, 1000u}) {
    EXPECT_EQ(store::Crc32(all.first(n)), BitwiseCrc32(all.first(n))) << n;
  }
  // The head's checksum is passed on as the start for the tail. At split 0 it is 0, which must act
  // as a fresh start; at 1000 the tail is empty and the checksum must come back unchanged.
  for (size_t split : {0u, 1u, 5u, 8u, 13u, 500u, 1000u}) {
    const uint32_t head = store::Crc32(all.first(split));
    EXPECT_EQ(store::Crc32(all.subspan(split), head), BitwiseCrc32(all)) << split;
  }
}

// A program of 1,000 bytes, an image, and the trailer.
std::vector<uint8_t> BoundFile(size_t program_size = 1000) {
  std::vector<uint8_t> file(program_size, 0x90);
  for (size_t i = 0; i < store::kImageSize; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  // This view points into the file's own buffer, so it is taken after the last push_back and used
  // before the insert, either of which may move the bytes.
  const std::span<const uint8_t> image(file.data() + program_size, store::kImageSize);
  const auto trailer = store::MakeTrailer(program_size, image);
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

// The bytes in an unlinked temporary file, open for reading.
struct FileOnDisk {
  explicit FileOnDisk(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/quire-bound-image-XXXXXX";
    fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // The open descriptor keeps the nameless file alive until the destructor closes it, so nothing
    // is left behind in /tmp.
    unlink(name);
    // Writing leaves the descriptor's position at the end, so a lookup has to choose its own read
    // positions.
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~FileOnDisk() { close(fd); }
  int fd = -1;
};

void Put64(std::vector<uint8_t>& file, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(BoundImage, TrailerSaysWhereTheImageLies) {
  const std::vector<uint8_t> file = BoundFile();
  const uint8_t* t = file.data() + file.size() - store::kTrailerSize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 8), "QUIREIMG");
  // The offset is stored low byte first: 1000 is 0x3E8, so 0xE8 and then 3.
  EXPECT_EQ(t[8], 1000 & 0xFF);
  EXPECT_EQ(t[9], 1000 >> 8);
  EXPECT_EQ(t[16] | (t[17] << 8) | (t[18] << 16), static_cast<int>(store::kImageSize));
  EXPECT_EQ(t[28], 1);

  const store::BoundImage found = store::FindBoundImage(file);
  ASSERT_EQ(found.status, store::BoundImageStatus::kFound) << found.error;
  // Equal addresses show that the result is a view into the caller's bytes, not a copy.
  EXPECT_EQ(found.image.data(), file.data() + 1000);
  EXPECT_EQ(found.image.size(), store::kImageSize);
  EXPECT_EQ(found.program_size, 1000u);
  // A program of no bytes before the image works too.
  EXPECT_EQ(store::FindBoundImage(BoundFile(0)).status, store::BoundImageStatus::kFound);
}

TEST(BoundImage, AFileWithoutTrailerHasNoImage) {
  std::vector<uint8_t> plain(5000, 0x7F);
  EXPECT_EQ(store::FindBoundImage(plain).status, store::BoundImageStatus::kNone);
  EXPECT_EQ(store::FindBoundImage({}).status, store::BoundImageStatus::kNone);
  // Shorter than a trailer, even when it starts like one.
  const std::vector<uint8_t> full = BoundFile();
  // One byte short of the 32-byte trailer, so the signature is there but must not count.
  const std::span<const uint8_t> tail(full.data() + full.size() - store::kTrailerSize, 31);
  EXPECT_EQ(store::FindBoundImage(tail).status, store::BoundImageStatus::kNone);
}

TEST(BoundImage, ADamagedTrailerOrImageIsReportedAsDamaged) {
  const size_t trailer = 1000 + store::kImageSize;
  const struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, size_t);
  } cases[] = {
      {"version", [](std::vector<uint8_t>& f, size_t t) { f[t + 28] = 2; }},
      {"length",
       [](std::vector<uint8_t>& f, size_t t) { Put64(f, t + 16, store::kImageSize - 1); }},
      {"offset past the trailer", [](std::vector<uint8_t>& f, size_t t) { Put64(f, t + 8, 1001); }},
      {"offset that overflows",
       [](std::vector<uint8_t>& f, size_t t) { Put64(f, t + 8, ~uint64_t{0} - 100); }},
      {"image byte", [](std::vector<uint8_t>& f, size_t) { f[1000 + 5000] ^= 1; }},
      {"checksum", [](std::vector<uint8_t>& f, size_t t) { f[t + 24] ^= 0x80; }},
  };
  // The offset 1001 makes the image end one byte inside the trailer. The huge offset plus the
  // image's length wraps round to a small number, so a plain check of the sum would accept it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = BoundFile();
    c.damage(file, trailer);
    const store::BoundImage found = store::FindBoundImage(file);
    EXPECT_EQ(found.status, store::BoundImageStatus::kDamaged);
    EXPECT_TRUE(found.image.empty());
    // The reason only: the caller's message says "damaged" once.
    EXPECT_FALSE(found.error.empty());
    EXPECT_EQ(found.error.find("damaged"), std::string::npos) << found.error;
    // Read from a file, the same damage gives the same message.
    const FileOnDisk on_disk(file);
    const store::BoundImage read = store::FindBoundImageInFile(on_disk.fd, file.size());
    EXPECT_EQ(read.status, store::BoundImageStatus::kDamaged);
    EXPECT_EQ(read.error, found.error);
  }
}

TEST(BoundImageInFile, ChecksTheImageWithReadsAndSaysWhereItLies) {
  // Offsets 0 and 4096 lie on a 4096-byte boundary, 1000 and 70001 do not.
  for (size_t program : {0u, 1000u, 4096u, 70001u}) {
    SCOPED_TRACE(program);
    const std::vector<uint8_t> file = BoundFile(program);
    const FileOnDisk on_disk(file);
    const store::BoundImage found = store::FindBoundImageInFile(on_disk.fd, file.size());
    ASSERT_EQ(found.status, store::BoundImageStatus::kFound) << found.error;
    EXPECT_EQ(found.program_size, program);
    EXPECT_TRUE(found.image.empty());  // the caller maps it
  }
  const std::vector<uint8_t> plain(5000, 0x7F);
  const FileOnDisk plain_file(plain);
  EXPECT_EQ(store::FindBoundImageInFile(plain_file.fd, plain.size()).status,
            store::BoundImageStatus::kNone);
  EXPECT_EQ(store::FindBoundImageInFile(plain_file.fd, 10).status, store::BoundImageStatus::kNone);
}

}  // namespace
}  // namespace quire::testing
