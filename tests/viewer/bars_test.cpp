// The first screen, the title and key bars and the position indicators.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "support/reader_fixture.h"
#include "viewer/pane.h"

namespace quire::testing {
namespace {

using platform::key::kEnd;

// resize also cuts, so a string longer than n loses its tail instead of failing.
std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(FirstScreen, ShowsBarsAndTextFromLineOne) {
  ReaderHarness h(NumberedLines(100));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1), Padded("Fixture", 64) + "         <I>nfo ");
  EXPECT_EQ(h.Row(2), Padded("Line 1", 80));
  EXPECT_EQ(h.Row(24), Padded("Line 23", 80));
  // Row compares code page 437 bytes, where 0x18 and 0x19 are the up and down arrows.
  EXPECT_EQ(h.Row(25), " L:   23  23% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, "
                       "<P>rint, <T>o file, <Q>uit ");
  EXPECT_EQ(h.AttrLetters(1, 1, 80, {{0x70, 'b'}}), std::string(80, 'b'));
  EXPECT_EQ(h.AttrLetters(25, 1, 80, {{0x70, 'b'}}), std::string(80, 'b'));
  EXPECT_EQ(h.AttrLetters(2, 1, 80, {{0x07, 't'}}), std::string(80, 't'));
  // The cursor is hidden while text is viewed.
  EXPECT_EQ(h.pc->cursor_start, 14);
  EXPECT_EQ(h.pc->cursor_end, 0);
}

struct PermissionCase {
  uint8_t permission;
  // Must be exactly 19 characters, blanks included, since it is compared with the whole of columns
  // 54 to 72.
  std::string columns_54_to_72;
};
// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case. The
// cast to int matters: a uint8_t would be streamed as a character.
void PrintTo(const PermissionCase& c, std::ostream* os) {
  *os << "permission " << int(c.permission) << " -> \"" << c.columns_54_to_72 << "\"";
}

class KeyBarByPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(KeyBarByPermission, FillsColumns54To72) {
  bind::ImageDescription d = NumberedLines(5);
  d.output_permission = GetParam().permission;
  ReaderHarness h(d);
  h.Run();
  EXPECT_EQ(h.Row(25, 54, 72), GetParam().columns_54_to_72);
  // The neighbours on both sides are checked too, so a missing command must leave blanks and not
  // pull <Q>uit to the left.
  EXPECT_EQ(h.Row(25, 73, 80), " <Q>uit ");
  EXPECT_EQ(h.Row(25, 20, 53), "PgUp/Dn,Hm,End, <F>ind, <R>epeat, ");
}

// Permission 9 has the same low bit as 1 yet shows neither command, so the value is matched as a
// whole number and not as a set of bits.
INSTANTIATE_TEST_SUITE_P(Permissions, KeyBarByPermission,
                         ::testing::Values(PermissionCase{0, std::string(19, ' ')},
                                           PermissionCase{1, "<P>rint,           "},
                                           PermissionCase{2, "<T>o file,         "},
                                           PermissionCase{3, "<P>rint, <T>o file,"},
                                           PermissionCase{9, std::string(19, ' ')}));

TEST(TitleBar, NamesTheMenuOnlyWhenThereAreMenuTitles) {
  bind::ImageDescription one = NumberedLines(30);
  one.menu_titles = {"Only"};
  one.sections = {1};
  ReaderHarness with_title(one);
  with_title.Run();
  EXPECT_EQ(with_title.Row(1, 65, 80), " <I>nfo, <M>enu ");
  // One title: still the text first, and its title centred between 23 and 64.
  EXPECT_EQ(with_title.Row(2, 1, 6), "Line 1");
  // The text is 6 wide, so it starts at 23 + (42 - 6) / 2 = 41.
  EXPECT_EQ(with_title.Row(1, 41, 46), "\x15-Only");

  ReaderHarness without(NumberedLines(30));
  without.Run();
  EXPECT_EQ(without.Row(1, 65, 80), "         <I>nfo ");
}

struct IndicatorCase {
  int total_lines;
  bool press_end;
  std::string columns_1_to_14;
};
void PrintTo(const IndicatorCase& c, std::ostream* os) {
  *os << c.total_lines << " lines" << (c.press_end ? ", End" : "") << " -> \"" << c.columns_1_to_14
      << "\"";
}

class PositionIndicators : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(PositionIndicators, ShowLastPaneLineAndPercentage) {
  ReaderHarness h(NumberedLines(GetParam().total_lines));
  // End has to be queued before Run, which returns once it waits for a key that is not there.
  if (GetParam().press_end) h.backend.Extended(kEnd);
  h.Run();
  EXPECT_EQ(h.Row(25, 1, 14), GetParam().columns_1_to_14);
}

// The share is the last pane line over the total: 23 / 69 is 33.3 and shows as 33.
INSTANTIATE_TEST_SUITE_P(
    LineCounts, PositionIndicators,
    ::testing::Values(IndicatorCase{10, false, " L:   10 100% "},    // short: held at TotalLines
                      IndicatorCase{5000, false, " L:   23   0% "},   // 23/5000 rounds to 0
                      IndicatorCase{200, false, " L:   23  12% "},    // 11.5: a half rounds up
                      IndicatorCase{69, false, " L:   23  33% "},
                      IndicatorCase{45, false, " L:   23  51% "},     // 51.1
                      IndicatorCase{12000, true, " L:12000 100% "}));  // five digits cover col 4

TEST(PositionIndicators, PickTheSectionTitleByCurrentLine) {
  bind::ImageDescription d = NumberedLines(120);
  d.menu_titles = {"Alpha", "Beta", "Gamma"};
  d.sections = {10, 50, 90};
  ReaderHarness h(d);
  h.Run();  // the first screen is the menu; the run ends waiting in it
  reader::Session& r = *h.reader;
  struct Case {
    uint16_t current;
    const char* title;
  };
  for (const Case c : {Case{5, "Alpha"}, Case{49, "Alpha"}, Case{50, "Beta "},
                       Case{89, "Beta "}, Case{90, "Gamma"}, Case{120, "Gamma"}}) {
    // The view is set by hand and only the indicators are redrawn. TopLine counts the lines above
    // the pane, hence one less than the current line.
    r.viewer.view.CurrentLine = c.current;
    r.viewer.view.TopLine = static_cast<uint16_t>(c.current - 1);
    viewer::DrawPositionIndicators(r.viewer);
    // Titles are padded to the widest (5): the text of 7 starts at column 40.
    EXPECT_EQ(h.Row(1, 40, 46), std::string("\x15-") + c.title) << "CurrentLine " << c.current;
    // Attr takes the column first, while Row takes the row first.
    EXPECT_EQ(h.Attr(40, 1), r.viewer.palette.BarAttr);
  }
}

TEST(PositionIndicators, NoLinesShowsZeroPerCent) {
  bind::ImageDescription d;
  d.title = "Empty";
  ReaderHarness h(d);
  h.Run();
  EXPECT_EQ(h.Row(25, 1, 14), " L:    0   0% ");
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
}

TEST(WriteCentredBetween, CentresShortTextAndRunsLongTextPastTheRightColumn) {
  ReaderHarness h(NumberedLines(5));
  h.Run();
  reader::Session& r = *h.reader;
  // 50 characters do not fit the 42 columns from 23 to 64. The text then starts at 23 and ends at
  // 72; plain centring would give a negative offset and overwrite column 22.
  viewer::WriteCentredBetween(r.viewer, 23, 64, 3, 0x4F, std::string(50, 'x'));
  EXPECT_EQ(h.Row(3, 23, 72), std::string(50, 'x'));
  EXPECT_EQ(h.Char(22, 3), ' ');
  EXPECT_EQ(h.Attr(72, 3), 0x4F);
  viewer::WriteCentredBetween(r.viewer, 23, 64, 4, 0x4F, "abc");  // 23 + (42 - 3) / 2 = 42
  EXPECT_EQ(h.Row(4, 42, 44), "abc");
  EXPECT_EQ(h.Char(41, 4), ' ');
}

TEST(BlankBottomRow, WritesEightyBlanksInTextAttr) {
  ReaderHarness h(NumberedLines(5), {.adapter = platform::Adapter::kEgaVga, .rows = 43});
  // With this argument the text attribute is 0x1F, not the 0x07 of the first screen test, so the
  // blanks are shown to follow the palette in use.
  h.Run({"10"});
  viewer::BlankBottomRow(h.reader->viewer);
  // The bottom row is 43 here, so a row fixed at 25 would fail.
  EXPECT_EQ(h.Row(43), std::string(80, ' '));
  EXPECT_EQ(h.AttrLetters(43, 1, 80, {{0x1F, 't'}}), std::string(80, 't'));
}

}  // namespace
}  // namespace quire::testing
