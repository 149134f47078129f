// Every key of the command loop with its condition at the ends of the
// manuscript, the upper-casing of extended codes, and screens of 25, 43
// and 50 rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// One scripted key, pressed `times` times.
struct Press {
  // The same number can mean two keys: 81 is PgDn as an extended code but the letter Q as an
  // ordinary one, so this flag picks the backend call.
  bool extended;
  uint8_t code;
  int times = 1;
};
Press Ext(uint8_t code, int times = 1) { return {true, code, times}; }
Press Ord(uint8_t code, int times = 1) { return {false, code, times}; }

// Feeds the whole script to the backend before Run starts. The order of the presses matters, since
// a move that is refused at an edge depends on where the earlier ones left the view.
void Script(ReaderHarness& h, const std::vector<Press>& presses) {
  for (const Press& p : presses) {
    for (int i = 0; i < p.times; ++i) {
      if (p.extended) {
        h.backend.Extended(p.code);
      } else {
        h.backend.Key(p.code);
      }
    }
  }
}

struct MoveCase {
  const char* name;
  int total_lines;
  std::vector<Press> keys;
  // Expected TopLine after the last key, counted from 0: the number of lines scrolled off above
  // the pane. A case that leaves out offset expects the view still at the left edge.
  uint16_t top_line;
  uint8_t offset = 0;
};

class NavigationKeys : public ::testing::TestWithParam<MoveCase> {};

// Checks a move twice, in the view's numbers and in the text on the screen, so a key that updates
// the state without redrawing also fails.
TEST_P(NavigationKeys, MoveTheView) {
  const MoveCase& c = GetParam();
  ReaderHarness h(NumberedLines(c.total_lines));
  Script(h, c.keys);
  // No script in the table quits the reader, so Run has to end with -1. A 0 here would mean that
  // some key acted as Q.
  ASSERT_EQ(h.Run(), -1);
  const viewer::ViewState& v = h.reader->viewer.view;
  EXPECT_EQ(v.TopLine, c.top_line);
  // CurrentLine counts from 1 and TopLine from 0, so both name the same line: after one PgDn
  // TopLine is 22 and CurrentLine 23.
  EXPECT_EQ(v.CurrentLine, c.top_line + 1);
  EXPECT_EQ(v.HorizontalOffset, c.offset);
  // The pane shows the view, whichever way it got there.
  if (c.offset == 0 && c.top_line < c.total_lines) {
    // Skipped for a shifted view, because an offset cuts off the start of the text and "Line"
    // would no longer stand in column 1.
    const std::string first = "Line " + std::to_string(c.top_line + 1);
    EXPECT_EQ(h.Row(2, 1, static_cast<int>(first.size()) + 1), first + " ");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NavigationKeys,
    ::testing::Values(
        MoveCase{"PgDnIsAPageOf22", 100, {Ext(key::kPgDn)}, 22},
        MoveCase{"PgDnNearTheEnd", 100, {Ext(key::kPgDn, 3), Ext(key::kDown, 4), Ext(key::kPgDn)}, 92},
        MoveCase{"SecondPgDnNearTheEndDoesNothing", 100,
                 {Ext(key::kPgDn, 3), Ext(key::kDown, 4), Ext(key::kPgDn, 2)}, 92},
        MoveCase{"DownAfterTheLastLineShowsDoesNothing", 100,
                 {Ext(key::kPgDn, 3), Ext(key::kDown, 4), Ext(key::kPgDn), Ext(key::kDown)}, 92},
        MoveCase{"DownStopsWithTheLastLineOnTheLastRow", 100, {Ext(key::kDown, 90)}, 77},
        MoveCase{"EndPutsTheLastLineOnTheLastRow", 100, {Ext(key::kEnd)}, 77},
        MoveCase{"EndFromBelowGoesBackTo77", 100, {Ext(key::kPgDn, 3), Ext(key::kDown, 4),
                                                   Ext(key::kPgDn), Ext(key::kEnd)}, 77},
        MoveCase{"ShortEnd", 23, {Ext(key::kEnd)}, 0},
        MoveCase{"ShortPgDn", 23, {Ext(key::kPgDn)}, 0},
        MoveCase{"ShortDown", 23, {Ext(key::kDown)}, 0},
        MoveCase{"ShortSpace", 23, {Ord(' ')}, 0},
        MoveCase{"OneLineMoreThanThePane", 24, {Ext(key::kEnd)}, 1},
        MoveCase{"SpaceIsDown", 100, {Ord(' ', 3)}, 3},
        MoveCase{"UpAtTheTopDoesNothing", 100, {Ext(key::kUp)}, 0},
        MoveCase{"Up", 100, {Ext(key::kDown, 3), Ext(key::kUp)}, 2},
        MoveCase{"PgUpFromLine22", 100, {Ext(key::kDown, 21), Ext(key::kPgUp)}, 0},
        MoveCase{"PgUpFromLine23", 100, {Ext(key::kPgDn), Ext(key::kPgUp)}, 0},
        MoveCase{"PgUpFromLine30", 100, {Ext(key::kDown, 29), Ext(key::kPgUp)}, 7},
        MoveCase{"PgUpAtTheTop", 100, {Ext(key::kPgUp)}, 0},
        MoveCase{"Home", 100, {Ext(key::kPgDn, 2), Ext(key::kHome)}, 0},
        MoveCase{"CtrlPgUpIsHome", 100, {Ext(key::kPgDn, 2), Ext(key::kCtrlPgUp)}, 0},
        MoveCase{"CtrlPgDnArrivesAs86AndIsEnd", 100, {Ext(key::kCtrlPgDn)}, 77},
        MoveCase{"RightStopsAt186", 100, {Ext(key::kRight, 190)}, 0, 186},
        MoveCase{"TabFrom185Gives193", 100, {Ext(key::kRight, 185), Ord(key::kTab)}, 0, 193},
        MoveCase{"NothingMovesRightOf193", 100,
                 {Ext(key::kRight, 185), Ord(key::kTab), Ext(key::kRight), Ord(key::kTab)}, 0, 193},
        MoveCase{"TabIsEightColumns", 100, {Ord(key::kTab, 2)}, 0, 16},
        MoveCase{"ShiftTabFrom5", 100, {Ext(key::kRight, 5), Ext(key::kShiftTab)}, 0, 0},
        MoveCase{"ShiftTabFrom20", 100, {Ext(key::kRight, 20), Ext(key::kShiftTab)}, 0, 12},
        MoveCase{"ShiftTabAt0", 100, {Ext(key::kShiftTab)}, 0, 0},
        MoveCase{"LeftAt0", 100, {Ext(key::kLeft)}, 0, 0},
        MoveCase{"Left", 100, {Ext(key::kRight, 3), Ext(key::kLeft)}, 0, 2},
        MoveCase{"OffsetSurvivesPaging", 100, {Ord(key::kTab), Ext(key::kPgDn), Ext(key::kHome)}, 0, 8},
        // Extended codes 97..122 arrive 32 lower and act as the key they match.
        MoveCase{"AltF1IsUp", 100, {Ext(key::kDown, 2), Ext(104)}, 1},
        MoveCase{"AltF9IsDown", 100, {Ext(112)}, 1},
        MoveCase{"AltF10IsPgDn", 100, {Ext(113)}, 22},
        MoveCase{"AltF2IsPgUp", 100, {Ext(key::kPgDn, 2), Ext(105)}, 22},
        MoveCase{"CtrlF10IsHome", 100, {Ext(key::kPgDn), Ext(103)}, 0},
        MoveCase{"AltF8IsEnd", 100, {Ext(111)}, 77},
        MoveCase{"AltF6IsRight", 100, {Ext(109, 2)}, 0, 2},
        MoveCase{"AltF4IsLeft", 100, {Ext(key::kRight, 2), Ext(107)}, 0, 1},
        MoveCase{"CtrlHomeEndLeftRightDoNothing", 100,
                 {Ext(key::kPgDn), Ext(119), Ext(117), Ext(115), Ext(116)}, 22},
        MoveCase{"UnhandledKeysDoNothing", 100, {Ext(key::kPgDn), Ext(key::kF5), Ord('z'), Ord('5')}, 22},
        // Letters typed in lower case act as the capitals; these do not move.
        MoveCase{"RWithoutSearchTextDoesNothing", 100, {Ext(key::kPgDn), Ord('r')}, 22}),
    [](const ::testing::TestParamInfo<MoveCase>& tc) { return tc.param.name; });

// A plain TEST may share this name because the table's cases register as "Keys/NavigationKeys".
// Without that prefix, googletest would reject one suite with two fixture classes.
TEST(NavigationKeys, DownDrawsTheNewLastRowAndKeepsTheBars) {
  ReaderHarness h(NumberedLines(100));
  h.backend.Extended(key::kDown);
  h.Run();
  EXPECT_EQ(h.Row(2, 1, 7), "Line 2 ");
  EXPECT_EQ(h.Row(24, 1, 8), "Line 24 ");
  EXPECT_EQ(h.Row(1, 1, 7), "Fixture");
  EXPECT_EQ(h.Row(25, 1, 14), " L:   24  24% ");
}

TEST(NavigationKeys, UpDrawsTheNewFirstRow) {
  ReaderHarness h(NumberedLines(100));
  h.backend.Extended(key::kPgDn).Extended(key::kUp);
  h.Run();
  EXPECT_EQ(h.Row(2, 1, 8), "Line 22 ");
  EXPECT_EQ(h.Row(3, 1, 8), "Line 23 ");
  EXPECT_EQ(h.Row(24, 1, 8), "Line 44 ");
  EXPECT_EQ(h.Row(25, 1, 14), " L:   44  44% ");
}

TEST(NavigationKeys, RightScrollsTheWholePane) {
  ReaderHarness h(NumberedLines(100));
  h.backend.Extended(key::kRight, false).Extended(key::kRight);
  h.Run();
  // Column 1 shows the character at the offset itself.
  EXPECT_EQ(h.Row(2, 1, 5), "ne 1 ");
  EXPECT_EQ(h.Row(24, 1, 6), "ne 23 ");
}

// Extended code 16 lies below the range that is shifted by 32 and must not be taken for the
// letter. Run tells the two apart: 0 after a quit, -1 when no key quit.
TEST(NavigationKeys, AltQDoesNotQuitAndLowerQDoes) {
  ReaderHarness alt(NumberedLines(10));
  alt.backend.Extended(16);
  EXPECT_EQ(alt.Run(), -1);

  ReaderHarness lower(NumberedLines(10));
  lower.backend.Key('q');
  EXPECT_EQ(lower.Run(), 0);
}

class ScreenHeights : public ::testing::TestWithParam<int> {};

TEST_P(ScreenHeights, PaneAndPageFollowTheRows) {
  const int rows = GetParam();
  ReaderHarness first(NumberedLines(200), {.adapter = platform::Adapter::kEgaVga, .rows = rows});
  first.Run();
  EXPECT_EQ(first.reader->viewer.view.ScreenRows, rows);
  // The title bar and key bar take one row each, so the last pane row shows line rows - 2: 23, 41
  // or 48.
  const std::string last = "Line " + std::to_string(rows - 2);
  EXPECT_EQ(first.Row(rows - 1, 1, static_cast<int>(last.size())), last);
  EXPECT_EQ(first.Row(rows, 73, 80), " <Q>uit ");
  // Eight columns fit the label and exactly two digits, which holds for the three heights used
  // here.
  EXPECT_EQ(first.Row(rows, 1, 8), " L:   " + std::to_string(rows - 2));

  // A fresh harness starts again at the top. With 200 lines, neither key comes near the end, even
  // at 50 rows.
  ReaderHarness paged(NumberedLines(200), {.adapter = platform::Adapter::kEgaVga, .rows = rows});
  paged.backend.Extended(key::kPgDn).Extended(key::kDown);
  paged.Run();
  // PgDn moves one less than the pane, rows - 3, and Down adds 1: for 43 rows, 40 + 1 = 41.
  EXPECT_EQ(paged.reader->viewer.view.TopLine, rows - 3 + 1);
  EXPECT_EQ(paged.Row(rows, 73, 80), " <Q>uit ");
  // The last visible line is TopLine plus the pane height, twice rows - 2: 46, 82 or 96.
  const std::string after = "Line " + std::to_string(2 * rows - 4);
  EXPECT_EQ(paged.Row(rows - 1, 1, static_cast<int>(after.size())), after);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenHeights, ::testing::Values(25, 43, 50));

TEST(ScreenHeights, AGraphicsModeBecomesColourTextOf25Rows) {
  // No row count is given, so the 25 rows checked below come with the change to text mode 3.
  ReaderHarness h(NumberedLines(50), {.adapter = platform::Adapter::kEgaVga, .video_mode = 0x12});
  h.Run();
  EXPECT_EQ(h.pc->video_mode, 3);
  EXPECT_EQ(h.reader->viewer.view.ScreenRows, 25);
  EXPECT_EQ(h.Row(24, 1, 7), "Line 23");
}

}  // namespace
}  // namespace quire::testing
