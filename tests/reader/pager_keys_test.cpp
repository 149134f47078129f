// The keys pager users type by habit: each does what the key it stands in
// for does, screen and view alike, in either case; the keys they replace
// nothing of; and the key summary, which any key closes with the screen put
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "support/reader_fixture.h"
#include "viewer/key_summary.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

struct Stroke {
  bool extended;
  uint8_t code;
};

void Press(platform::HeadlessBackend& b, const std::vector<Stroke>& strokes) {
  for (const Stroke& s : strokes) {
    if (s.extended) {
      b.Extended(s.code);
    } else {
      b.Key(s.code);
    }
  }
}

struct HabitCase {
  const char* name;
  std::vector<Stroke> before;  // puts the view somewhere first
  std::vector<Stroke> habit;   // the pager key(s)
  std::vector<Stroke> same;    // the described key(s) they stand in for
};

class PagerKeys : public ::testing::TestWithParam<HabitCase> {};

struct Outcome {
  std::vector<uint8_t> vram;
  uint64_t top_line;
  std::string search_text;
};

Outcome RunWith(const std::vector<Stroke>& before, const std::vector<Stroke>& keys) {
  ReaderHarness h(NumberedLines(100));
  Press(h.backend, before);
  Press(h.backend, keys);
  EXPECT_EQ(h.Run(), -1);
  return {std::vector<uint8_t>(h.pc->vram.begin(), h.pc->vram.end()), h.reader->viewer.view.TopLine,
          h.reader->search.SearchText.str()};
}

TEST_P(PagerKeys, ActLikeTheDescribedKey) {
  const HabitCase& tc = GetParam();
  const Outcome habit = RunWith(tc.before, tc.habit);
  const Outcome same = RunWith(tc.before, tc.same);
  const Outcome still = RunWith(tc.before, {});
  EXPECT_EQ(habit.top_line, same.top_line);
  EXPECT_EQ(habit.search_text, same.search_text);
  EXPECT_TRUE(habit.vram == same.vram) << "the screens differ";
  // The case moves something, so it cannot pass by doing nothing.
  EXPECT_TRUE(same.vram != still.vram) << "the reference key changed nothing";
}

constexpr Stroke Ord(uint8_t c) { return {false, c}; }
constexpr Stroke Ext(uint8_t c) { return {true, c}; }

const std::vector<Stroke> kTwoPages = {Ext(key::kPgDn), Ext(key::kPgDn)};
const std::vector<Stroke> kFound = {Ord('f'), Ord('L'), Ord('i'), Ord('n'), Ord('e'), Ord(' '),
                                    Ord('2'), Ord(key::kEnter), Ord(key::kEnter)};

INSTANTIATE_TEST_SUITE_P(
    Habits, PagerKeys,
    ::testing::Values(
        HabitCase{"JIsDown", {}, {Ord('j')}, {Ext(key::kDown)}},
        HabitCase{"CapitalJIsDown", {}, {Ord('J')}, {Ext(key::kDown)}},
        HabitCase{"EnterIsDown", {}, {Ord(key::kEnter)}, {Ext(key::kDown)}},
        HabitCase{"KIsUp", kTwoPages, {Ord('k')}, {Ext(key::kUp)}},
        HabitCase{"CapitalKIsUp", kTwoPages, {Ord('K')}, {Ext(key::kUp)}},
        HabitCase{"BIsPgUp", kTwoPages, {Ord('b')}, {Ext(key::kPgUp)}},
        HabitCase{"BNearTheTopIsPgUp", {Ext(key::kDown)}, {Ord('B')}, {Ext(key::kPgUp)}},
        HabitCase{"LessThanIsHome", kTwoPages, {Ord('<')}, {Ext(key::kHome)}},
        HabitCase{"GreaterThanIsEnd", {}, {Ord('>')}, {Ext(key::kEnd)}},
        HabitCase{"SlashIsF", {}, {Ord('/')}, {Ord('f')}},
        HabitCase{"SlashFindsLikeF", {},
                  {Ord('/'), Ord('9'), Ord('9'), Ord(key::kEnter), Ord(key::kEnter)},
                  {Ord('f'), Ord('9'), Ord('9'), Ord(key::kEnter), Ord(key::kEnter)}},
        HabitCase{"NIsR", kFound, {Ord('n')}, {Ord('r')}},
        HabitCase{"CapitalNIsR", kFound, {Ord('N'), Ord('N')}, {Ord('R'), Ord('R')}}),
    [](const ::testing::TestParamInfo<HabitCase>& tc) { return tc.param.name; });

TEST(PagerKeys, NWithoutASearchDoesNothing) {
  const Outcome habit = RunWith({}, {Ord('n')});
  const Outcome still = RunWith({}, {});
  EXPECT_TRUE(habit.vram == still.vram);
}

TEST(PagerKeys, SpaceStaysOneLineForward) {
  ReaderHarness h(NumberedLines(100));
  h.backend.Key(' ').Key(' ');
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 2);
  EXPECT_EQ(h.Row(2, 1, 7), "Line 3 ");
}

TEST(PagerKeys, ExtendedCodesOfTheSameNumbersStayWhatTheyWere) {
  // Alt+J, Alt+N and Alt+H are extended keys: none moves, finds or opens.
  constexpr uint8_t kAltJ = 36, kAltN = 49, kAltH = 35;  // scan codes of the letters' keys
  const Outcome alt = RunWith({}, {Ext(kAltJ), Ext(kAltN), Ext(kAltH)});
  const Outcome still = RunWith({}, {});
  EXPECT_TRUE(alt.vram == still.vram);
}

// The key summary: its frame and lines, what it leaves out, and the screen
// put back whatever key closes it.
bind::ImageDescription WithSections(uint8_t permission) {
  bind::ImageDescription d = NumberedLines(60);
  d.output_permission = permission;
  d.menu_titles = {"One", "Two"};
  d.sections = {1, 30};
  return d;
}

TEST(KeySummary, FramedOverThePaneWithEveryKey) {
  ReaderHarness h(NumberedLines(60));
  h.backend.Key('h');
  EXPECT_EQ(h.Run(), -1);
  // Frame from (12, 3) to (69, 23), the title in its top edge.
  EXPECT_EQ(h.Char(12, 3), 0xda);
  EXPECT_EQ(h.Char(69, 3), 0xbf);
  EXPECT_EQ(h.Char(12, 23), 0xc0);
  EXPECT_EQ(h.Char(69, 23), 0xd9);
  EXPECT_EQ(h.Row(3, 38, 43), " Keys ");
  EXPECT_EQ(h.Row(23, 25, 55), "\xC4 Any key closes this summary \xC4");
  EXPECT_EQ(h.Row(5, 15, 51), "Up, k                  one line back ");
  EXPECT_EQ(h.Row(6, 15, 53), "Down, Space, j, Enter  one line forward");
  // No section menu here: seventeen lines, Q the last on row 21.
  EXPECT_EQ(h.Row(21, 15, 41), "Q                      quit");
  EXPECT_EQ(h.Row(22, 13, 68), std::string(56, ' '));
  // Keys in yellow on blue, the rest white on blue, the pane outside untouched.
  EXPECT_EQ(h.Attr(15, 5), 0x1E);
  EXPECT_EQ(h.Attr(38, 5), 0x1F);
  EXPECT_EQ(h.Attr(11, 10), 0x1F);
  EXPECT_EQ(h.Attr(70, 10), 0x1F);
  EXPECT_EQ(h.Row(10, 1, 10), "Line 9    ");
  EXPECT_EQ(h.Row(2, 1, 7), "Line 1 ");
  EXPECT_EQ(h.Row(24, 1, 8), "Line 23 ");
}

TEST(KeySummary, ListsOnlyTheCommandsOffered) {
  auto lines = [](ReaderHarness& h) {
    std::string all;
    for (int row = 5; row <= 22; ++row) all += h.Row(row, 15, 16) + "|";
    return all;
  };
  ReaderHarness none(NumberedLines(60));
  bind::ImageDescription d0 = NumberedLines(60);
  d0.output_permission = 0;
  ReaderHarness bare(d0, {.adapter = platform::Adapter::kMonochrome, .video_mode = 7});
  ReaderHarness full(WithSections(3));
  bare.backend.Key('?');
  full.backend.Key(key::kEsc, true).Key('?');  // Esc leaves the section menu
  ASSERT_EQ(bare.Run(), -1);
  ASSERT_EQ(full.Run(), -1);
  const std::string bare_lines = lines(bare);
  const std::string full_lines = lines(full);
  EXPECT_EQ(full_lines.find("M |"), 10u * 3);   // after the ten movement lines
  EXPECT_NE(full_lines.find("P |"), std::string::npos);
  EXPECT_NE(full_lines.find("T |"), std::string::npos);
  EXPECT_NE(full_lines.find("Al|"), std::string::npos);
  EXPECT_EQ(bare_lines.find("M |"), std::string::npos);
  EXPECT_EQ(bare_lines.find("P |"), std::string::npos);
  EXPECT_EQ(bare_lines.find("T |"), std::string::npos);
  EXPECT_EQ(bare_lines.find("Al|"), std::string::npos);  // no colours to cycle
  // Monochrome: light grey on black, keys bright.
  EXPECT_EQ(bare.Attr(38, 5), 0x07);
  EXPECT_EQ(bare.Attr(15, 5), 0x0F);
}

TEST(KeySummary, AnyKeyPutsTheScreenBackAndDoesNothingElse) {
  for (const Stroke closer : {Ord('q'), Ord(key::kEsc), Ext(key::kF1), Ext(key::kDown), Ord('h')}) {
    ReaderHarness h(NumberedLines(60));
    h.backend.Extended(key::kPgDn);
    ASSERT_EQ(h.Run(), -1);
    const auto before = h.pc->vram;
    const uint8_t col = h.pc->cursor_col, row = h.pc->cursor_row;
    const uint8_t start = h.pc->cursor_start, end = h.pc->cursor_end;
    Press(h.backend, {closer});
    ASSERT_FALSE(h.Continue([&] { viewer::KeySummary(h.reader->viewer); }));
    EXPECT_TRUE(h.pc->vram == before) << int(closer.code);
    EXPECT_EQ(h.pc->cursor_col, col);
    EXPECT_EQ(h.pc->cursor_row, row);
    EXPECT_EQ(h.pc->cursor_start, start);
    EXPECT_EQ(h.pc->cursor_end, end);
    EXPECT_EQ(h.reader->viewer.view.TopLine, 22);
    EXPECT_EQ(h.reader->viewer.services.popup_count, 0);
  }
}

TEST(KeySummary, CentredOnATallPane) {
  ReaderHarness h(NumberedLines(100), {.rows = 50});
  h.backend.Key('h');
  EXPECT_EQ(h.Run(), -1);
  // A pane of 48 rows: the 21 rows start at 2 + 13 = 15.
  EXPECT_EQ(h.Char(12, 15), 0xda);
  EXPECT_EQ(h.Char(12, 35), 0xc0);
}

}  // namespace
}  // namespace quire::testing
