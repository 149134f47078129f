// Tests of the line decoder: fragments, literal lines, tabs, styles, hidden marks, the 255 limit.
#include "store/manuscript.h"

#include <gtest/gtest.h>

#include "store/open_image.h"

namespace quire::testing {
namespace {

using store::DecodeMode;

// Each byte is given as a number because a text escape could swallow the character after it: in
// "\xC4A" the A is a hex digit and joins the escape, while B({196, 65}) keeps two bytes. The
// parameter is int so that values above 127 can be listed without a cast.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Code 196 stands for "the ", 200 for "ABCDE", 254 for "" (an unused entry).
bind::ImageDescription WithFragments(std::vector<std::string> lines, uint8_t compression) {
  // Lines() also sets a title, so a case needs to supply nothing but its stored lines and the
  // flag.
  bind::ImageDescription d = Lines(std::move(lines));
  d.compression_flag = compression;
  // The fragment table begins at code 127, so a code's entry is the code minus 127: 196 goes to
  // entry 69 and 200 to entry 73.
  d.fragments[196 - 127] = "the ";
  d.fragments[200 - 127] = "ABCDE";
  return d;
}

// One stored line with the text expected from each mode. The two results differ just where the
// line holds style codes, which search mode drops and output mode keeps.
struct DecodeCase {
  const char* what;
  uint8_t compression;
  std::string stored;
  std::string search;  // the result in search mode
  std::string output;  // the result in output mode
};

TEST(DecodeLine, ClassifiesEveryStoredByte) {
  // A tab becomes eight blanks wherever it stands; it does not advance to a column that is a
  // multiple of eight. In "a\tb" the b therefore lands in position 10, not 9.
  const std::string eight(8, ' ');
  // With the flag at 1, a first byte of 1 is removed and turns fragment expansion off for that
  // line, but tabs are still expanded and styles still follow the mode. So {1, 9, 6, 200, 5} gives
  // eight blanks and byte 200 in search mode, with 6 and 5 kept around the 200 in output mode.
  // With the flag at 0, byte 1 is ordinary text.
  const DecodeCase cases[] = {
      {"only a carriage return", 1, "", "", ""},
      {"tab at the start", 1, "\tab", eight + "ab", eight + "ab"},
      {"tab in the middle", 1, "a\tb", "a" + eight + "b", "a" + eight + "b"},
      {"tab at the end", 1, "abc\t", "abc" + eight, "abc" + eight},
      {"two tabs", 0, "\t\t", eight + eight, eight + eight},
      {"fragment code", 1, B({196, 65}), "the A", "the A"},
      {"fragments side by side", 1, B({200, 196, 200}), "ABCDEthe ABCDE", "ABCDEthe ABCDE"},
      {"unused fragment entry", 1, B({'a', 254, 'b'}), "ab", "ab"},
      {"literal line", 1, B({1, 196, 65}), B({196, 65}), B({196, 65})},
      {"literal line keeps tabs and styles", 1, B({1, 9, 6, 200, 5}), eight + B({200}),
       eight + B({6, 200, 5})},
      {"marker alone", 1, B({1}), "", ""},
      {"byte 1 not first", 1, B({65, 1, 196}), B({65, 1}) + "the ", B({65, 1}) + "the "},
      {"no compression: byte 1 and high bytes", 0, B({1, 196, 65}), B({1, 196, 65}),
       B({1, 196, 65})},
      {"no compression: high bytes", 0, B({200, 127, 254}), B({200, 127, 254}),
       B({200, 127, 254})},
      {"bold around text", 1, B({6}) + "text" + B({5}), "text", B({6}) + "text" + B({5})},
      {"every style code", 0, B({3, 'a', 4, 16, 'b', 17, 6, 5}), "ab",
       B({3, 'a', 4, 16, 'b', 17, 6, 5})},
      {"hidden mark", 1, B({'a', 126, 'b'}), B({'a', 126, 'b'}), B({'a', 126, 'b'})},
      {"byte 255", 1, B({255, 'x', 255}), B({255, 'x', 255}), B({255, 'x', 255})},
      {"other control bytes", 1, B({2, 7, 8, 10, 12, 15, 18, 31}), B({2, 7, 8, 10, 12, 15, 18, 31}),
       B({2, 7, 8, 10, 12, 15, 18, 31})},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenImage im(WithFragments({"before", c.stored, "after"}, c.compression));
    EXPECT_EQ(im.Decoded(2, DecodeMode::kSearch), c.search);
    EXPECT_EQ(im.Decoded(2, DecodeMode::kOutput), c.output);
  }
}

// The literal state is decided afresh for every line.
TEST(DecodeLine, ALiteralLineDoesNotMakeTheNextOneLiteral) {
  OpenImage im(WithFragments({B({1, 196}), B({196})}, 1));
  EXPECT_EQ(im.Decoded(1, DecodeMode::kOutput), B({196}));
  EXPECT_EQ(im.Decoded(2, DecodeMode::kOutput), "the ");
  EXPECT_EQ(im.Decoded(1, DecodeMode::kOutput), B({196}));
}

TEST(DecodeLine, LinesOutsideTheManuscriptAreEmptyAndEachCallOverwritesTheBuffer) {
  OpenImage im(CountedLines(30));
  EXPECT_EQ(im.Decoded(30, DecodeMode::kSearch), "Line 30");
  EXPECT_EQ(im.Decoded(31, DecodeMode::kSearch), "");
  EXPECT_EQ(im.Decoded(2, DecodeMode::kSearch), "Line 2");
  EXPECT_EQ(im.Decoded(0, DecodeMode::kOutput), "");
  EXPECT_EQ(im.Decoded(65535, DecodeMode::kOutput), "");
}

TEST(DecodeLine, FindsLinesInEveryChunk) {
  bind::ImageDescription d = WithFragments({}, 1);
  for (int n = 1; n <= 12; ++n) d.lines.push_back(B({196}) + std::to_string(n));
  d.chunk_starts = {3, 5, 7, 9, 11};
  OpenImage im(d);
  for (uint16_t n = 1; n <= 12; ++n) {
    EXPECT_EQ(im.Decoded(n, DecodeMode::kSearch), "the " + std::to_string(n));
    EXPECT_EQ(im.store.current_chunk, (n + 1) / 2);
  }
}

// Nothing is written past the buffer's 255 characters: what would go past is cut.
TEST(DecodeLine, StopsAt255Characters) {
  // An expansion is cut in the middle, not dropped whole: after 250 characters a tab has room for
  // 5 of its 8 blanks, and after 253 "ABCDE" has room for "AB". The case with 247 fills the buffer
  // exactly, 247 + 8 = 255, and must lose nothing.
  const struct {
    const char* what;
    std::string stored;
    std::string expected;
  } cases[] = {
      {"250 characters and a tab", std::string(250, 'a') + "\t",
       std::string(250, 'a') + std::string(5, ' ')},
      {"247 characters and a tab", std::string(247, 'a') + "\t",
       std::string(247, 'a') + std::string(8, ' ')},
      {"253 characters and a fragment of five", std::string(253, 'a') + B({200}),
       std::string(253, 'a') + "AB"},
      {"300 plain characters", std::string(300, 'a'), std::string(255, 'a')},
      {"64 fragments of five", std::string(64, static_cast<char>(200)),
       [] {
         std::string s;
         // 51 fragments of five characters make exactly 255, so the other 13 of the 64 stored
         // codes add nothing.
         for (int i = 0; i < 51; ++i) s += "ABCDE";
         return s;
       }()},
      {"40 tabs", std::string(40, '\t'), std::string(255, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenImage im(WithFragments({c.stored}, 1));
    EXPECT_EQ(im.Decoded(1, DecodeMode::kSearch), c.expected);
    EXPECT_EQ(im.store.line_buffer.size(), static_cast<int>(c.expected.size()));
  }
  // A kept style code takes a place of the 255 in output mode only.
  OpenImage im(WithFragments({std::string(254, 'a') + B({6, 'b'})}, 1));
  // Search mode drops the 6, so b becomes character 255. In output mode the 6 takes that place and
  // b is cut.
  EXPECT_EQ(im.Decoded(1, DecodeMode::kSearch), std::string(254, 'a') + "b");
  EXPECT_EQ(im.Decoded(1, DecodeMode::kOutput), std::string(254, 'a') + B({6}));
}

}  // namespace
}  // namespace quire::testing
