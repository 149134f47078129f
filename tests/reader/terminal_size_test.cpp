// The terminal as it is: long lines of a document wrapped at the pane's
// edge (or chopped, with Alt+S), Markdown laid out for the screen's width,
// every resize laying the document out again with the top line kept, the
// bars counting the document's own lines, the sideways keys, search hits on
// wrapped and chopped lines, and described manuscripts on 24 rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/document_import.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "reader/command_loop.h"
#include "support/reader_fixture.h"
#include "viewer/display_rows.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

std::unique_ptr<ReaderHarness> Open(std::string_view text, import::Format format, int columns,
                                    int rows) {
  return OpenImported(text, format, columns, rows);
}

// Lines "line N" followed by N * 10 characters of "abcdefghij".
std::string GrowingLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += "line " + std::to_string(i) + " ";
    for (int k = 0; k < i; ++k) text += "abcdefghij";
    text += "\n";
  }
  return text;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(Wrapping, LongLinesWrapAtThePanesEdgeAndTheBarCountsLines) {
  auto h = Open(GrowingLines(30), import::Format::kPlainText, 60, 20);
  EXPECT_EQ(h->Run(), -1);
  // Line 6 is 67 characters: 60 on one row, the rest on the next.
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "line 1 abcdefghij");
  EXPECT_EQ(h->Utf8Row(7), "line 6 abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabc");
  EXPECT_EQ(Trimmed(h->Utf8Row(8)), "defghij");
  // 18 pane rows: lines 1..5 one each, 6..11 two each, 12 first row only.
  EXPECT_EQ(h->Utf8Row(20, 1, 14), " L:   12  40% ");

  // Down moves one row: into line 1's next row... line 2 on top.
  h->backend.Extended(key::kDown);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "line 2 abcdefghijabcdefghij");
}

TEST(Wrapping, RowByRowThroughAWrappedLineAndToTheEnd) {
  auto h = Open(GrowingLines(30), import::Format::kPlainText, 60, 20);
  // Line 30 is 308 characters: 6 rows. End puts its last row on the last
  // pane row; Up goes back one row at a time, inside the line.
  h->backend.Extended(key::kEnd).Extended(key::kUp);
  EXPECT_EQ(h->Run(), -1);
  const viewer::ViewState& v = h->reader->viewer.view;
  // Line 30 is "line 30 " and 300 letters: rows from positions 0, 60, ..
  // 300; one row up from the end, its fifth is on the last pane row.
  EXPECT_EQ(h->Utf8Row(19), "cdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijab");
  EXPECT_EQ(h->Utf8Row(20, 1, 14), " L:   30 100% ");
  EXPECT_EQ(v.CurrentLine, 27u);
  // End once more: the last row on the last pane row.
  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(19)), "cdefghij");
  EXPECT_EQ(h->Utf8Row(20, 1, 14), " L:   30 100% ");
}

TEST(Wrapping, AltSChopsAndSidewaysKeysReachTheLinesEnd) {
  auto h = Open(GrowingLines(30), import::Format::kPlainText, 60, 20);
  h->backend.Extended(key::kAltS);
  EXPECT_EQ(h->Run(), -1);
  EXPECT_TRUE(h->reader->viewer.chop_long_lines);
  EXPECT_EQ(Trimmed(h->Utf8Row(8)), "line 7 abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabc");
  EXPECT_EQ(h->Utf8Row(20, 1, 14), " L:   18  60% ");

  // Half a screen: 30 columns; to the end of the longest line on the
  // screen (line 18, 188 positions): offset 128; back to column 1.
  h->backend.Extended(key::UpperCode(key::kCtrlRight));
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 30u);
  h->backend.Extended(key::UpperCode(key::kCtrlEnd));
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 128u);
  EXPECT_EQ(Trimmed(h->Utf8Row(19)), "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij");
  h->backend.Extended(key::UpperCode(key::kCtrlLeft)).Extended(key::UpperCode(key::kCtrlHome));
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 0u);
  // Alt+S again wraps.
  h->backend.Extended(key::kAltS);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(8)), "defghij");
}

TEST(Wrapping, AResizeKeepsTheTopLineByItsPlaceInTheDocument) {
  auto h = Open(GrowingLines(60), import::Format::kPlainText, 80, 25);
  // To line 40's third row, then 120 x 40 and back.
  for (int i = 0; i < 4; ++i) h->backend.Extended(key::kPgDn);
  EXPECT_EQ(h->Run(), -1);
  const viewer::ViewState& v = h->reader->viewer.view;
  const uint64_t line = v.CurrentLine;
  const std::string top = h->Utf8Row(2);
  h->backend.Resize(120, 40);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(v.CurrentLine, line);
  h->backend.Resize(80, 25);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(v.CurrentLine, line);
  EXPECT_EQ(h->Utf8Row(2), top);
}

TEST(Wrapping, AHitInAWrappedPartIsMarkedWhereItStands) {
  std::string text = GrowingLines(5);
  text += std::string(150, 'x') + "needle" + "\n";
  auto h = Open(text, import::Format::kPlainText, 60, 20);
  h->backend.Type("Fneedle\rG");
  EXPECT_EQ(h->Run(), -1);
  // Line 6 starts on pane row 6 (screen row 7); the needle at position
  // 150 stands on its third row, columns 31..36.
  EXPECT_EQ(Trimmed(h->Utf8Row(9)), std::string(30, 'x') + "needle");
  EXPECT_EQ(h->Attr(31, 9), h->reader->viewer.palette.MatchAttr);
  EXPECT_EQ(h->Attr(36, 9), h->reader->viewer.palette.MatchAttr);
  EXPECT_NE(h->Attr(37, 9), h->reader->viewer.palette.MatchAttr);
}

TEST(Wrapping, AHitBeyondAChoppedLinesEdgeScrollsSideways) {
  std::string text = std::string(150, 'x') + "needle\nshort\n";
  auto h = Open(text, import::Format::kPlainText, 60, 20);
  h->reader->viewer.chop_long_lines = true;
  h->backend.Type("Fneedle\rG");
  EXPECT_EQ(h->Run(), -1);
  const uint64_t offset = h->reader->viewer.view.HorizontalOffset;
  ASSERT_GT(offset, 96u);
  ASSERT_LE(offset, 150u);
  const int col = static_cast<int>(150 - offset) + 1;
  EXPECT_EQ(h->Utf8Row(2, col, col + 5), "needle");
  EXPECT_EQ(h->Attr(col, 2), h->reader->viewer.palette.MatchAttr);
}

TEST(Wrapping, TheMenuOpensASectionAtItsFirstRow) {
  // Two pages (a form feed begins the second), each a long line first.
  const std::string long_line(150, 'a');
  std::string filler;
  for (int i = 0; i < 30; ++i) filler += "more\n";
  const std::string text = "one " + long_line + "\n" + filler + "\fTwo " + long_line + "\n" + filler;
  auto h = Open(text, import::Format::kPlainText, 60, 20);
  // A row down, inside the first line; the menu; the second page.
  h->backend.Extended(key::kDown).Key('M').Extended(key::kDown).Key(key::kEnter);
  EXPECT_EQ(h->Run(), -1);
  const viewer::ViewState& v = h->reader->viewer.view;
  EXPECT_EQ(v.CurrentLine, 32u);
  EXPECT_EQ(v.TopRow, 0u);
  EXPECT_EQ(h->Utf8Row(2, 1, 4), "Two ");
}

// A table of 12 columns narrowed to 6 each is 109 positions wide, wider than
// 80 columns; a code line of 100 characters below it.
std::string WideTable() {
  std::string text = "Intro.\n\n|";
  for (int c = 1; c <= 11; ++c) text += " Col" + std::to_string(c) + " |";
  text += " Last |\n|";
  for (int c = 1; c <= 12; ++c) text += "---|";
  text += "\n|";
  for (int c = 1; c <= 11; ++c) text += " aaaaaaaaaa |";
  text += " zebra |\n\n    " + std::string(100, 'x') + "\n";
  return text;
}

// Whether a row shows only the frame's rules and corners.
bool OnlyFrame(const std::string& row) {
  for (size_t i = 0; i < row.size();) {
    if (row[i] == ' ') {
      ++i;
      continue;
    }
    if (row.compare(i, 2, "\xE2\x94") != 0) return false;
    i += 3;
  }
  return true;
}

// Rows 4..9 each show one of the table's lines (none wrapped onto the next),
// scrolled sideways as a whole; the code line below still wraps.
void ExpectTableOnItsRows(const ReaderHarness& h, bool at_start) {
  for (const int r : {4, 6, 9}) EXPECT_TRUE(OnlyFrame(h.Utf8Row(r))) << r << h.Utf8Row(r);
  for (const int r : {5, 7, 8}) EXPECT_FALSE(OnlyFrame(h.Utf8Row(r))) << r << h.Utf8Row(r);
  if (at_start) {
    EXPECT_EQ(h.Utf8Row(4, 1, 3), "  \xE2\x94\x8C");   // ┌
    EXPECT_EQ(h.Utf8Row(5, 1, 9), "  \xE2\x94\x82 Col1 ");
    EXPECT_EQ(h.Utf8Row(6, 1, 3), "  \xE2\x94\x9C");   // ├
    EXPECT_EQ(h.Utf8Row(7, 1, 10), "  \xE2\x94\x82 aaaaaa");
    EXPECT_EQ(h.Utf8Row(8, 1, 8), "  \xE2\x94\x82 aaaa");
    EXPECT_EQ(h.Utf8Row(9, 1, 3), "  \xE2\x94\x94");   // └
  }
  EXPECT_EQ(Trimmed(h.Utf8Row(10)), "");
  // 4 blanks and 76 of the code's x, then the other 24.
  EXPECT_EQ(h.Utf8Row(11), "    " + std::string(76, 'x'));
  EXPECT_EQ(Trimmed(h.Utf8Row(12)), std::string(24, 'x'));
}

TEST(WideTable, ItsLinesAreChoppedNotWrappedAndMoveSidewaysAsAWhole) {
  struct Case {
    const char* keys;
    std::vector<uint16_t> extended;
    uint64_t offset;
  };
  const uint16_t kCtrlEnd = key::UpperCode(key::kCtrlEnd);
  const uint16_t kCtrlRight = key::UpperCode(key::kCtrlRight);
  // 110 positions with the margin: the last offset is 30.
  for (const Case& c : std::vector<Case>{
           {"Ctrl+End", {kCtrlEnd}, 30},
           {"Ctrl+Right", {kCtrlRight}, 30},
           {"Right x 2", {key::kRight, key::kRight}, 2},
           {"Right x 40", std::vector<uint16_t>(40, key::kRight), 30},
           {"Tab x 5", {}, 30},
       }) {
    SCOPED_TRACE(c.keys);
    auto h = Open(WideTable(), import::Format::kMarkdown, 80, 25);
    EXPECT_EQ(h->Run(), -1);
    ExpectTableOnItsRows(*h, true);
    // Chopped at the pane's edge: the right frame is not shown yet.
    EXPECT_EQ(h->Utf8Row(5).find("Last"), std::string::npos);

    for (const uint16_t k : c.extended) h->backend.Extended(k);
    if (c.extended.empty()) h->backend.Type("\t\t\t\t\t");
    EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
    EXPECT_EQ(h->reader->viewer.no_wrap_offset, c.offset);
    EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 0u);
    ExpectTableOnItsRows(*h, c.offset == 0);
    if (c.offset == 30) {
      // The last column whole, its frame in the pane's last column.
      EXPECT_EQ(h->Utf8Row(5, 72, 80), "\xE2\x94\x82 Last  \xE2\x94\x82");
      EXPECT_EQ(h->Utf8Row(7, 72, 80), "\xE2\x94\x82 zebra \xE2\x94\x82");
      EXPECT_EQ(h->Utf8Row(4, 80, 80), "\xE2\x94\x90");  // ┐
    } else {
      EXPECT_EQ(h->Utf8Row(5, 1, 7), "\xE2\x94\x82 Col1 ");  // from position 3 on
    }
    // Back to the table's start.
    h->backend.Extended(key::UpperCode(key::kCtrlHome));
    EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
    EXPECT_EQ(h->reader->viewer.no_wrap_offset, 0u);
    EXPECT_EQ(h->Utf8Row(4, 1, 3), "  \xE2\x94\x8C");
  }
}

// Moved sideways, then the pane grows wide enough for the table: it shows
// whole from its start, and shrunk again it shows from where it was left.
TEST(WideTable, APaneThatHoldsTheTableShowsItWhole) {
  auto h = Open(WideTable(), import::Format::kMarkdown, 80, 25);
  h->backend.Extended(key::UpperCode(key::kCtrlEnd));
  EXPECT_EQ(h->Run(), -1);
  ASSERT_EQ(h->reader->viewer.no_wrap_offset, 30u);
  h->backend.Resize(120, 25);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->Utf8Row(4, 1, 3), "  \xE2\x94\x8C");
  EXPECT_EQ(h->Utf8Row(4, 110, 110), "\xE2\x94\x90");
  // Nothing is wider than the pane: Left moves nothing.
  h->backend.Extended(key::kLeft);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->Utf8Row(4, 1, 3), "  \xE2\x94\x8C");
  h->backend.Resize(80, 25);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->Utf8Row(4, 80, 80), "\xE2\x94\x90");
  // Left from there moves the table one column to the right.
  h->backend.Extended(key::kLeft);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->viewer.no_wrap_offset, 29u);
  EXPECT_EQ(h->Utf8Row(5, 73, 80), "\xE2\x94\x82 Last  ");
}

TEST(WideTable, AHitInAColumnBeyondThePanesEdgeMovesTheTableToIt) {
  auto h = Open(WideTable(), import::Format::kMarkdown, 80, 25);
  h->backend.Type("Fzebra\rG");
  EXPECT_EQ(h->Run(), -1);
  ASSERT_GT(h->reader->viewer.no_wrap_offset, 0u);
  EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 0u);
  const std::string row = h->Utf8Row(7);
  const size_t at = row.find("zebra");
  ASSERT_NE(at, std::string::npos) << row;
  int col = 1;
  for (int k = 1; k <= 80; ++k)
    if (h->Utf8Row(7, k, k + 4) == "zebra") col = k;
  EXPECT_EQ(h->Attr(col, 7), h->reader->viewer.palette.MatchAttr);
  ExpectTableOnItsRows(*h, false);
}

// A Markdown paragraph of 40 words on one source line each, after a heading.
std::string Paragraphs() {
  std::string text = "# Title\n\n";
  for (int p = 0; p < 20; ++p) {
    for (int w = 0; w < 40; ++w) text += "word" + std::to_string(w) + "\n";
    text += "\n";
  }
  return text;
}

size_t LongestRow(const ReaderHarness& h, int rows) {
  size_t longest = 0;
  for (int r = 2; r < rows; ++r) longest = std::max(longest, Trimmed(h.Utf8Row(r)).size());
  return longest;
}

TEST(MarkdownWidth, LaidOutForTheScreenUpToTheReadingWidth) {
  struct Case {
    int columns;
    int width;  // the text's columns, the margin's 2 besides
  } cases[] = {{60, 58}, {100, 98}, {200, 100}};
  for (const Case& c : cases) {
    auto h = Open(Paragraphs(), import::Format::kMarkdown, c.columns, 25);
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(h->reader->markdown_width, c.width) << c.columns;
    const size_t longest = LongestRow(*h, 25);
    EXPECT_LE(longest, static_cast<size_t>(c.width + 2)) << c.columns;
    EXPECT_GT(longest, static_cast<size_t>(c.width - 8)) << c.columns;
  }
}

TEST(MarkdownWidth, AResizeLaysItOutAgainKeepingTheTopsSourceLine) {
  auto h = Open(Paragraphs(), import::Format::kMarkdown, 80, 25);
  for (int i = 0; i < 3; ++i) h->backend.Extended(key::kPgDn);
  EXPECT_EQ(h->Run(), -1);
  viewer::Viewer& vw = h->reader->viewer;
  const uint64_t source = viewer::SourceLine(vw, vw.view.CurrentLine);
  h->backend.Resize(120, 40);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->markdown_width, 100);
  // The top line now starts on the source line the old one stood on, or
  // the last before it: a reflowed line begins on its first word's, and
  // here each word has a source line of its own, 41 a paragraph.
  const uint64_t now = viewer::SourceLine(vw, vw.view.CurrentLine);
  EXPECT_LE(now, source);
  EXPECT_GT(now + 20, source);
  h->backend.Resize(80, 25);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->markdown_width, 78);
  EXPECT_LE(viewer::SourceLine(vw, vw.view.CurrentLine), source);
  EXPECT_GT(viewer::SourceLine(vw, vw.view.CurrentLine) + 20, source);
  // The bar counts source lines: the one the line on the last row starts on.
  const std::string number = std::to_string(viewer::SourceLine(vw, viewer::BottomLine(vw)));
  EXPECT_EQ(h->Utf8Row(25, 4, 8), std::string(5 - number.size(), ' ') + number);
}

// On the smallest screen, 40 x 10, the key bar leaves commands out whole
// and keeps <Q>uit; the info window and the key summary stand inside the
// screen; a resize while the summary is open lays the document out again.
TEST(NarrowScreen, BarsAndWindowsFitFortyColumns) {
  auto h = Open(GrowingLines(30), import::Format::kPlainText, 40, 10);
  EXPECT_EQ(h->Run(), -1);
  // Lines 4 and 5 take two rows each: line 6 is on the last pane row.
  EXPECT_EQ(Trimmed(h->Utf8Row(10)), " L:    6  20% <P>rint,  <Q>uit");

  // At every width up to the whole bar's, the moves left end where a
  // command ends: "PgUp/Dn,Hm,End, " goes whole or keeps a blank after its
  // last part, never "Hm,<P>rint" or "PgUp/<P>rint".
  for (int columns = 40; columns <= 80; ++columns) {
    SCOPED_TRACE(columns);
    auto w = Open(GrowingLines(30), import::Format::kPlainText, columns, 10);
    EXPECT_EQ(w->Run(), -1);
    const std::string bar = w->Utf8Row(10);
    EXPECT_EQ(bar.find(",<"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("/<"), std::string::npos) << bar;
    EXPECT_NE(bar.find("<Q>uit"), std::string::npos) << bar;
  }

  h->backend.Key('I');
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  // The window in columns 2..39, its frame one column inside, rows 2..9.
  EXPECT_EQ(h->Utf8Row(2, 2, 3), " ┌");
  EXPECT_EQ(h->Utf8Row(2, 38, 39), "┐ ");
  EXPECT_EQ(h->Utf8Row(4, 19, 21), "doc");

  h->backend.Key('x').Key('H');
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->Utf8Row(1, 1, 2), " ┌");
  EXPECT_EQ(h->Utf8Row(1, 39, 40), "┐ ");
  EXPECT_EQ(h->Utf8Row(3, 4, 8), "Up, k");

  h->backend.Resize(60, 20);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(h->reader->viewer.view.ScreenColumns, 60);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "line 1 abcdefghij");
  EXPECT_EQ(h->Utf8Row(20, 1, 4), " L: ");
}

TEST(DescribedScreen, TwentyFourRowsHoldTheBarsAndTwentyTwoLines) {
  platform::MachineConfig config;
  config.rows = 24;
  ReaderHarness h(NumberedLines(100), config);
  h.backend.Extended(key::kPgDn);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.ScreenRows, 24);
  EXPECT_EQ(Trimmed(h.Row(2)), "Line 22");  // a page of 21 lines on, one kept
  EXPECT_EQ(Trimmed(h.Row(23)), "Line 43");
  EXPECT_EQ(h.Row(24, 1, 14), " L:   43  43% ");
}

}  // namespace
}  // namespace quire::testing
