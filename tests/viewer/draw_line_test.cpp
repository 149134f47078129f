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
  reader::Session& r = *h.reader;
  r.viewer.view.HorizontalOffset = c.offset;
  viewer::DrawLine(r.viewer, 1, 2);
  EXPECT_EQ(h.Row(2), Fill(c.text, 80, ' '));
  EXPECT_EQ(h.AttrLetters(2, 1, 80, kLegend), Fill(c.attrs, 80, c.attrs.back()));
}

const std::string k71(71, 'a');
const std::string k72(72, 'a');
const std::string k77(77, 'a');
const std::string k78(78, 'a');
const std::string k79(79, 'a');

auto CaseName = [](const ::testing::TestParamInfo<DrawCase>& tc) { return tc.param.name; };

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLineCells,
    ::testing::Values(
        DrawCase{"MarginFive", 5, 0, "ab", 0, "     ab", "t"},
        DrawCase{"TabSkipped", 0, 0, "ab\tcd", 3, "       cd", "t"},
        DrawCase{"OffsetWithinMargin", 5, 0, "ab", 2, "   ab", "t"},
        DrawCase{"OffsetPastTheEnd", 0, 0, "abc", 10, "", "t"},
        DrawCase{"StyleOnAndOff", 2, 0, "a\x06" "bc\x05" "d", 0, "  abcd", "ttthht"},
        // Italic left on: the trailing blanks stay highlighted.
        DrawCase{"ItalicLeftOn", 0, 0, "ab\x10" "cd", 0, "abcd", "tthh"},
        DrawCase{"HiddenMarkHasNoColumn", 0, 0, "a~b", 0, "ab", "t"},
        DrawCase{"TabIsEightBlanks", 0, 0, "a\tb", 0, "a        b", "t"},
        DrawCase{"TabAtColumn72", 0, 0, k71 + "\tx", 0, k71 + "        x", "t"},
        DrawCase{"HighlightedTab", 0, 0, "\x03\t\x04x", 0, "        x", "hhhhhhhht"},
        DrawCase{"FragmentExpanded", 1, 1, "\x06\x7f\x05" "d", 0, " abcd", "thhht"},
        DrawCase{"FragmentAtColumn78", 0, 1, k77 + "\x7fz", 0, k77 + "abc", "t"},
        // Without compression 127 and 128 are characters of their own.
        DrawCase{"NoCompressionNoFragments", 0, 0, "\x7f\x80", 0, "\x7f\x80", "t"},
        // A literal line: the marker is dropped and every byte is one
        // column, so its box characters line up with a plain line's.
        DrawCase{"LiteralLine", 0, 1, "\x01\xc9\xcd\xcd\xcd\xbb", 0, "\xc9\xcd\xcd\xcd\xbb", "t"},
        DrawCase{"MarkerWithoutCompressionIsAChar", 0, 0, "\x01" "a", 0, "\x01" "a", "t"},
        DrawCase{"MarginEighty", 80, 0, "abc", 0, "", "t"},
        DrawCase{"MarginEightyOffsetOne", 80, 0, "abc", 1, Fill("", 79, ' ') + "a", "t"}),
    CaseName);

// The edges as the layout has them: an element straddling column 80 or the
// offset shows exactly its part inside, the character at the offset shows
// in column 1, and a style code scrolled past still colours what follows.
INSTANTIATE_TEST_SUITE_P(
    Edges, DrawLineCells,
    ::testing::Values(
        DrawCase{"FragmentAtColumn79ShowsTwo", 0, 1, k78 + "\x7fz", 0, k78 + "ab", "t"},
        DrawCase{"FragmentAtColumn80ShowsOne", 0, 1, k79 + "\x7fz", 0, k79 + "a", "t"},
        DrawCase{"TabAtColumn73FillsTheRow", 0, 0, k72 + "\tx", 0, k72, "t"},
        DrawCase{"HighlightedTabAtColumn78", 0, 0, k77 + "\x06\tx", 0, k77, Fill("", 77, 't') + "h"},
        DrawCase{"TabAtColumn80", 0, 0, k79 + "\tx", 0, k79, "t"},
        DrawCase{"CharAtTheOffset", 0, 0, "abcdef", 1, "bcdef", "t"},
        DrawCase{"CharAtTheOffsetIsTheLast", 0, 0, "abc", 2, "c", "t"},
        DrawCase{"OffsetInsideFragment", 0, 1, "\x7f" "d", 1, "bcd", "t"},
        DrawCase{"FragmentStraddlingTheOffset", 0, 1, "\x80" "de", 1, "Yde", "t"},
        DrawCase{"TabStraddlingTheOffset", 0, 0, "a\tb", 6, "   b", "t"},
        DrawCase{"HighlightedTabStraddlingTheOffset", 0, 0, "\x10\t\x11" "b", 5, "   b", "hhht"},
        // One fragment across the offset and another across column 80.
        DrawCase{"FragmentsAcrossBothEdges", 0, 1, "\x7f" + k77 + "\x7f", 2,
                 "c" + k77 + "ab", "t"},
        DrawCase{"MarginStraddlingTheOffset", 5, 0, "ab", 3, "  ab", "t"},
        DrawCase{"BoldOnScrolledPast", 0, 0, "\x06" "abcdef", 2, "cdef", "h"},
        DrawCase{"BoldOnAndOffScrolledPast", 0, 0, "\x06" "ab\x05" "cd", 2, "cd", "t"},
        DrawCase{"BoldOnScrolledPastTheEnd", 0, 0, "\x06" "abc", 10, "", "h"},
        DrawCase{"LiteralBoxLineScrolledByThree", 0, 1,
                 "\x01\xc9\xcd\x7f\xcd\xcb\xcd\xbb", 3, "\xcd\xcb\xcd\xbb", "t"},
        DrawCase{"CompressedLineScrolledByThree", 0, 1, "\x7f\x80" "de", 3, "XYde", "t"}),
    CaseName);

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
  viewer::DrawLine(h.reader->viewer, 4, 2);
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
  reader::Session& r = *h.reader;
  r.viewer.view.HorizontalOffset = 193;
  viewer::RedrawPane(r.viewer);
  EXPECT_EQ(h.Row(3), std::string(80, 'z'));
}

TEST(ScrollPane, MovesOnlyThePaneRows) {
  ReaderHarness h(NumberedLines(50));
  h.Run();
  reader::Session& r = *h.reader;
  const std::string title = h.Row(1), bar = h.Row(25);
  viewer::ScrollPane(r.viewer, viewer::ScrollDirection::kUp);
  EXPECT_EQ(h.Row(1), title);
  EXPECT_EQ(h.Row(25), bar);
  EXPECT_EQ(h.Row(2, 1, 6), "Line 2");
  EXPECT_EQ(h.Row(23, 1, 7), "Line 23");
  EXPECT_EQ(h.Row(24), std::string(80, ' '));
  viewer::ScrollPane(r.viewer, viewer::ScrollDirection::kDown);
  EXPECT_EQ(h.Row(1), title);
  EXPECT_EQ(h.Row(25), bar);
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
  EXPECT_EQ(h.Row(3, 1, 6), "Line 2");
  EXPECT_EQ(h.Row(24, 1, 7), "Line 23");
}

}  // namespace
}  // namespace quire::testing
