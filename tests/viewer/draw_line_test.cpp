// DrawLine cell by cell: margins, sideways offsets, tabs, fragments, styles
// and literal lines, with the row's attributes shown as letters.
#include <gtest/gtest.h>

#include <string>

#include "support/reader_fixture.h"
#include "viewer/pane.h"

namespace quire::testing {
namespace {

// Palette of scheme 0: text 07h ('t'), highlight 0Eh ('h').
const std::map<uint8_t, char> kLegend = {{0x07, 't'}, {0x0E, 'h'}};

struct DrawCase {
  const char* name;
  uint8_t margin;
  uint8_t compression;
  std::string line;
  uint8_t offset;
  std::string text;   // row 2 from column 1, the rest up to 80 must be blank
  std::string attrs;  // letters from column 1; the rest up to 80 as the last letter
};

std::string Fill(std::string s, size_t n, char c) {
  s.resize(n, c);
  return s;
}

class DrawLineCells : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawLineCells, DrawsTheRow) {
  const DrawCase& c = GetParam();
  bind::ImageDescription d;
  d.title = "Cells";
  d.left_margin = c.margin;
  d.compression_flag = c.compression;
  d.fragments[0] = "abc";   // code 127
  d.fragments[1] = "XY";    // code 128
  d.lines = {c.line, "next"};
  ReaderHarness h(d);
  h.Run();
  viewer::Reader& r = *h.reader;
  r.view.HorizontalOffset = c.offset;
  viewer::DrawLine(r, 1, 2);
  EXPECT_EQ(h.Row(2), Fill(c.text, 80, ' '));
  EXPECT_EQ(h.AttrLetters(2, 1, 80, kLegend), Fill(c.attrs, 80, c.attrs.back()));
}

const std::string k71(71, 'a');
const std::string k72(72, 'a');
const std::string k77(77, 'a');
const std::string k78(78, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLineCells,
    ::testing::Values(
        DrawCase{"MarginFive", 5, 0, "ab", 0, "     ab", "t"},
        DrawCase{"OffsetOne", 0, 0, "abcdef", 1, " cdef", "t"},
        DrawCase{"TabSkipped", 0, 0, "ab\tcd", 3, "       cd", "t"},
        DrawCase{"OffsetWithinMargin", 5, 0, "ab", 2, "   ab", "t"},
        DrawCase{"OffsetPastTheEnd", 0, 0, "abc", 10, "", "t"},
        DrawCase{"OffsetPastTheEndOfAHighlight", 0, 0, "\x06" "abc", 10, "", "t"},
        // The bold-on code is skipped with the text: what shows is plain.
        DrawCase{"BoldOnScrolledOff", 0, 0, "\x06" "abcdef", 2, " def", "t"},
        DrawCase{"StyleOnAndOff", 2, 0, "a\x06" "bc\x05" "d", 0, "  abcd", "ttthht"},
        // Italic left on: the trailing blanks stay highlighted.
        DrawCase{"ItalicLeftOn", 0, 0, "ab\x10" "cd", 0, "abcd", "tthh"},
        DrawCase{"HiddenMarkHasNoColumn", 0, 0, "a~b", 0, "ab", "t"},
        DrawCase{"TabIsEightBlanks", 0, 0, "a\tb", 0, "a        b", "t"},
        DrawCase{"TabAtColumn72", 0, 0, k71 + "\tx", 0, k71 + "        x", "t"},
        DrawCase{"TabAtColumn73WritesNothing", 0, 0, k72 + "\tx", 0, k72 + "x", "t"},
        DrawCase{"HighlightedTab", 0, 0, "\x03\t\x04x", 0, "        x", "hhhhhhhht"},
        DrawCase{"FragmentExpanded", 1, 1, "\x06\x7f\x05" "d", 0, " abcd", "thhht"},
        DrawCase{"FragmentAtColumn78", 0, 1, k77 + "\x7fz", 0, k77 + "abc", "t"},
        DrawCase{"FragmentAtColumn79LeftOut", 0, 1, k78 + "\x7fz", 0, k78 + "z", "t"},
        // Without compression 127 and 128 are characters of their own.
        DrawCase{"NoCompressionNoFragments", 0, 0, "\x7f\x80", 0, "\x7f\x80", "t"},
        // Skipping into a fragment: its part past the offset shows as blanks.
        DrawCase{"OffsetInsideFragment", 0, 1, "\x7f" "d", 1, "  d", "t"},
        DrawCase{"FragmentPartlySkipped", 0, 1, "\x80" "de", 1, " de", "t"},
        // A plain character standing exactly at the offset shows as a blank.
        DrawCase{"PlainCharAtOffsetIsBlank", 0, 0, "abc", 1, " c", "t"},
        // A literal line: the marker is dropped and every byte is one
        // column, so its box characters line up with a plain line's.
        DrawCase{"LiteralLine", 0, 1, "\x01\xc9\xcd\xcd\xcd\xbb", 0, "\xc9\xcd\xcd\xcd\xbb", "t"},
        DrawCase{"LiteralLineScrolled", 0, 1, "\x01\xc9\xcd\x7f\xcd\xbb", 2, " \xcd\xbb", "t"},
        DrawCase{"MarkerWithoutCompressionIsAChar", 0, 0, "\x01" "a", 0, "\x01" "a", "t"},
        DrawCase{"MarginEighty", 80, 0, "abc", 0, "", "t"},
        DrawCase{"MarginEightyOffsetOne", 80, 0, "abc", 1, Fill("", 79, ' ') + "a", "t"}),
    [](const ::testing::TestParamInfo<DrawCase>& tc) { return tc.param.name; });

TEST(DrawLine, HighlightDoesNotCarryToTheNextRow) {
  bind::ImageDescription d;
  d.title = "Cells";
  d.lines = {"ab\x10" "cd", "ef"};
  ReaderHarness h(d);
  h.Run();
  EXPECT_EQ(h.AttrLetters(2, 1, 6, kLegend), "tthhhh");
  EXPECT_EQ(h.AttrLetters(3, 1, 6, kLegend), "tttttt");
  EXPECT_EQ(h.Row(3, 1, 2), "ef");
}

TEST(DrawLine, LineBeyondTheManuscriptIsABlankRow) {
  ReaderHarness h(NumberedLines(3));
  h.Run();
  viewer::DrawLine(*h.reader, 4, 2);
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
  EXPECT_EQ(h.Row(5), std::string(80, ' '));  // line 4 on the first screen
  EXPECT_EQ(h.AttrLetters(2, 1, 80, kLegend), std::string(80, 't'));
}

TEST(DrawLine, NeverWritesPastColumn80) {
  bind::ImageDescription d;
  d.title = "Cells";
  d.compression_flag = 1;
  d.fragments[0] = "abcde";
  d.lines = {std::string(100, 'x') + "\x7f\t" + std::string(50, 'y'), "second"};
  ReaderHarness h(d);
  h.Run();
  EXPECT_EQ(h.Row(2), std::string(80, 'x'));
  EXPECT_EQ(h.Row(3, 1, 6), "second");
}

// A damaged image whose last line has no carriage return: the line ends at
// its slot's end, drawn like any other, and the pane reads nothing beyond it.
TEST(DrawLine, ALineWithoutCarriageReturnEndsAtItsSlot) {
  bind::ImageDescription d = NumberedLines(2);
  std::vector<uint8_t> image = BuildImage(d);
  const size_t slot1 = store::kRecordSize;
  const size_t line2 = slot1 + 7;  // "Line 1" and its carriage return
  for (size_t i = line2; i < slot1 + store::kSlotSize; ++i) image[i] = 'z';
  ReaderHarness h(std::move(image));
  h.Run();
  EXPECT_EQ(h.Row(2, 1, 7), "Line 1 ");
  EXPECT_EQ(h.Row(3), std::string(80, 'z'));
  viewer::Reader& r = *h.reader;
  r.view.HorizontalOffset = 193;
  viewer::RedrawPane(r);
  EXPECT_EQ(h.Row(3), " " + std::string(79, 'z'));  // the character at 193 is skipped
}

TEST(ScrollPane, MovesOnlyThePaneRows) {
  ReaderHarness h(NumberedLines(50));
  h.Run();
  viewer::Reader& r = *h.reader;
  const std::string title = h.Row(1), bar = h.Row(25);
  viewer::ScrollPane(r, viewer::ScrollDirection::kUp);
  EXPECT_EQ(h.Row(1), title);
  EXPECT_EQ(h.Row(25), bar);
  EXPECT_EQ(h.Row(2, 1, 6), "Line 2");
  EXPECT_EQ(h.Row(23, 1, 7), "Line 23");
  EXPECT_EQ(h.Row(24), std::string(80, ' '));
  viewer::ScrollPane(r, viewer::ScrollDirection::kDown);
  EXPECT_EQ(h.Row(1), title);
  EXPECT_EQ(h.Row(25), bar);
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
  EXPECT_EQ(h.Row(3, 1, 6), "Line 2");
  EXPECT_EQ(h.Row(24, 1, 7), "Line 23");
}

}  // namespace
}  // namespace quire::testing
