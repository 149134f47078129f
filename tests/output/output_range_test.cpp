// Whole-reader tests of the output range question, asked here through T
// (Esc at the file name then ends the command with the range chosen).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "output/output_range.h"
#include "search/recording_run.h"

namespace quire::testing {
namespace {

using platform::key::kEnter;
using platform::key::kEsc;

struct RangeCase {
  const char* name;
  int lines;
  // The first line of each section, counted from 1. A section ends on the line before the next
  // start, or on the last line: {1, 50} in 100 lines gives 1 to 49 and 50 to 100.
  std::vector<uint16_t> sections;
  int rows;
  int page_downs;
  std::vector<uint8_t> answer;  // ordinary keys; 0 stands for F1
  // Both ends belong to the range.
  uint16_t first, last;
};

TEST(OutputRange, TheThreeRangesAndTheirKeys) {
  const std::vector<RangeCase> cases = {
      {"whole", 100, {1, 50}, 25, 3, {'w'}, 1, 100},
      {"section", 100, {1, 50}, 25, 3, {'S'}, 50, 100},
      {"Enter is the section", 100, {1, 50}, 25, 3, {kEnter}, 50, 100},
      {"the first section", 100, {1, 50}, 25, 0, {'s'}, 1, 49},
      {"section without sections", 100, {}, 25, 3, {'s'}, 1, 100},
      {"Enter without sections", 100, {}, 25, 3, {kEnter}, 1, 100},
      {"screen at the top", 100, {}, 25, 0, {'c'}, 1, 23},
      {"screen one page down", 100, {}, 25, 1, {'C'}, 23, 45},
      {"screen on 43 rows", 100, {}, 43, 0, {'c'}, 1, 41},
      {"screen on 50 rows", 100, {}, 50, 0, {'c'}, 1, 48},
      {"screen below the end", 10, {}, 25, 0, {'c'}, 1, 10},
      {"other keys ignored", 100, {1, 50}, 25, 0, {'x', 0, '1', 'w'}, 1, 100},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    bind::ImageDescription d = NumberedLines(c.lines);
    d.sections = c.sections;
    platform::MachineConfig config;
    config.rows = c.rows;
    RecordingRun run(d, config);
    // All keys are queued before the run starts, so their order here is the order in which the
    // reader gets them.
    for (int i = 0; i < c.page_downs; ++i) run.backend.Extended(platform::key::kPgDn);
    run.backend.Type("t");
    // Keys that are no answer leave the question waiting: in the last case "x", F1 and "1" pass
    // before "w" decides.
    for (uint8_t k : c.answer) {
      if (k == 0) {
        run.backend.Extended(platform::key::kF1);
      } else {
        run.backend.Key(k);
      }
    }
    run.backend.Key(kEsc);  // at the file name
    EXPECT_EQ(run.Run(), -1);
    EXPECT_EQ(run.reader->output.range.RangeFirst, c.first);
    EXPECT_EQ(run.reader->output.range.RangeLast, c.last);
  }
}

// No answer is queued after "t", so the run ends with the question still on the screen.
TEST(OutputRange, QuestionWaitsOnItsDefaultLetter) {
  RecordingRun run(bind::ImageDescription(NumberedLines(30)));
  run.backend.Type("t");
  EXPECT_EQ(run.Run(), -1);
  const std::string q = " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";
  // The columns checked below depend on this length: the default "S" is in column 66 and one blank
  // follows it in column 67.
  ASSERT_EQ(q.size(), 67u);
  EXPECT_EQ(run.Row(25, 1, 67), q);
  // Attr takes the column first, while Row takes the row first.
  EXPECT_EQ(run.Attr(1, 25), run.reader->viewer.palette.PromptAttr);
  EXPECT_EQ(console::CursorColumn(run.reader->viewer.services), 66);
  EXPECT_EQ(console::CursorRow(run.reader->viewer.services), 25);
}

TEST(OutputRange, EscKeepsTheEarlierChoice) {
  RecordingRun run(bind::ImageDescription(NumberedLines(100)));
  run.backend.Type("t").Type("c").Key(kEsc);  // lines 1..23, then Esc at the name
  // Without sections both other answers would give 1 to 100, so a range still at 1 to 23 shows
  // that Esc did not take the default.
  run.backend.Type("t").Key(kEsc);            // Esc at the range question
  EXPECT_EQ(run.Run(), -1);
  reader::Session& r = *run.reader;
  EXPECT_EQ(r.output.range.RangeFirst, 1);
  EXPECT_EQ(r.output.range.RangeLast, 23);
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");  // nothing more was asked
  // The prompt's colour must not stay behind for later text.
  EXPECT_EQ(run.pc->console.text_attr, r.viewer.palette.TextAttr);

  // The question reports Esc to its caller and keeps the range.
  run.backend.Key(kEsc);
  // Starts as true so that the false below can only come from the question itself.
  bool chosen = true;
  ASSERT_FALSE(run.Continue([&] { chosen = output::SelectOutputRange(r.viewer, r.output.range); }));
  EXPECT_FALSE(chosen);
  EXPECT_EQ(r.output.range.RangeFirst, 1);
  EXPECT_EQ(r.output.range.RangeLast, 23);
}

}  // namespace
}  // namespace quire::testing
