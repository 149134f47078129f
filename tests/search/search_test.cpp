// Whole-reader tests of F and R: matching, where a hit is placed, the
// progress figure, Esc during a scan, the repeated search and its range, the
// failure messages and the scope question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "search/recording_run.h"
#include "search/search.h"

namespace quire::testing {
namespace {

using platform::key::kEnter;
using platform::key::kEsc;

bind::ImageDescription Lines(std::vector<std::string> lines) {
  bind::ImageDescription d;
  d.title = "Search fixture";
  d.lines = std::move(lines);
  return d;
}

// The figures the scan showed, as the four cells between the parentheses,
// in the order the keyboard polls saw them.
std::vector<std::string> Figures(const RecordingBackend& b) {
  std::vector<std::string> out;
  for (const std::string& row : b.polled) {
    // The prefix is 12 characters long, so the figure starts at index 12 of the row. Polls made
    // while the bottom row shows something else are skipped.
    if (row.rfind(" Searching (", 0) == 0) out.push_back(row.substr(12, 4));
  }
  return out;
}

// Runs f on the reader left by a run that stopped at the command loop: a
// repeated search for `text`, for texts the input field does not take.
void RepeatFor(RecordingRun& run, const std::string& text) {
  reader::Session& r = *run.reader;
  run.Continue([&] {
    r.search.SearchText = PString(text);
    r.search.SearchKey = console::UpperText(text);
    r.search.range = {1, r.viewer.view.TotalLines};
    // With this flag set RunSearch asks for neither text nor scope and works from the text, key
    // and range stored above.
    r.search.RepeatSearch = true;
    search::RunSearch(r.viewer, r.search);
    r.search.RepeatSearch = false;
  });
}

struct MatchCase {
  const char* name;
  std::vector<std::string> lines;
  std::string typed;
  uint16_t found;  // 0: no hit
};

TEST(FindText, MatchesLettersAToZWithoutCaseAndAcrossStyleCodes) {
  const std::vector<MatchCase> cases = {
      {"small letters find capitals", {"nothing here", "Say HELLO there"}, "hello", 2},
      {"capitals find a mix", {"x", "hElLo"}, "HELLO", 2},
      {"a bold code inside the word", {"plain word?", "a wo\x06rd\x05 b"}, "word b", 2},
      {"the leftmost line wins", {"abc", "ABC"}, "b", 1},
      {"no such text", {"abc", "def"}, "zzz", 0},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run(Lines(c.lines));
    TypeFind(run.backend, c.typed);
    // A run gives -1 when the key script runs out, so the program had not ended by itself and its
    // state can still be examined.
    EXPECT_EQ(run.Run(), -1);
    EXPECT_EQ(run.reader->search.LastFoundLine, c.found);
    // The failure message is followed by one timed pause and a hit by none, so the number of
    // pauses confirms the outcome independently of LastFoundLine.
    EXPECT_EQ(run.backend.paused.size(), c.found == 0 ? 1u : 0u);
  }
}

TEST(FindText, LettersOutsideAToZMatchOnlyThemselves) {
  // E acute and its capital are 82h and 90h in code page 437.
  RecordingRun run(Lines({"\x90T\x90 capital", "\x82t\x82 small"}));
  // No keys are scripted. The run only brings the reader to its command loop, so that RepeatFor
  // has a started session to work on.
  EXPECT_EQ(run.Run(), -1);
  RepeatFor(run, "\x82t\x82");
  EXPECT_EQ(run.reader->search.LastFoundLine, 2);

  RecordingRun ascii(Lines({"\x90T\x90 capital", "\x82t\x82 small"}));
  EXPECT_EQ(ascii.Run(), -1);
  RepeatFor(ascii, "ete");
  EXPECT_EQ(ascii.reader->search.LastFoundLine, 0);
}

TEST(FindText, EmptyTextFindsNothingAndLeavesRepeatUnoffered) {
  RecordingRun run(bind::ImageDescription(NumberedLines(30)));
  run.backend.Type("f").Key(kEnter).Key(kEnter).Type("r");
  EXPECT_EQ(run.Run(), -1);
  // The r at the end of the script adds no second pause, so the single message is the one of the
  // find itself.
  ASSERT_EQ(run.backend.paused.size(), 1u);
  EXPECT_NE(run.backend.paused[0].find("- Global search unsuccessful -"), std::string::npos);
  EXPECT_EQ(run.reader->search.LastFoundLine, 0);
}

struct PlaceCase {
  std::string typed;
  uint16_t line, top;
  int row;
};

TEST(FindHit, StandsOnRowTwelveOrItsOwnRowAndIsMarked) {
  const std::vector<PlaceCase> cases = {
      {"Line 5", 5, 0, 6},
      {"Line 11", 11, 0, 12},
      {"Line 500", 500, 489, 12},
      {"Line 1000", 1000, 989, 12},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.typed);
    RecordingRun run(bind::ImageDescription(NumberedLines(1000)));
    TypeFind(run.backend, c.typed);
    EXPECT_EQ(run.Run(), -1);
    const viewer::ViewState& v = run.reader->viewer.view;
    EXPECT_EQ(run.reader->search.LastFoundLine, c.line);
    EXPECT_EQ(v.TopLine, c.top);
    // TopLine counts the lines above the pane, so the first line shown is one more. A hit sets
    // CurrentLine to that first line and not to the line of the hit.
    EXPECT_EQ(v.CurrentLine, c.top + 1);
    const int n = static_cast<int>(c.typed.size());
    EXPECT_EQ(run.Row(c.row, 1, n + 1), c.typed + " ");
    EXPECT_EQ(run.Letters(c.row, 1, n + 2), std::string(n, 'M') + "..");
    // Nothing else on the pane is marked.
    EXPECT_EQ(run.Letters(c.row - 1, 1, 12), "............");
    EXPECT_EQ(run.Row(run.pc->rows, 1, 4), " L: ");
  }
}

TEST(FindHit, OnTheLastLineLeavesTheRowsBelowBlank) {
  RecordingRun run(bind::ImageDescription(NumberedLines(1000)));
  TypeFind(run.backend, "Line 1000");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.Row(11), "Line 999" + std::string(72, ' '));
  for (int row = 13; row <= 24; ++row) EXPECT_EQ(run.Row(row), std::string(80, ' ')) << row;
}

TEST(FindHit, MarksBehindTheMargin) {
  bind::ImageDescription d = NumberedLines(20);
  d.left_margin = 5;
  RecordingRun run(d);
  TypeFind(run.backend, "ne 7");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.Row(8, 1, 12), "     Line 7 ");
  EXPECT_EQ(run.Letters(8, 1, 12), ".......MMMM.");
}

TEST(ScanProgress, FigureOnEveryEightiethLineNumber) {
  RecordingRun run(bind::ImageDescription(NumberedLines(1000)));
  TypeFind(run.backend, "zzz");
  EXPECT_EQ(run.Run(), -1);
  // Each poll sees the figure of the poll before it: four blanks until
  // line 80, then 8 for line 80, 16 for line 160, ... 88 for line 880.
  const std::vector<std::string> want = {"    ", "  8%", " 16%", " 24%", " 32%", " 40%",
                                         " 48%", " 56%", " 64%", " 72%", " 80%", " 88%"};
  EXPECT_EQ(Figures(run.backend), want);
}

// The polls go by the line number, not by the number of lines scanned, and 1..79 holds no multiple
// of 80.
TEST(ScanProgress, RangeWithoutAnEightiethLineIsNeverPolled) {
  RecordingRun run(bind::ImageDescription(NumberedLines(79)));
  TypeFind(run.backend, "zzz");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_TRUE(Figures(run.backend).empty());
}

TEST(ScanProgress, ShareOfTheRangeBeforeTheLine) {
  struct Case {
    unsigned line;
    search::SearchRange range;
    unsigned percent;
  };
  const std::vector<Case> cases = {
      {80, {1, 1000}, 8},     // 7.9
      {960, {1, 1000}, 96},   // 95.9
      {2, {1, 200}, 1},       // 0.5 rounds up
      {160, {100, 300}, 30},  // (160 - 100) * 100 / 201 = 29.85
      {80, {100, 300}, 0},    // a repeated search below its range
      {80, {81, 80}, 0},      // no divisor below 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search::ProgressPercent(c.line, c.range), c.percent) << c.line;
  }
}

TEST(ScanEsc, CancelsAtTheNextEightiethLine) {
  RecordingRun run(bind::ImageDescription(NumberedLines(1000)));
  TypeFind(run.backend, "Line 5");          // a hit, marked on row 6
  TypeFind(run.backend, "zzz");
  run.backend.Key(kEsc, /*ahead=*/true);    // already waiting when the scan starts
  EXPECT_EQ(run.Run(), -1);
  const reader::Session& r = *run.reader;
  EXPECT_TRUE(run.backend.paused.empty());  // no failure message
  // The cancelled scan stores no result, so the hit of the first find stays, while the text below
  // is already the new one. The text is therefore taken over before the scan starts.
  EXPECT_EQ(r.search.LastFoundLine, 5);
  EXPECT_EQ(r.search.SearchText, std::string_view("zzz"));
  EXPECT_EQ(r.viewer.view.TopLine, 0);
  EXPECT_EQ(run.Letters(6, 1, 8), "........");  // the old marking is gone
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
}

TEST(ScanEsc, IsNotNoticedBeforeLineEightyOrWithoutOne) {
  struct Case {
    const char* name;
    int lines;
    std::string typed;
    uint16_t found;
    size_t pauses;
  };
  const std::vector<Case> cases = {
      {"a hit before line 80", 1000, "Line 50", 50, 0},
      {"a range of 79 lines", 79, "zzz", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run(bind::ImageDescription(NumberedLines(c.lines)));
    TypeFind(run.backend, c.typed);
    run.backend.Key(kEsc, /*ahead=*/true);
    // The script runs out at the quit question, so the run gives -1 and the question is still on
    // the bottom row.
    EXPECT_EQ(run.Run(), -1);
    EXPECT_EQ(run.reader->search.LastFoundLine, c.found);
    EXPECT_EQ(run.backend.paused.size(), c.pauses);
    // The Esc was left for the command loop, which asks whether to quit.
    EXPECT_EQ(run.Row(25, 1, 17), "  Quit? (Y/N) Y  ");
  }
}

TEST(ScanEsc, OtherKeysWaitingAreDropped) {
  RecordingRun run(bind::ImageDescription(NumberedLines(1000)));
  TypeFind(run.backend, "zzz");
  run.backend.Key('q', /*ahead=*/true);  // would end the program in the command loop
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.backend.paused.size(), 1u);
}

TEST(Repeat, GoesOnFromTheLineAfterTheHit) {
  RecordingRun run(Lines({"x", "a needle", "y", "z", "needle again", "w"}));
  TypeFind(run.backend, "needle");
  run.backend.Type("r");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->search.LastFoundLine, 5);
  EXPECT_EQ(run.Letters(6, 1, 8), "MMMMMM..");
  EXPECT_EQ(run.Letters(3, 1, 9), ".........");  // the first hit's marking is redrawn away
}

TEST(Repeat, AfterAHitOnTheRangesLastLineFailsAtOnce) {
  RecordingRun run(bind::ImageDescription(NumberedLines(1000)));
  TypeFind(run.backend, "Line 1000");
  run.backend.Type("r");
  EXPECT_EQ(run.Run(), -1);
  ASSERT_EQ(run.backend.paused.size(), 1u);
  EXPECT_NE(run.backend.paused[0].find("- Repeat (global) search unsuccessful -"),
            std::string::npos);
  EXPECT_EQ(Figures(run.backend).size(), 12u);  // the polls of the F only
  EXPECT_EQ(run.reader->search.LastFoundLine, 1000);
  EXPECT_EQ(run.reader->viewer.view.TopLine, 989);
}

TEST(Repeat, WithoutAnEarlierHitScansFromLineOne) {
  std::vector<std::string> lines(60, "filler");
  lines[2] = "the needle";
  bind::ImageDescription d = Lines(lines);
  d.sections = {1, 31};
  RecordingRun run(d);
  // End shows the last 23 lines, 38..60, which puts the current line in the section that does not
  // hold the needle.
  run.backend.Extended(platform::key::kEnd);  // CurrentLine 38, in section 2
  TypeFind(run.backend, "needle", 'l');       // local: lines 31..60, no hit
  run.backend.Type("r");
  EXPECT_EQ(run.Run(), -1);
  const reader::Session& r = *run.reader;
  ASSERT_EQ(run.backend.paused.size(), 1u);
  EXPECT_NE(run.backend.paused[0].find("- Local search unsuccessful -"), std::string::npos);
  EXPECT_EQ(r.search.LastFoundLine, 3);
  EXPECT_EQ(r.viewer.view.TopLine, 0);
  EXPECT_EQ(run.Letters(4, 1, 11), "....MMMMMM.");
  EXPECT_EQ(r.search.range.RangeFirst, 31);
  EXPECT_EQ(r.search.range.RangeLast, 60);
}

TEST(Repeat, KeepsItsOwnRangeAfterAnOutputCommand) {
  bind::ImageDescription d = NumberedLines(200);
  d.sections = {1, 100};
  RecordingRun run(d);
  TypeFind(run.backend, "Line 19");  // global: a hit on line 19
  // T, the screen range (lines 9..31), then Esc at the file name.
  run.backend.Type("t").Type("c").Key(kEsc);
  run.backend.Type("r");             // line 190, past the output's range
  EXPECT_EQ(run.Run(), -1);
  const reader::Session& r = *run.reader;
  EXPECT_EQ(r.output.range.RangeFirst, 9);
  EXPECT_EQ(r.output.range.RangeLast, 31);
  EXPECT_EQ(r.search.range.RangeLast, 200);
  EXPECT_EQ(r.search.LastFoundLine, 190);
  EXPECT_TRUE(run.backend.paused.empty());
}

// The column counts from 1 and is (80 - length) / 2 + 1, rounded down. The global message has 30
// characters and starts at 26; the repeated global one has 39, so 41 / 2 gives 20 and it starts at
// 21.
struct FailureCase {
  bool repeat;
  bool global;
  std::string message;
  int column;
};

TEST(SearchFailure, FourMessagesCentredInYellowOnBlack) {
  const std::vector<FailureCase> cases = {
      {false, true, "- Global search unsuccessful -", 26},
      {false, false, "- Local search unsuccessful -", 26},
      {true, true, "- Repeat (global) search unsuccessful -", 21},
      {true, false, "- Repeat (local) search unsuccessful -", 22},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingRun run(Lines({"needle", "x", "y"}));
    const uint8_t scope = c.global ? 'g' : 'l';
    if (c.repeat) {
      TypeFind(run.backend, "needle", scope);
      run.backend.Type("r");
    } else {
      TypeFind(run.backend, "zzz", scope);
    }
    EXPECT_EQ(run.Run(), -1);
    ASSERT_EQ(run.backend.paused.size(), 1u);
    EXPECT_EQ(run.backend.pauses, std::vector<int>{1500});
    const int n = static_cast<int>(c.message.size());
    const std::string want = std::string(c.column - 1, ' ') + c.message +
                             std::string(80 - (c.column - 1) - n, ' ');
    EXPECT_EQ(run.backend.paused[0], want);
    // Each column takes two hex digits, so column c starts at index (c - 1) * 2. The checks take
    // the first and last cell of the message and the cell right after it, to show that the colour
    // covers exactly the message.
    const std::string& attrs = run.backend.paused_attrs[0];
    EXPECT_EQ(attrs.substr(0, 2), "07");                       // the blanked row
    EXPECT_EQ(attrs.substr((c.column - 1) * 2, 2), "0E");      // the message
    EXPECT_EQ(attrs.substr((c.column - 2 + n) * 2, 2), "0E");
    EXPECT_EQ(attrs.substr((c.column - 1 + n) * 2, 2), "07");
    // The bars are back afterwards.
    EXPECT_EQ(run.Row(25, 1, 4), " L: ");
  }
}

TEST(LocalSearch, ScansTheSectionThatHoldsTheCurrentLine) {
  struct Case {
    const char* name;
    // Each page down moves the current line by 22, so two give 45 and four give 89.
    int page_downs;  // CurrentLine 1, 45 or 89
    uint16_t first, last, found;
  };
  const std::vector<Case> cases = {
      {"first section", 0, 1, 39, 30},
      {"middle section", 2, 40, 79, 0},
      {"last section", 4, 80, 120, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines(120, "filler");
    lines[29] = "needle one";
    lines[99] = "needle two";
    bind::ImageDescription d = Lines(lines);
    d.sections = {1, 40, 80};
    RecordingRun run(d);
    for (int i = 0; i < c.page_downs; ++i) run.backend.Extended(platform::key::kPgDn);
    TypeFind(run.backend, "needle", 'l');
    EXPECT_EQ(run.Run(), -1);
    const reader::Session& r = *run.reader;
    EXPECT_FALSE(r.search.GlobalSearch);
    EXPECT_EQ(r.search.range.RangeFirst, c.first);
    EXPECT_EQ(r.search.range.RangeLast, c.last);
    EXPECT_EQ(r.output.range.RangeFirst, c.first);  // a find also sets the shared range
    EXPECT_EQ(r.output.range.RangeLast, c.last);
    EXPECT_EQ(r.search.LastFoundLine, c.found);
    EXPECT_EQ(run.backend.paused.size(), c.found == 0 ? 1u : 0u);
  }
}

// The question shows the choice in force before the answer. The second find therefore still shows
// G although it is answered with l, and only the third shows L, which makes two G rows and one L
// row.
TEST(ScopeQuestion, ShowsTheCurrentChoiceAndEnterKeepsIt) {
  RecordingRun run(Lines({"needle", "x"}));
  TypeFind(run.backend, "needle", kEnter);  // default: global
  TypeFind(run.backend, "needle", 'l');
  TypeFind(run.backend, "needle", kEnter);  // keeps local
  EXPECT_EQ(run.Run(), -1);
  const std::vector<std::string>& w = run.backend.waited;
  const std::string g = " <G>lobal or <L>ocal search? G ";
  const std::string l = " <G>lobal or <L>ocal search? L ";
  int globals = 0, locals = 0;
  // The recorder keeps a row for every key wait, including those at other prompts, so only rows
  // that begin with the question are counted.
  for (const std::string& row : w) {
    globals += row.rfind(g, 0) == 0;
    locals += row.rfind(l, 0) == 0;
  }
  EXPECT_EQ(globals, 2);
  EXPECT_EQ(locals, 1);
  EXPECT_FALSE(run.reader->search.GlobalSearch);
}

TEST(ScopeQuestion, IgnoresOtherKeysAndExtendedOnes) {
  RecordingRun run(Lines({"needle", "x"}));
  run.backend.Type("f").Type("needle").Key(kEnter);
  // Ctrl+F10 (103) upper-cases to "G" but is an extended key: no answer.
  run.backend.Type("x").Extended(platform::key::kF1).Extended(103).Type("l");
  EXPECT_EQ(run.Run(), -1);
  // The default is global, so false shows that the final l was the answer taken. Had Ctrl+F10
  // counted as G, the question would have closed with global.
  EXPECT_FALSE(run.reader->search.GlobalSearch);
  EXPECT_EQ(run.reader->search.LastFoundLine, 1);
}

TEST(SearchEsc, AtTheTextPromptChangesNothing) {
  RecordingRun run(Lines({"needle", "x"}));
  TypeFind(run.backend, "needle");
  run.backend.Type("f").Type("other").Key(kEsc);
  EXPECT_EQ(run.Run(), -1);
  reader::Session& r = *run.reader;
  EXPECT_EQ(r.search.SearchText, std::string_view("needle"));
  EXPECT_EQ(r.search.SearchKey, std::string_view("NEEDLE"));
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");

  // The search reports the Esc to its caller, and no range.
  run.backend.Type("other").Key(kEsc);
  search::SearchOutcome outcome;
  // An empty result means that RunSearch returned by itself. If it had asked for more keys than
  // were added, Continue would have given -1.
  ASSERT_FALSE(run.Continue([&] { outcome = search::RunSearch(r.viewer, r.search); }));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.range_set);
  EXPECT_EQ(r.search.SearchText, std::string_view("needle"));
}

// The order is text and key, then range, then the question, then the scan. Esc at the question
// therefore leaves the new text and a range behind but no result. The range follows the choice in
// force, here global, so it is 1..50 in spite of the sections.
TEST(SearchEsc, AtTheScopeQuestionKeepsTheTextAndSetsTheRange) {
  bind::ImageDescription d = NumberedLines(50);
  d.sections = {1, 20};
  RecordingRun run(d);
  run.backend.Type("f").Type("Line 3").Key(kEnter).Key(kEsc);
  EXPECT_EQ(run.Run(), -1);
  reader::Session& r = *run.reader;
  EXPECT_EQ(r.search.SearchText, std::string_view("Line 3"));
  EXPECT_EQ(r.search.SearchKey, std::string_view("LINE 3"));
  EXPECT_TRUE(r.search.GlobalSearch);
  EXPECT_EQ(r.output.range.RangeFirst, 1);
  EXPECT_EQ(r.output.range.RangeLast, 50);
  EXPECT_EQ(r.search.LastFoundLine, 0);  // no scan
  EXPECT_TRUE(run.backend.paused.empty());
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");

  // The search reports the Esc to its caller, with the range it set.
  run.backend.Type("Line 4").Key(kEnter).Key(kEsc);
  search::SearchOutcome outcome;
  ASSERT_FALSE(run.Continue([&] { outcome = search::RunSearch(r.viewer, r.search); }));
  EXPECT_TRUE(outcome.cancelled);
  // RunSearch is not handed the output state, so the outcome carries the range back to the caller.
  // At the text prompt range_set stays false because no range has been worked out yet.
  EXPECT_TRUE(outcome.range_set);
  EXPECT_EQ(outcome.range.RangeFirst, 1);
  EXPECT_EQ(outcome.range.RangeLast, 50);
  EXPECT_EQ(r.search.LastFoundLine, 0);
}

}  // namespace
}  // namespace quire::testing
