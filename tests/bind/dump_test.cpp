// Dumping images as sources: the exact text for a small image, the build of
// a dump giving back every field and decoded line, and the warnings for what
// a source cannot say.
#include "bind/dump.h"

#include <gtest/gtest.h>

#include <random>

#include "bind/image_writer.h"
#include "bind_test_util.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

using store::DecodeMode;
using testing::Bytes;
using testing::DecodedLines;
using testing::MustBuild;

// Turns image bytes back into source text with DumpImage and compares that text, its rebuilt image
// and the warnings with what is expected. Write makes an image straight from an ImageDescription,
// past the source parser, so a test can store bytes that no source could express. The round trip
// instead starts from source text, builds it, dumps it and builds the dump again.
std::vector<uint8_t> Write(const ImageDescription& d) {
  std::string error;
  std::vector<uint8_t> image = WriteImage(d, &error);
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

TEST(DumpTest, SmallImageAsSource) {
  ImageDescription d;
  d.title = "T~{";
  d.left_margin = 2;
  d.default_scheme = 9;
  d.menu_colour_set = 2;
  d.headings = {"Head", ""};
  d.info_lines = {"Info"};
  d.output_permission = 0;
  d.compression_flag = 1;
  // Byte 127 in an ordinary stored line stands for this fragment, so the first line is dumped with
  // "the" at its start. In the third line, which begins with byte 1, the same 127 comes out as a
  // character.
  d.fragments[0] = "the";
  d.menu_titles = {"First "};
  d.sections = {2, 3, 3};
  d.lines = {
      Bytes({127, ' ', 6, 'b', 5, 126, 9, '{', 'x', '}'}),  // "the", bold b, mark, tab
      "@home",
      Bytes({1, 196, 127, 255}),  // literal: 196 and 127 are characters here
      "",
  };
  std::vector<std::string> warnings;
  const std::string source = DumpImage(Write(d), &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(source,
            "@title T~{\n"
            "@margin 2\n"
            "@scheme 9\n"
            "@menu-colours 2\n"
            "@output none\n"
            "@compress on\n"
            "@heading Head\n"
            "@heading \n"
            "@info Info\n"
            "the {b}b{/b}{~}\t{{x}\n"
            "@section First \n"
            "@@home\n"
            "@section\n"
            "@section\n"
            "\xE2\x94\x80\xE2\x8C\x82\xC2\xA0\n"
            "\n");
}

TEST(DumpTest, BuildOfADumpGivesBackFieldsAndLines) {
  // The fixed seed gives the same sources on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  // Each piece is complete markup, so any sequence of them parses. A line has at most 11 pieces of
  // at most 8 decoded characters, 88 in all, well below the limit of 255.
  const char* words[] = {"a", "the ", "{b}x{/b}", "\t", "{~}", "{{", "\xE2\x95\x90", "@", " "};
  for (int round = 0; round < 6; ++round) {
    std::string source = "@title Round " + std::to_string(round) + "\n@margin 7\n@info i\n";
    if (round % 2) source += "@compress off\n@output print\n@heading  h \n";
    for (int n = 0; n < 300; ++n) {
      // Sections start at n = 0, 50 and 100 with a title and at 150, 200 and 250 without one,
      // because the parser refuses a titled section after an untitled one.
      if (n % 50 == 0) source += n < 150 ? "@section Part " + std::to_string(n) + "\n" : "@section\n";
      std::string line;
      for (int k = static_cast<int>(rng() % 12); k > 0; --k) line += words[rng() % std::size(words)];
      // A random line that begins with "@" would be read as a directive; doubling the sign makes
      // it text again.
      if (line.starts_with('@')) line.insert(0, "@");
      source += line + "\n";
    }
    const std::vector<uint8_t> first = MustBuild(source);
    std::vector<std::string> warnings;
    const std::string dumped = DumpImage(first, &warnings);
    EXPECT_TRUE(warnings.empty());
    const std::vector<uint8_t> second = MustBuild(dumped);
    ASSERT_FALSE(second.empty()) << dumped;
    // The record up to the chunk table, the sections, the flag and the info
    // lines agree byte for byte; the lines agree as decoded.
    namespace off = store::offset;
    // The chunk table and the line index are left out of the three comparisons, so the lines may
    // be packed differently in the second image as long as they decode alike.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + off::kChunkLastLine, second.begin()));
    EXPECT_TRUE(std::equal(first.begin() + off::kTotalLines, first.begin() + off::kLineIndex,
                           second.begin() + off::kTotalLines));
    EXPECT_TRUE(std::equal(first.begin() + off::kSectionCount, first.begin() + store::kRecordSize,
                           second.begin() + off::kSectionCount));
    EXPECT_EQ(DecodedLines(first, DecodeMode::kOutput), DecodedLines(second, DecodeMode::kOutput));
    // A dump of the second image is the same text.
    EXPECT_EQ(DumpImage(second, &warnings), dumped);
  }
}

TEST(DumpTest, WarnsWhereTheSourceCannotSayIt) {
  ImageDescription d;
  d.lines = {Bytes({'a', 0, 'b'}), "x"};
  d.menu_titles = {"A", "B"};
  d.sections = {1};
  std::vector<uint8_t> image = Write(d);
  // The margin is changed in the finished image, so WriteImage does not get to see the value 90.
  image[store::offset::kLeftMargin] = 90;
  std::vector<std::string> warnings;
  const std::string source = DumpImage(image, &warnings);
  // The warnings are then read by index, in the order record field, section titles, text lines.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "@margin 90 is outside 0..80");
  EXPECT_EQ(warnings[1], "2 menu titles but 1 sections; the titles without a section are left out");
  EXPECT_EQ(warnings[2], "line 1: byte 0 has no character in a source; written as a blank");
  EXPECT_NE(source.find("@section A\na b\nx\n"), std::string::npos) << source;
}

TEST(DumpTest, TabsThatOverrunTheLineAreCutLikeTheDecoderCutsThem) {
  ImageDescription d;
  // The tab starts at column 250 and would reach the next multiple of 8, 256, but the line ends at
  // 255. Five blanks are therefore expected instead of six, and they are written as blanks because
  // a real tab here would make the source line too long to build.
  d.lines = {std::string(250, 'a') + "\t"};
  std::vector<std::string> warnings;
  const std::string source = DumpImage(Write(d), &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(source.find(std::string(250, 'a') + "     \n"), std::string::npos);
}

}  // namespace
}  // namespace quire::bind
