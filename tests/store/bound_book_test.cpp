// Tests of a bound book as a reader finds it in its own program file: an old
// book (a manuscript image, format 1) opens as it always did, a book of a
// document image (format 2) is found and read back line for line, and a
// damaged trailer or image is refused with a message that says what is wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bind/bundle.h"
#include "bind/document_image_writer.h"
#include "store/bound_image.h"
#include "store/document_image.h"
#include "store/document_layout.h"
#include "store/manuscript.h"
#include "store/document_fixtures.h"

namespace quire::testing {
namespace {

// The bytes in a named temporary file, removed at the end.
struct BookFile {
  explicit BookFile(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/quire-bound-book-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~BookFile() { unlink(path.c_str()); }
  std::string path;
};

std::vector<uint8_t> Program(size_t size) {
  std::vector<uint8_t> program(size);
  for (size_t i = 0; i < size; ++i) program[i] = static_cast<uint8_t>(0x7F ^ (i * 13));
  return program;
}

void PutLittle(std::vector<uint8_t>& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A book as every binder before the document image wrote it, byte by byte:
// the program, the image of exactly kImageSize bytes, and the 32-byte
// trailer "QUIREIMG", offset, length, CRC-32, version 1.
std::vector<uint8_t> OldBook(const std::vector<uint8_t>& program, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> book = program;
  book.insert(book.end(), image.begin(), image.end());
  for (const char ch : std::string("QUIREIMG")) book.push_back(static_cast<uint8_t>(ch));
  PutLittle(book, program.size(), 8);
  PutLittle(book, image.size(), 8);
  PutLittle(book, store::Crc32(image), 4);
  PutLittle(book, 1, 4);
  return book;
}

std::vector<uint8_t> ManuscriptLike() {
  std::vector<uint8_t> image(store::kImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  image[0] = 6;  // the record's reserved byte, as the binder writes it
  return image;
}

TEST(BoundBook, AnOldBookOpensAsItAlwaysDidAndIsBoundTheSame) {
  const std::vector<uint8_t> image = ManuscriptLike();
  for (size_t program_size : {1000u, 4096u, 70001u}) {
    SCOPED_TRACE(program_size);
    const std::vector<uint8_t> program = Program(program_size);
    const std::vector<uint8_t> old = OldBook(program, image);
    // Binding it today gives the same bytes.
    std::string error;
    EXPECT_EQ(bind::BindReader(program, image, &error), old) << error;

    const store::BoundImage found = store::FindBoundImage(old);
    ASSERT_EQ(found.status, store::BoundImageStatus::kFound) << found.error;
    EXPECT_EQ(found.kind, store::ImageKind::kManuscript);
    EXPECT_EQ(found.image.data(), old.data() + program_size);

    const BookFile file(old);
    store::BoundBook book;
    ASSERT_TRUE(store::OpenBoundBook(file.path, &book, &error)) << error;
    ASSERT_EQ(book.status, store::BoundImageStatus::kFound) << book.error;
    EXPECT_EQ(book.kind, store::ImageKind::kManuscript);
    EXPECT_EQ(book.document, nullptr);
    ASSERT_EQ(book.manuscript.size(), store::kImageSize);
    EXPECT_EQ(std::memcmp(book.manuscript.data(), image.data(), image.size()), 0);
  }
}

store::Document Fixture() {
  store::Document d;
  d.title = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ~";
  d.info_lines = {"one", "two"};
  d.links = {"https://example.org/"};
  d.lines.push_back({"cd ~/src && make", {{3, 1, store::kCode, 0, 0, {}, {}}}});
  d.lines.push_back({"\xE4\xB8\xAD\xE6\x96\x87 link", {{7, 4, store::kLink, 0, 0, {}, {}}}});
  d.lines.push_back({});
  d.lines.push_back(LongLine(70000));
  DocumentMaker maker(19);
  for (store::DocumentLine& line : maker.Random(3000).lines) {
    line.runs.clear();
    d.lines.push_back(std::move(line));
  }
  d.sections = {{1, "Start", 1}, {4, "Long", 2}};
  return d;
}

// Program, document image and trailer, as quire-bind binds them.
std::vector<uint8_t> DocumentBook(size_t program_size, std::vector<uint8_t>* image_out = nullptr) {
  std::string error;
  const std::vector<uint8_t> image =
      bind::WriteDocumentImage(Fixture(), bind::DocumentImageOptions{}, &error);
  EXPECT_FALSE(image.empty()) << error;
  if (image_out) *image_out = image;
  std::vector<uint8_t> book = bind::BindReader(Program(program_size), image, &error);
  EXPECT_FALSE(book.empty()) << error;
  return book;
}

TEST(BoundBook, ADocumentBookIsFoundAndReadBackLineForLine) {
  const store::Document d = Fixture();
  for (size_t program_size : {1000u, 4096u}) {
    SCOPED_TRACE(program_size);
    std::vector<uint8_t> image;
    const std::vector<uint8_t> bytes = DocumentBook(program_size, &image);
    EXPECT_EQ(bytes.size(), program_size + image.size() + store::kTrailerSize);
    const store::BoundImage found = store::FindBoundImage(bytes);
    ASSERT_EQ(found.status, store::BoundImageStatus::kFound) << found.error;
    EXPECT_EQ(found.kind, store::ImageKind::kDocument);
    EXPECT_EQ(found.image_size, image.size());

    const BookFile file(bytes);
    store::BoundBook book;
    std::string error;
    ASSERT_TRUE(store::OpenBoundBook(file.path, &book, &error)) << error;
    ASSERT_EQ(book.status, store::BoundImageStatus::kFound) << book.error;
    ASSERT_EQ(book.kind, store::ImageKind::kDocument);
    EXPECT_TRUE(book.manuscript.empty());
    ASSERT_NE(book.document, nullptr);
    store::DocumentImage& doc = *book.document;
    ASSERT_EQ(doc.LineCount(), d.lines.size());
    for (uint64_t n = 1; n <= doc.LineCount(); ++n) {
      const store::LineView line = doc.Line(n);
      ASSERT_EQ(line.text, d.lines[n - 1].text) << "line " << n;
      ASSERT_EQ(std::vector<store::StyleRun>(line.runs.begin(), line.runs.end()),
                d.lines[n - 1].runs)
          << "line " << n;
    }
    EXPECT_EQ(doc.Fault(), "");
    EXPECT_EQ(store::ReadWholeDocument(doc), d);
  }
}

// A program of 1,000 bytes: where the trailer's fields and the image lie.
constexpr size_t kProgram = 1000;

void Put64(std::vector<uint8_t>& file, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The trailer made again for the (changed) image, so that only the change
// itself is wrong, not the checksum.
void Retrail(std::vector<uint8_t>& file) {
  const size_t t = file.size() - store::kTrailerSize;
  const std::span<const uint8_t> image(file.data() + kProgram, t - kProgram);
  const auto trailer = store::MakeTrailer(kProgram, image);
  std::copy(trailer.begin(), trailer.end(), file.begin() + static_cast<ptrdiff_t>(t));
}

TEST(BoundBook, ADamagedDocumentBookIsRefusedWithWhatIsWrong) {
  const struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    const char* message;  // a part of the reason
  } cases[] = {
      {"a byte of a block",
       [](std::vector<uint8_t>& f) { f[f.size() - store::kTrailerSize - 10] ^= 0x40; },
       "checksum mismatch"},
      {"the checksum", [](std::vector<uint8_t>& f) { f[f.size() - 8] ^= 1; }, "checksum mismatch"},
      {"the magic, checksum made again",
       [](std::vector<uint8_t>& f) {
         f[kProgram + 4] = 'X';
         Retrail(f);
       },
       "it is not a document image"},
      {"a length past the file",
       [](std::vector<uint8_t>& f) { Put64(f, f.size() - 16, f.size()); },
       "runs outside the file"},
      {"a length one short",
       [](std::vector<uint8_t>& f) {
         const size_t t = f.size() - store::kTrailerSize;
         Put64(f, t + 16, t - kProgram - 1);
       },
       "checksum mismatch"},
      {"the header's size field, checksum made again",
       [](std::vector<uint8_t>& f) {
         f[kProgram + store::doc::field::kImageSize] ^= 1;
         Retrail(f);
       },
       "document image"},
      {"a newer major version, checksum made again",
       [](std::vector<uint8_t>& f) {
         f[kProgram + store::doc::field::kMajor] = 9;
         Retrail(f);
       },
       "newer quire-bind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = DocumentBook(kProgram);
    c.damage(bytes);
    const BookFile file(bytes);
    store::BoundBook book;
    std::string error;
    ASSERT_TRUE(store::OpenBoundBook(file.path, &book, &error)) << error;
    EXPECT_EQ(book.status, store::BoundImageStatus::kDamaged);
    EXPECT_EQ(book.document, nullptr);
    EXPECT_TRUE(book.manuscript.empty());
    EXPECT_NE(book.error.find(c.message), std::string::npos) << book.error;
    // The reason only: the caller's message says "damaged" once.
    EXPECT_EQ(book.error.find("damaged"), std::string::npos) << book.error;
  }
}

TEST(BoundBook, AFileWithoutImageOrThatCannotBeOpened) {
  const BookFile plain(Program(5000));
  store::BoundBook book;
  std::string error;
  ASSERT_TRUE(store::OpenBoundBook(plain.path, &book, &error)) << error;
  EXPECT_EQ(book.status, store::BoundImageStatus::kNone);
  store::BoundBook missing;
  EXPECT_FALSE(store::OpenBoundBook("/nonexistent/quire-book", &missing, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace quire::testing
