// Whole-reader tests of the marking of a hit: exactly the cells that show a
// matched character take the match colour, wherever the pane draws them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "search/recording_run.h"
#include "search/search.h"

namespace quire::testing {
namespace {

struct MarkCase {
  const char* name;
  std::string line;         // stored bytes of line 1; line 2 is plain
  std::string text;         // the search text
  uint8_t margin = 0;
  int tabs = 0;             // Tab presses (8 columns each) before the search
  int rights = 0;           // Right presses (1 column each)
  int from = 1, to = 10;    // the columns shown
  std::string row;          // row 2, columns from..to
  std::string letters;      // their attributes: '.' text, 'M' match, 'h' highlight
};

void RunCase(const MarkCase& c) {
  SCOPED_TRACE(c.name);
  bind::ImageDescription d;
  d.title = "Marking";
  d.left_margin = c.margin;
  d.compression_flag = 1;
  d.fragments[0] = "abc";  // code 127
  d.lines = {c.line, "second line"};
  RecordingRun run(d);
  for (int i = 0; i < c.tabs; ++i) run.backend.Key(9);
  for (int i = 0; i < c.rights; ++i) run.backend.Extended(platform::key::kRight);
  EXPECT_EQ(run.Run(), -1);
  // The hidden mark cannot be typed: the search runs as an R for the text.
  reader::Session& r = *run.reader;
  run.Continue([&] {
    r.search.SearchText = PString(c.text);
    r.search.SearchKey = console::UpperText(c.text);
    r.search.range = {1, r.viewer.view.TotalLines};
    r.search.RepeatSearch = true;
    search::RunSearch(r.viewer, r.search);
  });
  ASSERT_EQ(r.search.LastFoundLine, 1);
  EXPECT_EQ(run.Row(2, c.from, c.to), c.row);
  EXPECT_EQ(run.Letters(2, c.from, c.to), c.letters);
  // Nothing spills onto the next row.
  EXPECT_EQ(run.Letters(3, 1, 6), "......");
}

TEST(MatchMarking, ColoursExactlyTheDrawnMatchedCharacters) {
  const std::string x72(72, 'x'), x76(76, 'x'), x78(78, 'x');
  const std::vector<MarkCase> cases = {
      {"plain", "say word here", "word", 0, 0, 0, 1, 10, "say word h", "....MMMM.."},
      {"behind the margin", "word", "word", 5, 0, 0, 1, 10, "     word ",
       ".....MMMM."},
      {"scrolled sideways", "abcdefghij word", "word", 0, 1, 0, 1, 8, "ij word ",
       "...MMMM."},
      {"partly scrolled off", "abcdefghij word", "word", 0, 1, 4, 1, 5, "ord  ", "MMM.."},
      {"wholly scrolled off", "word here", "word", 0, 1, 0, 1, 3, "e  ", "..."},
      {"margin wider than the scroll", "word", "word", 5, 0, 2, 1, 8, "   word ",
       "...MMMM."},
      {"a hidden mark before the match", "a~b word", "word", 0, 0, 0, 1, 8, "ab word ",
       "...MMMM."},
      {"a hidden mark inside the match", "ax~yb", "x~y", 0, 0, 0, 1, 5, "axyb ", ".MM.."},
      {"a fragment before the match", "\x7f word", "word", 0, 0, 0, 1, 9, "abc word ",
       "....MMMM."},
      {"a matched fragment", "z\x7fz", "bc", 0, 0, 0, 1, 6, "zabcz ", "..MM.."},
      {"a fragment straddling column 80", x78 + "\x7fZ", "ab", 0, 0, 0, 77, 80, "xxab",
       "..MM"},
      {"a fragment straddling the offset", "z\x7fz", "abc", 0, 0, 2, 1, 4, "bcz ", "MM.."},
      {"a tab before the match", "ab\tword", "word", 0, 0, 0, 9, 15, "  word ", "..MMMM."},
      {"a tab straddling column 80", x72 + "\tZ", "x  ", 0, 0, 0, 71, 75, "xx   ", ".MMM."},
      {"a match running past column 80", x76 + "word12", "word12", 0, 0, 0, 75, 80,
       "xxword", "..MMMM"},
      {"a style code inside the match", "wo\x06rd\x05 b", "word", 0, 0, 0, 1, 6, "word b",
       "MMMM.."},
  };
  for (const MarkCase& c : cases) RunCase(c);
}

}  // namespace
}  // namespace quire::testing
