// Binding images into readers: the bound reader carries the image after the
// program, binding again replaces it, damage is refused, and files are
// replaced whole.
#include "bind/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bind/files.h"
#include "bind_test_util.h"
#include "store/bound_image.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

namespace fs = std::filesystem;

// Binds small built images to a short byte string used as the reader program, then looks them up
// again in the resulting bytes. BindReader lays out program, image and trailer in that order, and
// the two finders recover the image, one of them also the program's size. The file tests run in a
// fresh temporary directory that the fixture makes and removes, writing through ReplaceFile and
// looking through DefaultReader and ReadFileBytes.
std::vector<uint8_t> Program() {
  const std::string text = "\x7F" "ELF pretend reader program";
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(BundleTest, BoundReaderCarriesTheImageAfterTheProgram) {
  const std::vector<uint8_t> image = testing::MustBuild("one\ntwo\n");
  std::string error;
  const std::vector<uint8_t> program = Program();
  const std::vector<uint8_t> book = BindReader(program, image, &error);
  // A refusal gives an empty vector, so the size is asserted before std::equal, which takes its
  // length from the first range and would read past a shorter book.
  ASSERT_EQ(book.size(), program.size() + store::kImageSize + store::kTrailerSize) << error;
  EXPECT_TRUE(std::equal(program.begin(), program.end(), book.begin()));
  const ImageInFile found = FindImageInFile(book);
  ASSERT_TRUE(found.found) << found.error;
  EXPECT_TRUE(found.bound);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), found.image.begin()));
}

TEST(BundleTest, BindingABoundReaderReplacesItsImage) {
  const std::vector<uint8_t> first = testing::MustBuild("first\n");
  const std::vector<uint8_t> second = testing::MustBuild("second\n");
  std::string error;
  const std::vector<uint8_t> book = BindReader(Program(), first, &error);
  const std::vector<uint8_t> rebound = BindReader(book, second, &error);
  // Images have one fixed size, so an unchanged total shows the first image is gone; a book that
  // kept it would be longer by an image and a trailer.
  ASSERT_EQ(rebound.size(), book.size()) << error;
  const store::BoundImage bound = store::FindBoundImage(rebound);
  ASSERT_EQ(bound.status, store::BoundImageStatus::kFound);
  EXPECT_EQ(bound.program_size, Program().size());
  EXPECT_TRUE(std::equal(second.begin(), second.end(), bound.image.begin()));
}

TEST(BundleTest, DamageIsRefused) {
  const std::vector<uint8_t> image = testing::MustBuild("text\n");
  std::string error;
  std::vector<uint8_t> book = BindReader(Program(), image, &error);
  // Offset 100 past the program falls inside the image's record and leaves the trailer whole, so
  // the book still counts as bound, but damaged.
  book[Program().size() + 100] ^= 0x55;  // the checksum no longer holds
  const ImageInFile found = FindImageInFile(book);
  EXPECT_FALSE(found.found);
  EXPECT_TRUE(found.damaged);
  EXPECT_TRUE(BindReader(book, image, &error).empty());
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;

  EXPECT_TRUE(BindReader({}, image, &error).empty());
  EXPECT_TRUE(BindReader(Program(), std::vector<uint8_t>(10), &error).empty());
}

TEST(BundleTest, AFileIsABareImageABoundReaderOrNeither) {
  const std::vector<uint8_t> image = testing::MustBuild("text\n");
  const ImageInFile bare = FindImageInFile(image);
  EXPECT_TRUE(bare.found);
  EXPECT_FALSE(bare.bound);
  const ImageInFile neither = FindImageInFile(Program());
  EXPECT_FALSE(neither.found);
  EXPECT_FALSE(neither.damaged);
  EXPECT_NE(neither.error.find("neither"), std::string::npos);
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char name[] = "/tmp/bind_test_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

using FilesTest = TempDir;

TEST_F(FilesTest, DefaultReaderPrefersThePlainReader) {
  EXPECT_EQ(DefaultReader(dir_.string()), "");
  std::string error;
  ASSERT_TRUE(ReplaceFile((dir_ / "quire").string(), Program(), true, &error)) << error;
  EXPECT_EQ(DefaultReader(dir_.string()), (dir_ / "quire").string());
  // The file quire is already there, so the changed answer shows a preference, not the only
  // choice.
  ASSERT_TRUE(ReplaceFile((dir_ / "quire-reader").string(), Program(), true, &error)) << error;
  EXPECT_EQ(DefaultReader(dir_.string()), (dir_ / "quire-reader").string());
}

TEST_F(FilesTest, ReplaceFileWritesWholeFilesAndLeavesNothingOnError) {
  const std::string path = (dir_ / "book").string();
  std::string error;
  ASSERT_TRUE(ReplaceFile(path, Program(), true, &error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadFileBytes(path, &back, &error));
  EXPECT_EQ(back, Program());

  EXPECT_FALSE(ReplaceFile((dir_ / "missing" / "book").string(), Program(), true, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  // Renaming over a directory fails after the write: the temporary goes.
  fs::create_directory(dir_ / "adir");
  EXPECT_FALSE(ReplaceFile((dir_ / "adir").string(), Program(), false, &error));
  // A temporary file left behind by the failed rename would be counted as a third entry.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 2);  // book and adir
  EXPECT_FALSE(ReadFileBytes((dir_ / "nothing").string(), &back, &error));
  // POSIX lets a directory be opened for reading, so a successful open alone does not prove there
  // are bytes to read.
  EXPECT_FALSE(ReadFileBytes(dir_.string(), &back, &error));
}

}  // namespace
}  // namespace quire::bind
