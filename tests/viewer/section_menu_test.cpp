// The section menu: layouts for one, two and three columns, the keys that
// move the highlight, the typed prefix, the colours, and the choice.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "viewer/section_menu.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// n titles "T01".."Tnn", each padded with 'x' to `width`; section k starts
// at line 10 (k - 1) + 1.
bind::ImageDescription Menu(int n, int width = 3, uint8_t colour_set = 1) {
  // Ten lines for each title, so the start line of the last section still lies inside the
  // manuscript.
  bind::ImageDescription d = NumberedLines(10 * n);
  d.menu_colour_set = colour_set;
  for (int k = 1; k <= n; ++k) {
    char t[16];
    std::snprintf(t, sizeof t, "T%02d", k);
    std::string title = t;
    title.resize(static_cast<size_t>(width), 'x');
    d.menu_titles.push_back(title);
    d.sections.push_back(static_cast<uint16_t>(10 * (k - 1) + 1));
  }
  return d;
}

// column_starts and column_sizes run in parallel with one element per column, and the sizes have
// to add up to n.
struct LayoutCase {
  int n;
  int width;
  std::vector<int> column_starts;
  std::vector<int> column_sizes;
  int first_row;
  int shown_width;  // after a cut to 22 in three columns
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.n << " titles of width " << c.width << " -> columns at "
      << ::testing::PrintToString(c.column_starts) << " of " << ::testing::PrintToString(c.column_sizes)
      << ", first row " << c.first_row << ", shown width " << c.shown_width;
}

class MenuLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MenuLayouts, PlaceEveryEntry) {
  const LayoutCase& c = GetParam();
  ReaderHarness h(Menu(c.n, c.width));
  ASSERT_EQ(h.Run(), -1);  // waiting in the menu, the first screen
  int k = 1;
  for (size_t col = 0; col < c.column_starts.size(); ++col) {
    // k is not reset between columns, as the entries run down one column and on into the next.
    // With 17 titles, 1 to 9 stand on the left and 10 to 17 on the right.
    for (int i = 0; i < c.column_sizes[col]; ++i, ++k) {
      char t[16];
      std::snprintf(t, sizeof t, "T%02d", k);
      std::string expect = t;
      // A shown width below the title's width cuts the expected text, as when 30 becomes 22.
      expect.resize(static_cast<size_t>(c.shown_width), 'x');
      const int x = c.column_starts[col];
      EXPECT_EQ(h.Row(c.first_row + i, x, x + c.shown_width - 1), expect) << "entry " << k;
    }
  }
  // Checks the table row itself: sizes that add up to less than n would leave entries unchecked.
  EXPECT_EQ(k, c.n + 1);
  // Entry 1 is highlighted, the others in the menu colours.
  EXPECT_EQ(h.Attr(c.column_starts[0], c.first_row), 0x30);
  // Looks at the second entry of the first column, so a case needs at least two entries there.
  EXPECT_EQ(h.Attr(c.column_starts[0], c.first_row + 1), 0x1F);
  EXPECT_EQ(h.reader->viewer.store.widest_title, c.shown_width);
}

// The counts sit on both sides of the changes: 15 titles still take one column and 16 take two, 30
// take two and 31 take three. A start is 41 less half the width in one column (41 - 40 / 2 = 21),
// 21 and 61 less that in two, and 17, 41 and 65 less that in three, so width 20 gives 7, 31 and
// 55. Entries left over go to the first columns: 56 is 19, 19 and 18.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MenuLayouts,
    ::testing::Values(LayoutCase{2, 3, {40}, {2}, 12, 3}, LayoutCase{8, 3, {40}, {8}, 9, 3},
                      LayoutCase{9, 3, {40}, {9}, 10, 3}, LayoutCase{15, 3, {40}, {15}, 7, 3},
                      LayoutCase{15, 40, {21}, {15}, 7, 40},
                      LayoutCase{16, 3, {20, 60}, {8, 8}, 10, 3},
                      LayoutCase{17, 3, {20, 60}, {9, 8}, 10, 3},
                      LayoutCase{30, 40, {1, 41}, {15, 15}, 7, 40},
                      LayoutCase{31, 3, {16, 40, 64}, {11, 10, 10}, 9, 3},
                      LayoutCase{56, 3, {16, 40, 64}, {19, 19, 18}, 5, 3},
                      LayoutCase{31, 20, {7, 31, 55}, {11, 10, 10}, 9, 20},
                      LayoutCase{31, 22, {6, 30, 54}, {11, 10, 10}, 9, 22},
                      LayoutCase{31, 30, {6, 30, 54}, {11, 10, 10}, 9, 22},
                      LayoutCase{34, 40, {6, 30, 54}, {12, 11, 11}, 8, 22}));

TEST(MenuScreen, BoxHeadingsAndPrompt) {
  bind::ImageDescription d = Menu(4);
  d.headings = {"Heading One", "Two"};
  ReaderHarness h(d);
  h.Run();
  EXPECT_EQ(h.Row(1, 1, 3), "\xda\xc4\xc4");
  EXPECT_EQ(h.Char(80, 1), 0xbf);
  EXPECT_EQ(h.Char(1, 12), 0xb3);
  EXPECT_EQ(h.Char(80, 12), 0xb3);
  EXPECT_EQ(h.Char(1, 25), 0xc0);
  EXPECT_EQ(h.Char(80, 25), 0xd9);
  // Headings centred between 1 and 80, yellow on the menu background; the
  // first stands on the box's top edge.
  EXPECT_EQ(h.Row(1, 35, 45), "Heading One");
  EXPECT_EQ(h.Attr(35, 1), 0x1E);
  // (80 - 3) / 2 leaves 38 blanks, so this heading starts in column 39. A menu entry of the same
  // width starts in column 40, so the two are not centred alike.
  EXPECT_EQ(h.Row(2, 39, 41), "Two");
  EXPECT_EQ(h.Attr(39, 2), 0x1E);
  const std::string prompt = "Use arrow keys or type letters: ";
  EXPECT_EQ(h.Row(24, 18, 17 + static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(h.Attr(18, 24), 0x1F);
  // The prompt's 32 characters fill columns 18 to 49, so the typed letters start in column 50.
  EXPECT_EQ(h.pc->cursor_col + 1, 18 + static_cast<int>(prompt.size()));
  EXPECT_EQ(h.pc->cursor_row + 1, 24);
  EXPECT_EQ(h.pc->cursor_start, 6);  // shown while the menu waits
  EXPECT_EQ(h.Attr(2, 5), 0x1F);     // the whole screen in the menu colours
}

struct ColourCase {
  platform::Adapter adapter;
  uint8_t video_mode;
  uint8_t colour_set;
  uint8_t menu_attr;
  uint8_t selection_attr;
};
// The stream is set back to decimal at the end because std::hex stays in force for whatever is
// printed next.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << "adapter " << int(c.adapter) << ", mode " << int(c.video_mode) << ", colour set "
      << int(c.colour_set) << " -> menu " << std::hex << int(c.menu_attr) << "h, selection "
      << int(c.selection_attr) << "h" << std::dec;
}

class MenuColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(MenuColours, FollowTheAdapterAndColourSet) {
  const ColourCase& c = GetParam();
  ReaderHarness h(Menu(2, 3, c.colour_set), {.adapter = c.adapter, .video_mode = c.video_mode});
  h.Run();
  // Two titles of width 3 stand in column 40 on rows 12 and 13. The other two cells are a corner
  // of the box and a blank spot away from the entries.
  EXPECT_EQ(h.Attr(40, 12), c.selection_attr);
  EXPECT_EQ(h.Attr(40, 13), c.menu_attr);
  EXPECT_EQ(h.Attr(1, 1), c.menu_attr);
  EXPECT_EQ(h.Attr(30, 20), c.menu_attr);
}

// Sets 0 and 9 look like set 1, and on the monochrome adapter sets 1 and 3 give the same pair of
// attributes.
INSTANTIATE_TEST_SUITE_P(
    Sets, MenuColours,
    ::testing::Values(ColourCase{platform::Adapter::kEgaVga, 3, 1, 0x1F, 0x30},
                      ColourCase{platform::Adapter::kEgaVga, 3, 2, 0x07, 0x30},
                      ColourCase{platform::Adapter::kEgaVga, 3, 3, 0x4F, 0x70},
                      ColourCase{platform::Adapter::kEgaVga, 3, 0, 0x1F, 0x30},
                      ColourCase{platform::Adapter::kEgaVga, 3, 9, 0x1F, 0x30},
                      ColourCase{platform::Adapter::kMonochrome, 7, 1, 0x0F, 0x70},
                      ColourCase{platform::Adapter::kMonochrome, 7, 3, 0x0F, 0x70}));

// The moves are played in order on a freshly opened menu, whose highlight starts on entry 1. The
// selection counts from 1 as well.
struct MoveCase {
  const char* name;
  int n;
  std::vector<uint8_t> moves;  // extended codes
  int selection;
};

class MenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MenuMoves, MoveTheHighlight) {
  const MoveCase& c = GetParam();
  ReaderHarness h(Menu(c.n));
  for (uint8_t m : c.moves) h.backend.Extended(m);
  h.Run();
  // The menu is still open here, as no Enter was sent: MenuSelection follows the highlight and not
  // just the final choice.
  EXPECT_EQ(h.reader->viewer.MenuSelection, c.selection);
}

constexpr uint8_t U = key::kUp, D = key::kDown, L = key::kLeft, R = key::kRight,
                  Hm = key::kHome, E = key::kEnd;

// Left and right move by the sizes of the columns. With 17 titles in columns of 9 and 8, going
// left from 3 gives 3 + 9 = 12, while 9 + 9 = 18 is held at 17. With 31 in columns of 11, 10 and
// 10, going right from 11 gives 22, the top of the third column, as the second has no eleventh
// row. With 32, 22 + 11 = 33 is held at 32.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuMoves,
    ::testing::Values(
        MoveCase{"UpFromOneWraps", 8, {U}, 8}, MoveCase{"DownFromLastWraps", 8, {E, D}, 1},
        MoveCase{"DownRunsAcrossColumns", 17, {E, U, U, U, U, U, U, U, U, D}, 10},
        MoveCase{"HomeAndEnd", 31, {E, Hm, D}, 2},
        MoveCase{"OneColumnLeftRightStay", 8, {D, L, R}, 2},
        MoveCase{"TwoColumnsRightFrom9To17", 17, {E, U, U, U, U, U, U, U, U, R}, 17},
        MoveCase{"TwoColumnsLeftFrom9To17", 17, {E, U, U, U, U, U, U, U, U, L}, 17},
        MoveCase{"TwoColumnsRightFrom10To1", 17, {E, U, U, U, U, U, U, U, R}, 1},
        MoveCase{"TwoColumnsLeftFrom3To12", 17, {D, D, L}, 12},
        MoveCase{"ThreeRightFrom1To12", 31, {R}, 12},
        MoveCase{"ThreeRightFrom12To22", 31, {R, R}, 22},
        MoveCase{"ThreeRightFrom22To1", 31, {R, R, R}, 1},
        MoveCase{"ThreeLeftFrom1To22", 31, {L}, 22},
        MoveCase{"ThreeLeftFrom22To12", 31, {L, L}, 12},
        MoveCase{"ThreeLeftFrom12To1", 31, {L, L, L}, 1},
        MoveCase{"ThreeLeftFrom11To31", 31, {Hm, D, D, D, D, D, D, D, D, D, D, L}, 31},
        MoveCase{"ThreeRightFrom11To22Direct", 31, {D, D, D, D, D, D, D, D, D, D, R}, 22},
        MoveCase{"ThreeRightHeldAtN", 32, {E, U, U, U, U, U, U, U, U, U, U, R}, 32},
        MoveCase{"OtherExtendedKeysStay", 8, {D, key::kF1, key::kPgDn}, 2}),
    [](const ::testing::TestParamInfo<MoveCase>& tc) { return tc.param.name; });

// The two chapters share their first eight characters, blank included, so only the ninth letter
// tells them apart.
bind::ImageDescription Chapters() {
  bind::ImageDescription d = NumberedLines(30);
  d.menu_titles = {"Appendix", "Chapter One", "Chapter Two"};
  d.sections = {1, 11, 21};
  return d;
}

struct TypedCase {
  const char* name;
  std::vector<uint8_t> before;  // extended moves first
  std::string typed;
  int selection;
};

class TypedPrefix : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedPrefix, SelectsTheBestMatch) {
  ReaderHarness h(Chapters());
  // The moves come before the letters, so a case can start with the highlight away from the
  // expected match.
  for (uint8_t m : GetParam().before) h.backend.Extended(m);
  h.backend.Type(GetParam().typed);
  h.Run();
  EXPECT_EQ(h.reader->viewer.MenuSelection, GetParam().selection);
}

// Capitals and small letters match alike. A letter that fits no title leaves the highlight where
// it was: "ch" selects 2 and the x after it changes nothing, and z typed on entry 3 stays there.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, TypedPrefix,
    ::testing::Values(TypedCase{"C", {}, "c", 2}, TypedCase{"Ch", {}, "ch", 2},
                      TypedCase{"ChThenX", {}, "chx", 2},
                      TypedCase{"ChapterT", {}, "chapter t", 3},
                      TypedCase{"CapitalsToo", {}, "CHAPTER TWO", 3},
                      TypedCase{"NoMatchKeepsTheHighlight", {key::kEnd}, "z", 3},
                      TypedCase{"NoMatchFromTheStart", {key::kDown}, "9", 2},
                      TypedCase{"OtherCharactersAreNotTyped", {}, "c-.", 2},
                      TypedCase{"A", {key::kEnd}, "a", 1}),
    [](const ::testing::TestParamInfo<TypedCase>& tc) { return tc.param.name; });

TEST(TypedPrefixField, ShowsTheLettersAndRefusesThe21st) {
  ReaderHarness h(Chapters());
  h.backend.Type("chapter t-abcdefghijklm");  // 22 taken characters, '-' is not one
  h.Run();
  const int start = 18 + 32;  // right after the prompt
  // "chapter t" and the eleven letters a to k make 20. The l and m are refused, and the 21st cell
  // read here stays blank.
  EXPECT_EQ(h.Row(24, start, start + 20), "chapter tabcdefghijk ");
  EXPECT_EQ(h.pc->cursor_col + 1, start + 20);
  EXPECT_EQ(h.reader->viewer.MenuSelection, 3);
}

TEST(TypedPrefixField, BackspaceDropsTheLastLetter) {
  ReaderHarness h(Chapters());
  // Three backspaces for two letters: the third meets an empty field and must do no harm to the
  // prompt or the cursor.
  h.backend.Type("cx").Key(key::kBackspace).Key(key::kBackspace).Key(key::kBackspace).Type("a");
  h.Run();
  const int start = 18 + 32;
  EXPECT_EQ(h.Row(24, start, start + 2), "a  ");
  EXPECT_EQ(h.pc->cursor_col + 1, start + 1);
  // The match follows the shortened field: c had selected entry 2, and a alone selects the
  // Appendix.
  EXPECT_EQ(h.reader->viewer.MenuSelection, 1);
}

TEST(MenuChoice, EnterMovesTheViewToTheSection) {
  ReaderHarness h(Chapters());
  h.backend.Extended(key::kEnd).Key(key::kEnter);
  h.Run();
  EXPECT_EQ(h.reader->viewer.view.TopLine, 20);
  EXPECT_EQ(h.reader->viewer.view.CurrentLine, 21);
  EXPECT_EQ(h.Row(2, 1, 8), "Line 21 ");
  EXPECT_EQ(h.Row(1, 1, 7), "Fixture");
  // The sign, the dash and the title are 13 characters. Centred in the 42 columns from 23 to 64
  // they leave 14 blanks before them and start in column 37.
  EXPECT_EQ(h.Row(1, 37, 49), "\x15-Chapter Two");
  EXPECT_EQ(h.pc->cursor_start, 14);
  // The menu reports the choice to its caller.
  h.backend.Key(key::kEnter);
  // Starts false, so that the true checked below can come only from the menu's return value.
  bool chosen = false;
  ASSERT_FALSE(h.Continue([&] { chosen = viewer::SectionMenu(h.reader->viewer); }));
  EXPECT_TRUE(chosen);
}

TEST(MenuChoice, EscLeavesTheViewAndTheNextOpeningRemembers) {
  ReaderHarness h(Chapters());
  h.backend.Extended(key::kPgDn);  // ignored in the menu
  h.backend.Key(key::kEsc);        // first screen: line 1
  h.backend.Extended(key::kPgDn);  // now the text moves
  // Both M and m open the menu. Two Downs carry the highlight from 1 to 3, and Esc gives up the
  // choice but not the highlight, which the next opening shows again.
  h.backend.Key('M').Extended(key::kDown).Extended(key::kDown).Key(key::kEsc);
  h.backend.Key('m');
  h.Run();
  EXPECT_EQ(h.reader->viewer.view.TopLine, 22);  // Esc kept the paged view
  EXPECT_EQ(h.reader->viewer.MenuSelection, 3);
  // Entries start at 41 - 11 / 2 = 36 on rows 12 to 14.
  EXPECT_EQ(h.Attr(36, 14), 0x30);
  EXPECT_EQ(h.Attr(36, 12), 0x1F);
  // Esc is reported to the caller as no choice.
  h.backend.Key(key::kEsc);
  // Starts true, so that a menu which returned nothing new would fail the check.
  bool chosen = true;
  ASSERT_FALSE(h.Continue([&] { chosen = viewer::SectionMenu(h.reader->viewer); }));
  EXPECT_FALSE(chosen);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 22);
}

TEST(MenuChoice, EnterKeepsTheSidewaysOffset) {
  ReaderHarness h(Chapters());
  h.backend.Key(key::kEsc).Key(key::kTab).Key('m').Extended(key::kDown).Key(key::kEnter);
  h.Run();
  EXPECT_EQ(h.reader->viewer.view.TopLine, 10);
  EXPECT_EQ(h.reader->viewer.view.HorizontalOffset, 8);
}

TEST(MenuChoice, MWithOneTitleDoesNothing) {
  bind::ImageDescription d = NumberedLines(30);
  d.menu_titles = {"Only"};
  d.sections = {1};
  ReaderHarness h(d);
  h.backend.Key('m');
  h.Run();
  // Text on row 2 shows that no menu opened, neither at the start nor for the m.
  EXPECT_EQ(h.Row(2, 1, 7), "Line 1 ");
}

// The title bar has 42 columns and could hold the full 30 characters, but it shows the title as
// the three-column menu cut it to 22.
TEST(MenuChoice, ThreeColumnCutStaysOnTheTitleBar) {
  ReaderHarness h(Menu(31, 30));
  h.backend.Key(key::kEnter);
  h.Run();
  std::string cut = "T01";
  cut.resize(22, 'x');
  // 24 characters centred between 23 and 64 start at 32.
  EXPECT_EQ(h.Row(1, 32, 55), "\x15-" + cut);
  EXPECT_EQ(h.Row(1, 56, 64), std::string(9, ' '));
}

}  // namespace
}  // namespace quire::testing
