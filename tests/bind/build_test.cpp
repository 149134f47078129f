// Building images: random sources through the build and the store's decoder
// give back their lines, the record is filled, the lines are laid out in the
// slots, and a text too big for them is refused at the right source line.
#include "bind/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bind/check.h"
#include "bind/source.h"
#include "bind_test_util.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

using store::DecodeMode;
using testing::Bytes;
using testing::DecodedLines;
using testing::MustBuild;

// A random source line and the text the decoder must give for it in output
// mode (tabs as eight blanks, style codes and hidden marks in place).
struct RandomLine {
  std::string source;
  std::string output;
};

RandomLine MakeLine(std::mt19937& rng) {
  struct Piece {
    const char* source;
    std::string output;
  };
  static const Piece pieces[] = {
      {"the ", "the "},  {"and ", "and "}, {"ing", "ing"}, {"e", "e"},     {"s", "s"},
      {"q", "q"},        {" ", " "},       {".", "."},     {"\t", "        "},
      {"{b}", "\x06"},   {"{/b}", "\x05"}, {"{i}", "\x10"}, {"{/i}", "\x11"},
      {"{u}", "\x03"},   {"{/u}", "\x04"}, {"{~}", "\x7E"}, {"{{", "{"},
      {"}", "}"},        {"\xE2\x94\x80", Bytes({196})},    {"\xC3\xA9", Bytes({130})},
      {"\xC2\xA0", Bytes({255})},          {"\xE2\x98\xBA", Bytes({1})},
      {"@", "@"},        {"\xE2\x94\x82 ", Bytes({179, ' '})},  {"\xC3\xBC", Bytes({129})},
      {"\xE2\x95\x90\xE2\x95\x90", Bytes({205, 205})},
  };
  RandomLine line;
  const int count = static_cast<int>(rng() % 30);
  for (int i = 0; i < count; ++i) {
    const Piece& p = pieces[rng() % std::size(pieces)];
    if (line.output.size() + p.output.size() > 255) break;
    line.source += p.source;
    line.output += p.output;
  }
  if (line.source.starts_with('@')) line.source.insert(0, "@");
  return line;
}

std::string WithoutStyles(const std::string& s) {
  std::string out;
  for (const char ch : s)
    if (!store::IsStyleCode(static_cast<uint8_t>(ch))) out += ch;
  return out;
}

// How many lines of the image hold a character from 127 to 254 and are not
// stored literal (so reach it through an entry of the table).
int HighLinesThroughEntries(const std::vector<uint8_t>& image,
                            const std::vector<std::string>& text) {
  store::ManuscriptStore s;
  std::string error;
  if (!store::OpenManuscript(s, image, &error)) return 0;
  int count = 0;
  for (size_t n = 1; n <= text.size(); ++n) {
    const bool high = std::any_of(text[n - 1].begin(), text[n - 1].end(), [](char ch) {
      return static_cast<uint8_t>(ch) >= 127 && static_cast<uint8_t>(ch) <= 254;
    });
    if (high && store::LocateStoredLine(s, static_cast<uint16_t>(n)).fragments) ++count;
  }
  return count;
}

TEST(BuildTest, RandomSourcesDecodeBackToTheirLines) {
  int high_lines_through_entries = 0;
  for (const bool compress : {true, false}) {
    for (int seed = 1; seed <= 12; ++seed) {
      std::mt19937 rng(static_cast<unsigned>(seed));
      std::string source = compress ? "" : "@compress off\n";
      std::vector<std::string> expected;
      const int lines = 1 + static_cast<int>(rng() % 400);
      for (int n = 0; n < lines; ++n) {
        if (rng() % 40 == 0) source += "@section\n";
        const RandomLine line = MakeLine(rng);
        source += line.source + "\n";
        expected.push_back(line.output);
      }
      const std::vector<uint8_t> image = MustBuild(source);
      ASSERT_FALSE(image.empty()) << "seed " << seed;
      EXPECT_EQ(CheckImage(image), std::vector<std::string>{}) << "seed " << seed;
      EXPECT_EQ(DecodedLines(image, DecodeMode::kOutput), expected) << "seed " << seed;
      std::vector<std::string> search;
      for (const std::string& e : expected) search.push_back(WithoutStyles(e));
      EXPECT_EQ(DecodedLines(image, DecodeMode::kSearch), search) << "seed " << seed;
      if (compress) high_lines_through_entries += HighLinesThroughEntries(image, expected);
    }
  }
  // Box drawing and accented letters are compressed too, not only kept literal.
  EXPECT_GT(high_lines_through_entries, 1000);
}

TEST(BuildTest, RecordFieldsReachTheImage) {
  const std::vector<uint8_t> image = MustBuild(
      "@title Guide\n@margin 3\n@scheme 5\n@menu-colours 3\n@heading H\n@info I1\n@info I2\n"
      "@output file\n@section One\nline 1\n@section Two\nline 2\n@section\nline 3\n");
  store::ManuscriptStore s;
  std::string error;
  ASSERT_TRUE(store::OpenManuscript(s, image, &error)) << error;
  EXPECT_EQ(store::ManuscriptTitle(s), "Guide");
  EXPECT_EQ(store::LeftMargin(s), 3);
  EXPECT_EQ(store::DefaultScheme(s), 5);
  EXPECT_EQ(store::MenuColourSet(s), 3);
  ASSERT_EQ(store::MenuHeadingCount(s), 1);
  EXPECT_EQ(store::MenuHeading(s, 1), "H");
  ASSERT_EQ(store::InfoLineCount(s), 2);
  EXPECT_EQ(store::InfoLine(s, 2), "I2");
  EXPECT_EQ(store::OutputPermission(s), 2);
  EXPECT_EQ(store::CompressionFlag(s), 1);
  EXPECT_EQ(store::TotalLines(s), 3);
  ASSERT_EQ(store::SectionCount(s), 3);
  EXPECT_EQ(store::SectionTable(s, 3), 3);
  ASSERT_EQ(store::MenuTitleCount(s), 2);
  EXPECT_EQ(store::MenuTitle(s, 2), "Two");
}

TEST(BuildTest, CompressionOffStoresEveryBytePlainly) {
  const std::vector<uint8_t> image =
      MustBuild("@compress off\n\xE2\x98\xBA\xE2\x94\x80x\nthe the the the\n");
  // Line 1 is stored as its bytes, with no marker: 1, 196, 'x', CR.
  EXPECT_EQ(image[store::kRecordSize + 0], 1);
  EXPECT_EQ(image[store::kRecordSize + 1], 196);
  EXPECT_EQ(image[store::kRecordSize + 3], 13);
  EXPECT_EQ(image[store::offset::kCompressionFlag], 0);
}

TEST(BuildTest, CompressionOnMarksOnlyTheLinesThatNeedIt) {
  // The box-drawing line gets an entry for its character, at its own code;
  // the line beginning with byte 1 is literal.
  const std::vector<uint8_t> image = MustBuild("\xE2\x94\x80" "ab\n\xE2\x98\xBA" "a\n");
  const size_t slot = store::kRecordSize;
  EXPECT_EQ(std::string(image.begin() + slot, image.begin() + slot + 7),
            Bytes({196, 'a', 'b', 13, 1, 1, 'a'}));
  const size_t entry = store::kImageSize - store::kFragmentTableSize + 6 * (196 - 127);
  EXPECT_EQ(std::string(image.begin() + entry, image.begin() + entry + 2), Bytes({1, 196}));
}

TEST(BuildTest, FiguresLine) {
  EXPECT_EQ(FormatFigures({1234, 56789, 34567}),
            "1234 lines, 56789 plain bytes, 34567 stored bytes, saving 39.1%");
  const BuildOutcome off = BuildImage("@compress off\nabc\n\n");
  EXPECT_EQ(FormatFigures(off.figures), "2 lines, 5 plain bytes, 5 stored bytes, saving 0.0%");
  EXPECT_EQ(FormatFigures({1, 4, 4}), "1 line, 4 plain bytes, 4 stored bytes, saving 0.0%");
  const BuildOutcome on = BuildImage(std::string(200, 'a'));
  EXPECT_EQ(on.figures.plain_bytes, 201u);
  EXPECT_EQ(on.figures.stored_bytes, 41u);  // forty codes of "aaaaa" and the CR
}

TEST(BuildTest, ALineThatFillsASlotExactlyEndsTheChunk) {
  // 252 lines of 255 bytes and their CRs fill a slot to its last byte.
  std::string source = "@compress off\n";
  for (int i = 0; i < 253; ++i) source += std::string(255, 'a' + i % 26) + "\n";
  const std::vector<uint8_t> image = MustBuild(source);
  store::ManuscriptStore s;
  std::string error;
  ASSERT_TRUE(store::OpenManuscript(s, image, &error));
  EXPECT_EQ(store::ChunkLastLine(s, 1), 252);
  EXPECT_EQ(store::ChunkLastLine(s, 2), 253);
  EXPECT_EQ(store::ChunkLastLine(s, 6), 253);
  EXPECT_EQ(store::LineIndex(s, 252), 251 * 256);
  EXPECT_EQ(store::LineIndex(s, 253), 0);
  EXPECT_EQ(store::ChunkOfLine(s, 253), 2);
}

TEST(BuildTest, TextBeyondTheSixSlotsIsRefusedAtItsFirstLine) {
  // 30 characters and a CR: 2081 lines to a slot, so line 12487 finds no room.
  std::string source = "@compress off\n@title big\n";
  for (int i = 0; i < 13000; ++i) {
    std::string line(30, 'x');
    line[0] = static_cast<char>('a' + i % 26);
    source += line + "\n";
  }
  const BuildOutcome out = BuildImage(source);
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0].line, 2 + 12487);
  EXPECT_NE(out.errors[0].message.find("does not fit"), std::string::npos)
      << out.errors[0].message;
  EXPECT_TRUE(out.image.empty());
}

TEST(BuildTest, PackChunksFillsEachSlotInTurn) {
  std::vector<uint16_t> starts;
  size_t unplaced = 99;
  const std::vector<std::string> small(10, "x");
  ASSERT_TRUE(PackChunks(small, &starts, &unplaced));
  EXPECT_TRUE(starts.empty());
  // 300 lines of 255 bytes: 252 in the first slot.
  ASSERT_TRUE(PackChunks(std::vector<std::string>(300, std::string(255, 'a')), &starts, &unplaced));
  EXPECT_EQ(starts, (std::vector<uint16_t>{253}));
  EXPECT_FALSE(PackChunks(std::vector<std::string>(6 * 252 + 1, std::string(255, 'a')), &starts,
                          &unplaced));
  EXPECT_EQ(unplaced, 6u * 252u);
}

TEST(BuildTest, LargestManuscriptBuilds) {
  // 16,800 lines: the most the record holds.
  std::string source;
  for (int i = 0; i < store::kMaxLines; ++i) source += "Line " + std::to_string(i + 1) + "\n";
  const BuildOutcome out = BuildImage(source);
  ASSERT_TRUE(out.errors.empty());
  const std::vector<std::string> lines = DecodedLines(out.image, DecodeMode::kOutput);
  ASSERT_EQ(lines.size(), 16800u);
  EXPECT_EQ(lines[16799], "Line 16800");
}

}  // namespace
}  // namespace quire::bind
