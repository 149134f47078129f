// Tests of the check and the dump of stored document images.
#include "bind/document_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bind/document_dump.h"
#include "bind/document_image_writer.h"
#include "store/document_fixtures.h"

namespace quire::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Builds images of documents with the writer, damages some of them, and matches what the checker
// and the dump say about the result. Write turns a Document into image bytes with a chosen block
// size. An intact image must give an empty list from CheckDocumentImage, a damaged one a given
// piece of message, with Joined merging the list for the search. A failed write is recorded with
// its error text, but the test goes on with the empty image.
std::vector<uint8_t> Write(const store::Document& d, uint32_t block) {
  bind::DocumentImageOptions o;
  o.level = 3;
  o.block_plain = block;
  std::string error;
  std::vector<uint8_t> image = bind::WriteDocumentImage(d, o, &error);
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

std::string Joined(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  return all;
}

TEST(DocumentCheck, WrittenImagesAreWellFormed) {
  for (uint32_t block : {16384u, 300u, 7u, 1u}) {
    DocumentMaker maker(block);
    const store::Document d = maker.Random(block == 1 ? 20 : 400);
    EXPECT_THAT(bind::CheckDocumentImage(Write(d, block)), IsEmpty()) << block;
  }
  EXPECT_THAT(bind::CheckDocumentImage(Write(store::Document{}, 16384)), IsEmpty());
}

TEST(DocumentCheck, FaultsTheReaderOnlyMeetsLineByLineAreNamed) {
  DocumentMaker maker(3);
  const store::Document d = maker.Random(200);
  const std::vector<uint8_t> good = Write(d, 200);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    const char* message;
  };
  // A gap of at least two lines is needed so that the first lines still increase after the change:
  // 10 and 12 become 11 and 12, while 10 and 11 would collide. The first entry stays as it is.
  auto moved = [](std::vector<store::BlockEntry>& b) {
    for (size_t i = 1; i + 1 < b.size(); ++i)
      if (b[i + 1].first_line >= b[i].first_line + 2) {
        b[i].first_line += 1;
        b[i].skip = 0;
        return;
      }
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at which a plain C string would end. The literal is split
  // before "abc" because a, b and c are hex digits and would be read as part of the \x01 escape.
  const std::vector<std::string> records = {"\x02\x00ok"s, "\x03\x01\x00\x05\x01" "abc"s, "\x02\x00ok"s};
  // Swapping two stored sizes leaves their sum unchanged, so the total still fits and the fault
  // shows in the decoding. It needs at least three index entries.
  for (const Case& c : std::vector<Case>{
           {"first line moved", WithIndex(good, moved), "index says line"},
           {"stored sizes swapped",
            WithIndex(good, [](auto& b) { std::swap(b[1].stored_size, b[2].stored_size); }),
            "does not decode"},
           {"a run past its text", ImageOfRecords(records, 16384), "line 2, run 1: runs past"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(Joined(bind::CheckDocumentImage(c.image)), HasSubstr(c.message));
  }
}

TEST(DocumentCheck, ARefusedImageIsOneMessage) {
  std::vector<uint8_t> image = Write(store::Document{"", {}, {}, {}, {{"a", {}}}}, 16384);
  image.push_back(0);
  const std::vector<std::string> faults = bind::CheckDocumentImage(image);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_THAT(faults[0], HasSubstr("followed by 1 more"));
}

TEST(DocumentDump, ListsMetadataLinesAndRunsWithEveryByteVisible) {
  store::Document d;
  d.title = "T\xC3\xADtulo";
  d.info_lines = {"about"};
  d.sections = {{2, "Second", 2}};
  d.links = {"https://example.org/"};
  // The first line mixes a backslash, a tab, an escape byte, three bytes that are not valid UTF-8,
  // the valid but invisible control U+0085 and a printable letter; just the last is to come out
  // unescaped. A run gives start and length, so {5, 4} is dumped as [5, 9), and the empty run at
  // the end of the nine-byte text as [9, 9).
  d.lines = {
      {"cd ~/src \\ \t\x1B[0m \xFF\xC0\xAF \xC2\x85 \xD0\x96", {}},
      {"bold link", {{0, 4, store::kBold, 0, 0, store::Colour::Basic(9), store::Colour::Rgb(1, 2, 3)},
                     {5, 4, store::kLink | store::kHeading, 3, 0, store::Colour::Indexed(200), {}},
                     {9, 0, store::kHidden, 0, 0, {}, {}}}},
  };
  std::string error;
  const std::string dump = bind::DumpDocumentImage(Write(d, 16384), &error);
  EXPECT_EQ(error, "");
  EXPECT_THAT(dump, HasSubstr("2 lines"));
  // Info lines, sections and text lines are numbered from 1, but links from 0.
  EXPECT_THAT(dump, HasSubstr("\ntitle: T\xC3\xADtulo\ninfo 1: about\n"
                              "section 1 at line 2, level 2: Second\nlink 0: https://example.org/\n"));
  EXPECT_THAT(dump, HasSubstr("\n1: cd ~/src \\\\ \\t\\x1B[0m \\xFF\\xC0\\xAF \\xC2\\x85 \xD0\x96\n"
                              "2: bold link\n"
                              "  [0, 4) bold fg 16:9 bg rgb:1,2,3\n"
                              "  [5, 9) heading 3 link 0 fg 256:200\n"
                              "  [9, 9) hidden\n"));
}

}  // namespace
}  // namespace quire::testing
