// Whole-reader tests of F and R on a document: the engine's case folding
// through the reader, the hit placed and marked on exactly the cells of the
// matched bytes (wide characters, style boundaries, the pane's edges, a
// 70,000-character line), R going on within the line, the scope and the
// messages of the one search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/document_run.h"
#include "search/search.h"

namespace quire::testing {
namespace {

using platform::key::kEnter;

// R for the text of the last F, as the R key runs it.
void Repeat(DocumentRun& run) {
  reader::Session& r = *run.reader;
  run.Continue([&] {
    r.search.RepeatSearch = true;
    search::RunSearch(r.viewer, r.search);
    r.search.RepeatSearch = false;
  });
}

TEST(DocumentFind, CyrillicFoundInSmallLettersAndMarked) {
  DocumentRun run(PlainDocument({"Введение", "Здесь написано ПРИВЕТ МИР", "конец"}));
  EXPECT_EQ(run.Run(), -1);
  run.RepeatFor("привет");
  const reader::Session& r = *run.reader;
  EXPECT_EQ(r.search.LastFoundLine, 2u);
  EXPECT_EQ(r.viewer.view.TopLine, 0u);
  // Line 2 on row 3: "Здесь написано " takes 15 columns.
  EXPECT_EQ(run.Row(3, 1, 26), "Здесь написано ПРИВЕТ МИР ");
  EXPECT_EQ(run.Marks(3, 14, 23), "..MMMMMM..");
  EXPECT_EQ(run.Marks(2, 1, 10), "..........");
}

TEST(DocumentFind, TypedTextFoundAcrossAStyleBoundary) {
  store::Document d = PlainDocument({"first", "Say HELLO world"});
  d.lines[1].runs = {Styled(10, 3, store::kBold)};  // "wor" bold
  DocumentRun run(d);
  TypeFind(run.backend, "lo wor");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->search.LastFoundLine, 2u);
  EXPECT_EQ(run.Row(3, 1, 15), "Say HELLO world");
  EXPECT_EQ(run.Marks(3, 6, 15), "..MMMMMM..");
  // The bold cells keep their style under the match colour.
  EXPECT_NE(platform::TextAt(*run.pc, 11, 3).style & platform::kStyleBold, 0);
}

TEST(DocumentFind, WideCharactersMarkedOnBothCellsAlsoAtThePanesEdges) {
  struct Case {
    const char* name;
    std::string line;
    std::string text;
    uint64_t offset;
    int from, to;
    std::string marks;
    std::string next_row;  // the marks of row 3, columns 1..6
  };
  // A long line wraps at the right edge, a wide character onto the next
  // row whole; scrolled sideways it is chopped.
  const std::string x78(78, 'x'), x79(79, 'x');
  const std::vector<Case> cases = {
      {"inside the pane", "漢字かな text", "字", 0, 1, 8, "..MM....", "......"},
      {"a cluster cut by the left edge", "漢字かな", "漢字", 1, 1, 5, "MMM..", "......"},
      {"the rest of the hit on the wrapped row", x78 + "漢字", "漢字", 0, 75, 80, "....MM",
       "MM...."},
      {"a wide character moved to the wrapped row", x79 + "漢", "漢", 0, 77, 80, "....",
       "MM...."},
      {"a hit wholly on the wrapped row", x79 + "x漢", "漢", 0, 1, 80, std::string(80, '.'),
       "MM...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentRun run(PlainDocument({c.line, "next"}));
    EXPECT_EQ(run.Run(), -1);
    run.reader->viewer.view.HorizontalOffset = c.offset;
    run.RepeatFor(c.text);
    ASSERT_EQ(run.reader->search.LastFoundLine, 1u);
    EXPECT_EQ(run.Marks(2, c.from, c.to), c.marks);
    EXPECT_EQ(run.Marks(3, 1, 6), c.next_row);
  }
}

TEST(DocumentFind, HitIn70000CharacterLine) {
  const std::string line = std::string(70000, 'a') + "Needle end";
  DocumentRun run(PlainDocument({"top", line}));
  EXPECT_EQ(run.Run(), -1);
  run.RepeatFor("NEEDLE");
  reader::Session& r = *run.reader;
  EXPECT_EQ(r.search.LastFoundLine, 2u);
  EXPECT_EQ(r.search.found_end, 70006u);
  EXPECT_EQ(run.Marks(3, 1, 80), std::string(80, '.'));  // beyond the right edge

  // Seen from column 69,999 of the text, the hit stands in columns 3 to 8.
  r.search.LastFoundLine = 0;
  r.viewer.view.HorizontalOffset = 69998;
  run.RepeatFor("NEEDLE");
  EXPECT_EQ(r.search.LastFoundLine, 2u);
  EXPECT_EQ(run.Row(3, 1, 12), "aaNeedle end");
  EXPECT_EQ(run.Marks(3, 1, 12), "..MMMMMM....");
}

TEST(DocumentFind, RepeatGoesOnWithinTheLine) {
  DocumentRun run(PlainDocument({"one word and WORD again", "no", "word"}));
  TypeFind(run.backend, "word");
  EXPECT_EQ(run.Run(), -1);
  reader::Session& r = *run.reader;
  EXPECT_EQ(r.search.LastFoundLine, 1u);
  EXPECT_EQ(run.Marks(2, 1, 20), "....MMMM............");

  Repeat(run);  // the second hit on the same line
  EXPECT_EQ(r.search.LastFoundLine, 1u);
  EXPECT_EQ(run.Marks(2, 1, 20), ".............MMMM...");

  Repeat(run);
  EXPECT_EQ(r.search.LastFoundLine, 3u);
  EXPECT_EQ(run.Marks(4, 1, 6), "MMMM..");
  EXPECT_EQ(run.Marks(2, 1, 20), std::string(20, '.'));

  Repeat(run);  // nothing after the last hit: the view stays
  EXPECT_EQ(r.search.LastFoundLine, 3u);
  ASSERT_FALSE(run.backend.paused.empty());
  EXPECT_NE(run.backend.paused.back().find("- Repeat (global) search unsuccessful -"),
            std::string::npos);
}

TEST(DocumentFind, HitPlacedOnRowTwelveOrMidPaneOnASmallScreen) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 300; ++i) lines.push_back("line " + std::to_string(i));
  lines[199] = "the target";
  struct Case {
    int rows;
    uint64_t top;
  };
  for (const Case& c : {Case{25, 200 - 11}, Case{50, 200 - 11}, Case{10, 200 - 4}}) {
    SCOPED_TRACE(c.rows);
    DocumentRun run(PlainDocument(lines), DocumentScreen(80, c.rows));
    TypeFind(run.backend, "TARGET");
    EXPECT_EQ(run.Run(), -1);
    const viewer::ViewState& v = run.reader->viewer.view;
    EXPECT_EQ(v.TopLine, c.top);
    EXPECT_EQ(v.CurrentLine, c.top + 1);
    const int row = static_cast<int>(200 - c.top + 1);
    EXPECT_EQ(run.Row(row, 1, 10), "the target");
    EXPECT_EQ(run.Marks(row, 1, 12), "....MMMMMM..");
  }
}

TEST(DocumentFind, LocalScopeIsTheDocumentsSectionAndMessagesSpanTheScreen) {
  store::Document d = PlainDocument({"Alpha", "text", "Beta", "beta text"});
  d.sections = {{1, "Alpha", 1}, {3, "Beta", 1}};
  DocumentRun run(d, DocumentScreen(100, 25));
  TypeFind(run.backend, "beta text", 'l');  // line 1 is in the first section
  EXPECT_EQ(run.Run(), -1);
  reader::Session& r = *run.reader;
  EXPECT_EQ(r.search.range.RangeFirst, 1u);
  EXPECT_EQ(r.search.range.RangeLast, 2u);
  EXPECT_EQ(r.search.LastFoundLine, 0u);
  ASSERT_FALSE(run.backend.paused.empty());
  // Centred on the 100 columns: "- Local search unsuccessful -" is 29 wide.
  EXPECT_EQ(run.backend.paused.back().find("- Local search unsuccessful -"), 35u);

  run.backend.Type("beta text").Key(kEnter).Key('g');
  run.Continue([&] {
    r.search.RepeatSearch = false;
    search::RunSearch(r.viewer, r.search);
  });
  EXPECT_EQ(r.search.LastFoundLine, 4u);
  EXPECT_EQ(r.output.range.RangeLast, 2u);  // a direct call leaves the output's range
}

// True when the row shows `text` and blanks only around it: a document's
// message has its row to itself, with nothing of the key bar left over.
bool AloneOnRow(const std::string& row, const std::string& text) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return false;
  std::string rest = row;
  rest.erase(at, text.size());
  return rest.find_first_not_of(' ') == std::string::npos;
}

TEST(DocumentFind, ProgressAndFailureHaveTheBottomRowToThemselves) {
  std::vector<std::string> lines(400, "nothing to find here");
  DocumentRun run(PlainDocument(lines), DocumentScreen(100, 25));
  TypeFind(run.backend, "absent");
  EXPECT_EQ(run.Run(), -1);
  bool progress_seen = false;
  for (const std::string& row : run.backend.polled) {
    if (row.rfind(" Searching (", 0) != 0) continue;
    progress_seen = true;
    EXPECT_TRUE(AloneOnRow(row, row.substr(0, 18))) << "'" << row << "'";
  }
  EXPECT_TRUE(progress_seen);
  ASSERT_FALSE(run.backend.paused.empty());
  EXPECT_TRUE(AloneOnRow(run.backend.paused.back(), "- Global search unsuccessful -"))
      << "'" << run.backend.paused.back() << "'";
}

}  // namespace
}  // namespace quire::testing
