// The image check: clean images pass, and each broken rule of a well-formed
// image is named.
#include "bind/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bind/dump.h"
#include "bind/image_writer.h"
#include "bind_test_util.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

namespace off = store::offset;
using testing::Bytes;

// Makes one well-formed image, damages it in one way at a time and looks for the exact message
// CheckImage gives. SmallImage supplies the clean copy through WriteImage, the lambdas in the
// table overwrite its bytes in place, and Joined turns the list of problems into text for
// comparing and for failure output. Further tests cover decoded lengths, a wrong image size and
// random bytes, which DumpImage must get through as well.
void Put16(std::vector<uint8_t>& image, size_t at, int value) {
  image[at] = static_cast<uint8_t>(value & 0xFF);
  // Low byte first: 16801 is 0x41A1, so A1 goes at the given offset and 41 after it.
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Four lines in chunk 1 at offsets 0, 3, 7 and 13; two titled sections.
std::vector<uint8_t> SmallImage() {
  ImageDescription d;
  d.compression_flag = 1;
  d.fragments[0] = "on";
  d.lines = {Bytes({127, 'e'}), "two", "three", "four"};
  d.sections = {1, 3};
  d.menu_titles = {"A", "B"};
  d.headings = {"H"};
  d.info_lines = {"I"};
  std::string error;
  std::vector<uint8_t> image = WriteImage(d, &error);
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

std::string Joined(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += p + "\n";
  return s;
}

TEST(CheckTest, WellFormedImagesPass) {
  EXPECT_EQ(Joined(CheckImage(SmallImage())), "");
  EXPECT_EQ(Joined(CheckImage(testing::MustBuild(
                "@section a\nthe {b}x{/b} \xE2\x94\x80\n\n@section\nthe the the\n"))),
            "");
  // With compression off, bytes from 127 up are characters, not codes.
  EXPECT_EQ(Joined(CheckImage(testing::MustBuild("@compress off\n\xE2\x94\x80\xE2\x94\x80\n"))), "");
}

struct Breakage {
  const char* rule;
  std::function<void(std::vector<uint8_t>&)> damage;
  std::string problem;
};

TEST(CheckTest, EachBrokenRuleIsNamed) {
  const size_t table = store::kRecordSize + store::kSlotCount * store::kSlotSize;
  // Text fields start with their length byte, so writing 31 at the title makes it too long without
  // touching its characters; a menu title takes 41 bytes, so 41 further on is the length of the
  // second. Messages count entries from 1: offset 4 in the two-byte ChunkLastLine is entry 3,
  // offset 10 is entry 6.
  const Breakage cases[] = {
      {"reserved 0", [](auto& i) { i[off::kReserved0] = 7; },
       "the reserved byte 0 holds 7; it holds 6"},
      {"margin", [](auto& i) { i[off::kLeftMargin] = 81; }, "LeftMargin is 81; it must be 0 to 80"},
      {"scheme", [](auto& i) { i[off::kDefaultScheme] = 19; },
       "DefaultScheme is 19; it must be 0 to 18"},
      {"title", [](auto& i) { i[off::kManuscriptTitle] = 31; },
       "ManuscriptTitle is 31 characters long; at most 30"},
      {"headings", [](auto& i) { i[off::kMenuHeadingCount] = 4; },
       "the count of MenuHeading is 4; at most 3"},
      {"heading", [](auto& i) { i[off::kMenuHeading] = 41; },
       "MenuHeading 1 is 41 characters long; at most 40"},
      {"colours", [](auto& i) { i[off::kMenuColourSet] = 0; },
       "MenuColourSet is 0; it must be 1 to 3"},
      {"menu title", [](auto& i) { i[off::kMenuTitles + 41] = 41; },
       "MenuTitle 2 is 41 characters long; at most 40"},
      {"titles", [](auto& i) { i[off::kMenuTitleCount] = 3; },
       "the count of MenuTitles (3) exceeds the count of SectionTable (2); title k names section k"},
      {"reserved 2468", [](auto& i) { i[off::kReserved2468] = 1; },
       "the reserved bytes 2468..2469 hold 1; they hold 0"},
      {"infos", [](auto& i) { i[off::kInfoLineCount] = 11; },
       "the count of InfoLines is 11; at most 10"},
      {"info", [](auto& i) { i[off::kInfoLines] = 59; },
       "InfoLine 1 is 59 characters long; at most 58"},
      {"output", [](auto& i) { i[off::kOutputPermission] = 4; },
       "OutputPermission is 4; it must be 0 to 3"},
      {"no lines", [](auto& i) { Put16(i, off::kTotalLines, 0); },
       "TotalLines is 0; it must be 1 to 16800"},
      {"too many lines", [](auto& i) { Put16(i, off::kTotalLines, 16801); },
       "TotalLines is 16801; it must be 1 to 16800"},
      {"chunk order", [](auto& i) { Put16(i, off::kChunkLastLine + 4, 2); },
       "ChunkLastLine 3 (2) is below ChunkLastLine 2 (4)"},
      {"last chunk", [](auto& i) { Put16(i, off::kChunkLastLine + 10, 5); },
       "ChunkLastLine 6 is 5 but TotalLines is 4"},
      {"line follows line", [](auto& i) { Put16(i, off::kLineIndex + 2, 4); },
       "line 2 begins at offset 4, not right after line 1 (offset 3)"},
      {"chunk's first line",
       [](auto& i) { Put16(i, off::kChunkLastLine, 2); },
       "line 3 is the first line of chunk 2 but begins at offset 7, not 0"},
      {"carriage return", [](auto& i) { Put16(i, off::kChunkLastLine, 2); },
       "line 3: no carriage return follows inside chunk 2"},
      {"outside slot", [](auto& i) { Put16(i, off::kLineIndex + 6, 64600); },
       "line 4: LineIndex 64600 lies outside its chunk 1"},
      {"section range", [](auto& i) { Put16(i, off::kSectionTable + 2, 5); },
       "SectionTable 2 is 5, outside lines 1 to 4"},
      {"section zero", [](auto& i) { Put16(i, off::kSectionTable, 0); },
       "SectionTable 1 is 0, outside lines 1 to 4"},
      {"section order",
       [](auto& i) {
         Put16(i, off::kSectionTable, 3);
         Put16(i, off::kSectionTable + 2, 1);
       },
       "SectionTable 2 (1) is below SectionTable 1 (3)"},
      {"sections", [](auto& i) { i[off::kSectionCount] = 141; },
       "the count of SectionTable is 141; at most 140"},
      {"fragment", [table](auto& i) { i[table] = 0; },
       "line 1 uses fragment code 127, whose entry has length 0; an entry holds 1 to 5 characters"},
      {"fragment length", [table](auto& i) { i[table] = 6; },
       "line 1 uses fragment code 127, whose entry has length 6; an entry holds 1 to 5 characters"},
  };
  for (const Breakage& c : cases) {
    std::vector<uint8_t> image = SmallImage();
    c.damage(image);
    const std::vector<std::string> problems = CheckImage(image);
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
        << c.rule << ":\n" << Joined(problems);
  }
}

TEST(CheckTest, LongLinesAreNamedAndManyAreCounted) {
  ImageDescription d;
  d.compression_flag = 1;
  d.fragments[0] = "abcde";
  // Each line stores only 52 bytes, but every one stands for the five characters of fragments[0],
  // so the limit must be applied to the decoded length.
  for (int i = 0; i < 20; ++i) d.lines.push_back(std::string(52, '\x7F'));  // 260 characters
  d.lines.push_back(std::string(250, 'a') + "\t");  // the tab carries it to 258
  std::string error;
  const std::vector<uint8_t> image = WriteImage(d, &error);
  ASSERT_FALSE(image.empty()) << error;
  const std::vector<std::string> problems = CheckImage(image);
  // All 21 lines are too long, the last because its tab counts as eight blanks. Ten are named and
  // the other 11 share one closing entry.
  ASSERT_EQ(problems.size(), 11u) << Joined(problems);
  EXPECT_EQ(problems[0], "line 1 decodes to 260 characters; at most 255");
  EXPECT_EQ(problems[9], "line 10 decodes to 260 characters; at most 255");
  EXPECT_EQ(problems[10], "... and 11 more lines with the same fault");
}

TEST(CheckTest, WrongSizeIsNamed) {
  // The size problem stands alone: no field of so short an image is reported on.
  EXPECT_EQ(Joined(CheckImage(std::vector<uint8_t>(100))),
            "the image is 100 bytes; an image is " + std::to_string(store::kImageSize) + "\n");
}

}  // namespace
}  // namespace quire::bind

namespace quire::bind {
namespace {

// Random damage to the record and the fragment table: the check names
// something, and neither it nor the dump reads outside the image (the
// sanitizer build sees every read) or hangs.
TEST(CheckTest, RandomDamageIsNamedAndStaysInsideTheImage) {
  const std::vector<uint8_t> clean = SmallImage();
  std::mt19937 rng(11);
  for (int round = 0; round < 24; ++round) {
    std::vector<uint8_t> image = clean;
    for (int k = 0; k < 20; ++k) {
      // Odd rounds hit the record, even ones the fragment table, whose 768 bytes are 128 entries
      // of six: a length and up to five characters.
      const size_t at = round % 2 ? rng() % store::kRecordSize
                                  : store::kImageSize - store::kFragmentTableSize + rng() % 768;
      image[at] = static_cast<uint8_t>(rng());
    }
    // Random bytes may land where four lines use nothing, such as later LineIndex entries. A
    // changed TotalLines disagrees with an intact ChunkLastLine 6, which gives the check something
    // to name.
    if (round % 2) Put16(image, off::kTotalLines, static_cast<int>(rng() % 20000));
    const std::vector<std::string> problems = CheckImage(image);
    std::vector<std::string> warnings;
    DumpImage(image, &warnings);
    // Even rounds need not yield a problem: the lines use only code 127, so damage to other
    // entries can pass unnamed. There the test is that both calls return.
    if (image != clean && round % 2) {
      EXPECT_FALSE(problems.empty()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace quire::bind
