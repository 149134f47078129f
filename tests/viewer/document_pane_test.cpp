// The pane of a document, read through its reading interface on a screen of
// the terminal's size: every script in its own characters and widths, tabs,
// bytes that are not UTF-8, wide characters at the pane's edges and under
// sideways scrolling, a very long line scrolled to its end, every style and
// colour, and a screen larger than the described one.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/keys.h"
#include "reader/command_loop.h"
#include "store/document.h"
#include "support/reader_fixture.h"
#include "viewer/display_rows.h"
#include "viewer/document_cells.h"
#include "viewer/section_menu.h"

namespace quire::testing {
namespace {

using ::testing::HasSubstr;
namespace key = platform::key;

store::Document Lines(const std::vector<std::string>& lines) {
  store::Document d;
  d.title = "Document";
  for (const std::string& line : lines) d.lines.push_back({line, {}});
  return d;
}

std::unique_ptr<store::DocumentStore> Store(store::Document d) {
  return std::make_unique<store::MemoryDocument>(std::move(d));
}

store::StyleRun Styled(uint64_t begin, uint64_t length, uint16_t flags) {
  store::StyleRun r;
  r.begin = begin;
  r.length = length;
  r.flags = flags;
  return r;
}

// The style flags of columns from..to of a row: 'L' the left half of a wide
// character, 'R' its right half, '.' a cell of its own.
std::string Halves(const ReaderHarness& h, int row, int from, int to) {
  std::string out;
  for (int col = from; col <= to; ++col) {
    const uint8_t s = h.Text(col, row).style;
    out.push_back((s & platform::kStyleWideLeft) ? 'L' : (s & platform::kStyleWideRight) ? 'R' : '.');
  }
  return out;
}

// Each script shows in its own characters in stored order, each cluster in
// the columns its width gives: the cells after the text start where the
// widths say, and the look-alike bytes are what a terminal without UTF-8
// shows.
struct ScriptCase {
  const char* name;
  std::string text;
  int columns;         // the columns the text takes
  std::string halves;  // Halves() of those columns
  std::string look_alike;  // the code page 437 bytes of those columns
};

class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, ShowsInItsOwnCharactersAndWidths) {
  const ScriptCase& c = GetParam();
  ReaderHarness h(Store(Lines({c.text + "|"})));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, c.columns + 1), c.text + "|");
  EXPECT_EQ(h.Char(c.columns + 1, 2), '|');
  EXPECT_EQ(Halves(h, 2, 1, c.columns), c.halves);
  EXPECT_EQ(h.Row(2, 1, c.columns), c.look_alike);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTest,
    ::testing::Values(
        ScriptCase{"Cyrillic", "Привет", 6, "......", "??????"},
        ScriptCase{"Greek", "Ελληνικά", 8, "........", "????????"},
        ScriptCase{"Cjk", "日本語", 6, "LRLRLR", "? ? ? "},
        ScriptCase{"Hangul", "한국", 4, "LRLR", "? ? "},
        // A face, and a woman at a computer joined into one cluster.
        ScriptCase{"Emoji", "😀\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 4, "LRLR", "? ? "},
        // e with a combining acute, and a base with two marks: one cell each.
        ScriptCase{"CombiningMarks", "e\xCC\x81o\xCC\x88\xCC\x81", 2, "..", "eo"},
        // Right-to-left letters stay in their stored order.
        ScriptCase{"RightToLeft", "שלום", 4, "....", "????"},
        // A tilde is a tilde, in text and code.
        ScriptCase{"Tilde", "cd ~/src", 8, "........", "cd ~/src"}),
    [](const ::testing::TestParamInfo<ScriptCase>& p) { return std::string(p.param.name); });

// What must never reach a terminal raw shows as its visible form, and a tab
// reaches the next stop of 8 from the line's start.
TEST(DocumentPaneTest, BytesThatAreNotUtf8AndControlsShowAsVisibleFormsAndTabsStopAtEight) {
  store::Document d =
      Lines({"bad \xFF byte", "a\x01z", "a\tb", "abcdefgh\tx", "\tindented", "abXYcd", "\xCC\x81x"});
  d.lines[5].runs = {Styled(2, 2, store::kHidden)};
  ReaderHarness h(Store(d));
  EXPECT_EQ(h.Run(), -1);
  // A hidden run takes no column; a mark without a base stands on a dotted
  // circle.
  EXPECT_EQ(h.Utf8Row(7, 1, 5), "abcd ");
  EXPECT_EQ(h.Utf8Row(8, 1, 2), "\u25CC\u0301x");
  EXPECT_EQ(h.Utf8Row(2, 1, 13), "bad \\xFF byte");
  EXPECT_EQ(h.Utf8Row(3, 1, 4), "a^Az");
  EXPECT_EQ(h.Utf8Row(4, 1, 9), "a       b");
  EXPECT_EQ(h.Utf8Row(5, 1, 17), "abcdefgh        x");
  EXPECT_EQ(h.Utf8Row(6, 1, 16), "        indented");
}

// A wide character that either edge of the pane cuts shows as a blank: at
// the right edge on 80 columns, at the left after one column sideways, and
// whole again after the second.
TEST(DocumentPaneTest, AWideCharacterCutByEitherEdgeShowsAsABlank) {
  const std::string line = std::string(79, 'a') + "中b";
  ReaderHarness h(Store(Lines({"中文字", line})));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(Halves(h, 2, 1, 6), "LRLRLR");
  EXPECT_EQ(h.Utf8Row(3, 78, 80), "aa ");
  EXPECT_EQ(h.Text(80, 3).style, 0);
  EXPECT_EQ(h.Char(80, 3), ' ');

  h.backend.Extended(key::kRight);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, 5), " 文字");
  EXPECT_EQ(Halves(h, 2, 1, 5), ".LRLR");
  // One column on, the wide character is whole at the right edge.
  EXPECT_EQ(h.Utf8Row(3, 78, 80), "a中");
  EXPECT_EQ(Halves(h, 3, 78, 80), ".LR");

  h.backend.Extended(key::kRight);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, 4), "文字");
  EXPECT_EQ(h.Utf8Row(3, 77, 80), "a中b");
}

// A line of 70,000 characters is kept whole and scrolled sideways to its
// end, where Right and Tab stop: its last character stands in the last
// column.
TEST(DocumentPaneTest, AVeryLongLineScrollsSidewaysToItsEndAndNoFurther) {
  std::string line;
  for (int i = 0; i < 6999; ++i) line += "0123456789";
  line += "the end!!!";
  ASSERT_EQ(line.size(), 70000u);
  ReaderHarness h(Store(Lines({line, "short"})));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, 10), "0123456789");
  // Near the end, then Tab and Right as far as they go.
  h.reader->viewer.view.HorizontalOffset = 70000 - 80 - 3;
  for (int i = 0; i < 3; ++i) h.backend.Key(key::kTab);
  h.backend.Extended(key::kRight).Extended(key::kRight);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(h.reader->viewer.view.HorizontalOffset, 70000u - 80u);
  EXPECT_EQ(h.Utf8Row(2, 71, 80), "the end!!!");
  EXPECT_EQ(h.Utf8Row(3, 1, 80), std::string(80, ' '));
  // Back one column: the line's end moves off the last column.
  h.backend.Extended(key::kLeft);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(h.Utf8Row(2, 70, 80), "89the end!!");
}

// One line in pages of its own, whose first pages can be taken away once
// the pane has measured it: a row drawn then reads none of them.
class GuardedLine final : public store::DocumentStore {
 public:
  explicit GuardedLine(const std::string& text)
      : page_(static_cast<size_t>(::sysconf(_SC_PAGESIZE))),
        mapped_((text.size() + page_ - 1) / page_ * page_),
        size_(text.size()) {
    base_ = static_cast<char*>(
        ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::memcpy(base_, text.data(), text.size());
  }
  ~GuardedLine() override { ::munmap(base_, mapped_); }
  void TakeAwayPages(size_t pages) { ::mprotect(base_, pages * page_, PROT_NONE); }
  uint64_t lines_read = 0;

  uint64_t LineCount() const override { return 1; }
  store::LineView Line(uint64_t n) override {
    ++lines_read;
    if (n != 1) return {};
    return {std::string_view(base_, size_), {}};
  }
  std::string_view Title() const override { return "Document"; }
  uint64_t InfoLineCount() const override { return 0; }
  std::string_view InfoLine(uint64_t) const override { return {}; }
  uint64_t SectionCount() const override { return 0; }
  store::SectionView SectionAt(uint64_t) const override { return {}; }
  uint64_t LinkCount() const override { return 0; }
  std::string_view LinkTarget(uint64_t) const override { return {}; }

 private:
  size_t page_, mapped_, size_;
  char* base_ = nullptr;
};

// The rows near the end of a long wrapped line are drawn from a place
// measured before, not laid out from the line's start each (a 15 MB line
// took 7 s a page): every row's cells are those the walk from the start
// gives, tabs, wide characters split at the edge and visible forms alike,
// and with the line's first pages gone the rows are drawn all the same.
TEST(DocumentPaneTest, ARowFarIntoALongLineIsDrawnWithoutItsStart) {
  std::string line;
  for (int i = 0; line.size() < 200000; ++i)
    line += "word " + std::to_string(i) + "\t\xE6\xBC\xA2\xE5\xAD\x97 x\x01y\xFF ";
  auto guarded = std::make_unique<GuardedLine>(line);
  GuardedLine* store = guarded.get();
  ReaderHarness h(std::move(guarded));
  h.backend.Extended(key::kEnd).Extended(key::kPgUp);
  EXPECT_EQ(h.Run(), -1);
  viewer::Viewer& vw = h.reader->viewer;
  ASSERT_GT(viewer::RowCount(vw, 1), 1000u);
  std::vector<console::DocumentCell> cells;
  for (int row = 2; row <= 24; ++row) {
    const viewer::RowPlace p = viewer::PaneRowPlace(vw, row - 1);
    const uint64_t start = viewer::RowStart(vw, 1, p.row);
    const uint64_t next = viewer::RowStart(vw, 1, p.row + 1);
    viewer::DocumentRowCellsAt(vw, 1, start, static_cast<int>(next - start), cells);
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << col);
      EXPECT_EQ(h.Char(col, row), cells[col - 1].ch);
      EXPECT_EQ(h.Attr(col, row), cells[col - 1].attr);
      EXPECT_EQ(h.Text(col, row), cells[col - 1].text);
    }
  }
  std::string screen;
  for (int row = 2; row <= 24; ++row) screen += h.Utf8Row(row) + "\n";
  store->TakeAwayPages(line.size() / 2 / static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
  EXPECT_EXIT(
      {
        h.backend.Extended(key::kPgDn).Extended(key::kPgUp);
        h.Continue([&] { reader::CommandLoop(*h.reader); });
        std::string again;
        for (int row = 2; row <= 24; ++row) again += h.Utf8Row(row) + "\n";
        std::exit(again == screen ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Marking every match of a long line paints those on the pane, each in its
// cells, and reads the line for none of the many off it (a search typed on a
// 15 MB line painted half a million matches, each through the whole line).
TEST(DocumentPaneTest, TheMatchesOfALongLineOffThePaneCostNothing) {
  std::string line;
  std::vector<uint64_t> matches;
  for (int i = 0; line.size() < 200000; ++i) {
    line += "abc " + std::to_string(i) + " ";
    matches.push_back(line.size());
    line += "MATCH ";
  }
  auto guarded = std::make_unique<GuardedLine>(line);
  GuardedLine* store = guarded.get();
  ReaderHarness h(std::move(guarded));
  h.backend.Extended(key::kPgDn).Extended(key::kPgDn);
  EXPECT_EQ(h.Run(), -1);
  viewer::Viewer& vw = h.reader->viewer;
  ASSERT_GT(viewer::TopPlace(vw).row, 40u);
  constexpr uint8_t kPainted = 0x5E;
  const uint64_t before = store->lines_read;
  for (const uint64_t m : matches) viewer::PaintBytes(vw, 1, m, m + 5, kPainted);
  // The line is read for the matches near the pane only, once each.
  EXPECT_LT(store->lines_read - before, matches.size() / 8);
  // Away from the rows' ends (where a match cut in two shows a part), each
  // cell is painted exactly when it shows a letter of a match.
  int painted = 0;
  for (int row = 2; row <= 24; ++row) {
    const std::string text = h.Utf8Row(row);
    for (int col = 5; col <= 76; ++col) {
      bool in_match = false;
      for (int from = col - 4; from <= col; ++from)
        in_match = in_match || text.compare(static_cast<size_t>(from - 1), 5, "MATCH") == 0;
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << col);
      EXPECT_EQ(h.Attr(col, row) == kPainted, in_match);
      painted += in_match ? 1 : 0;
    }
  }
  EXPECT_GT(painted, 100);
}

// A described manuscript keeps its sideways limit of 193 columns; a short
// document does not scroll at all, as nothing lies beyond the pane.
TEST(DocumentPaneTest, AShortDocumentDoesNotScrollSideways) {
  ReaderHarness h(Store(Lines({"short"})));
  h.backend.Extended(key::kRight).Key(key::kTab);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.HorizontalOffset, 0u);
}

// Every style as the terminal shows it, on the text's own colours; code in
// a colour of its own; SGR colours of piped text as extended colours, with
// the attribute's colour for a basic one.
TEST(DocumentPaneTest, EveryStyleAndColourReachesItsCells) {
  store::Document d = Lines({"BIUSCHLrxyb"});
  std::vector<store::StyleRun>& runs = d.lines[0].runs;
  runs = {Styled(0, 1, store::kBold),          Styled(1, 1, store::kItalic),
          Styled(2, 1, store::kUnderline),     Styled(3, 1, store::kStrikethrough),
          Styled(4, 1, store::kCode),          Styled(5, 1, store::kHeading),
          Styled(6, 1, store::kLink),          Styled(7, 1, 0),
          Styled(8, 1, 0),                     Styled(9, 1, 0),
          Styled(10, 1, 0)};
  runs[5].heading_level = 2;
  d.links = {"https://example.org"};
  runs[7].foreground = store::Colour::Basic(1);        // red
  runs[8].foreground = store::Colour::Indexed(208);
  runs[9].foreground = store::Colour::Rgb(0x12, 0x34, 0x56);
  runs[10].background = store::Colour::Basic(4 + 8);   // bright blue
  ASSERT_TRUE(store::DocumentFaults(d).empty());
  ReaderHarness h(Store(d));
  EXPECT_EQ(h.Run(), -1);
  const viewer::Palette& p = h.reader->viewer.palette;
  const std::vector<uint8_t> styles = {platform::kStyleBold,   platform::kStyleItalic,
                                       platform::kStyleUnderline, platform::kStyleStrike,
                                       0,                      platform::kStyleBold,
                                       platform::kStyleUnderline};
  for (int col = 1; col <= 7; ++col) {
    EXPECT_EQ(h.Text(col, 2).style, styles[col - 1]) << "column " << col;
  }
  EXPECT_EQ(h.Attr(1, 2), p.TextAttr);
  EXPECT_EQ(h.Text(1, 2).fg, platform::kColourDefault);
  EXPECT_EQ(h.Text(1, 2).bg, platform::kColourDefault);
  EXPECT_EQ(h.Attr(5, 2), p.code_attr);  // code
  EXPECT_NE(p.code_attr, p.TextAttr);
  EXPECT_EQ(h.Text(5, 2).fg, 0u);
  EXPECT_EQ(h.Text(8, 2).fg, platform::kColourIndexed | 1);
  EXPECT_EQ(h.Attr(8, 2) & 0x0F, 4);  // red in the attribute's colours
  EXPECT_EQ(h.Text(9, 2).fg, platform::kColourIndexed | 208);
  EXPECT_EQ(h.Text(10, 2).fg, platform::kColourRgb | 0x123456);
  EXPECT_EQ(h.Text(11, 2).bg, platform::kColourIndexed | 12);
  EXPECT_EQ(h.Attr(11, 2) >> 4, 1);  // blue ground
  // The rest of the row is plain text.
  EXPECT_EQ(h.Text(12, 2).style, 0);
  EXPECT_EQ(h.Attr(12, 2), p.TextAttr);
}

// Where the terminal lacks a style, it is shown in the highlight colour
// instead, as a described manuscript shows every style; the styles it has
// stay styles.
TEST(DocumentPaneTest, AStyleTheTerminalLacksShowsInTheHighlightColour) {
  store::Document d = Lines({"bi"});
  d.lines[0].runs = {Styled(0, 1, store::kBold), Styled(1, 1, store::kItalic)};
  platform::MachineConfig config = DocumentScreenConfig();
  config.styles = platform::kStyleBold;  // no italic
  ReaderHarness h(Store(d), config);
  EXPECT_EQ(h.Run(), -1);
  const viewer::Palette& p = h.reader->viewer.palette;
  EXPECT_EQ(h.Attr(1, 2), p.TextAttr);
  EXPECT_EQ(h.Text(1, 2).style, platform::kStyleBold);
  EXPECT_EQ(h.Attr(2, 2), p.HighlightAttr);
  EXPECT_EQ(h.Text(2, 2).style, 0);
  EXPECT_EQ(h.Text(2, 2).fg, 0u);  // the highlight's own colour shows
}

// Without colours (NO_COLOR makes the terminal monochrome) the emphasis
// stays and the colours of the text go.
TEST(DocumentPaneTest, WithoutColoursTheEmphasisStaysAndTheColoursGo) {
  store::Document d = Lines({"br"});
  d.lines[0].runs = {Styled(0, 1, store::kBold), Styled(1, 1, 0)};
  d.lines[0].runs[1].foreground = store::Colour::Basic(1);
  platform::MachineConfig config = DocumentScreenConfig();
  config.adapter = platform::Adapter::kMonochrome;
  config.video_mode = 7;
  ReaderHarness h(Store(d), config);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Text(1, 2).style, platform::kStyleBold);
  EXPECT_EQ(h.Text(2, 2).fg, platform::kColourDefault);
  EXPECT_EQ(h.Attr(2, 2), h.reader->viewer.palette.TextAttr);
}

// A screen larger than the described 80 x 50: the pane and both bars are as
// wide as the screen, the pane as tall as its rows less the bars.
TEST(DocumentPaneTest, AScreenOf200By60IsFilledWhole) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("Line " + std::to_string(i));
  lines[0] = std::string(199, '-') + "|";
  ReaderHarness h(Store(Lines(lines)), DocumentScreenConfig(200, 60));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.ScreenColumns, 200);
  EXPECT_EQ(h.reader->viewer.view.ScreenRows, 60);
  EXPECT_EQ(h.Utf8Row(2, 200, 200), "|");
  EXPECT_EQ(h.Utf8Row(59), "Line 58" + std::string(193, ' '));
  EXPECT_EQ(h.Utf8Row(1, 190, 200), "    <I>nfo ");
  const uint8_t bar = h.reader->viewer.palette.BarAttr;
  EXPECT_EQ(h.Attr(200, 1), bar);
  EXPECT_EQ(h.Attr(200, 60), bar);
  EXPECT_THAT(h.Row(60, 1, 20), HasSubstr(" L:   58  58%"));
  h.backend.Extended(key::kPgDn);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, 7), "Line 58");  // a page is the pane's rows less one
}

// A document starts in the scheme that keeps the terminal's own colours
// for its text; Alt+C steps through the 19 described schemes and back.
TEST(DocumentPaneTest, TheDefaultColoursSchemeAndAltC) {
  ReaderHarness h(Store(Lines({"text"})));
  EXPECT_EQ(h.Run(), -1);
  const viewer::Viewer& vw = h.reader->viewer;
  EXPECT_EQ(vw.CurrentScheme, 19);
  EXPECT_EQ(h.Text(1, 2).fg, platform::kColourDefault);
  EXPECT_EQ(h.Text(1, 2).bg, platform::kColourDefault);
  EXPECT_EQ(h.Text(79, 5).bg, platform::kColourDefault);  // a blank row too
  EXPECT_EQ(h.Attr(1, 1), 0x70);  // the bars in colour

  h.backend.Extended(key::kAltC);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(vw.CurrentScheme, 0);
  EXPECT_EQ(h.Text(1, 2).fg, 0u);
  EXPECT_EQ(h.Attr(1, 2), 0x07);

  for (int i = 0; i < 5; ++i) h.backend.Extended(key::kAltC);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(vw.CurrentScheme, 5);
  EXPECT_EQ(h.Attr(1, 2), 0x0F);
  EXPECT_EQ(h.Attr(1, 1), 0x4F);

  for (int i = 0; i < 14; ++i) h.backend.Extended(key::kAltC);
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(vw.CurrentScheme, 19);
  EXPECT_EQ(h.Text(1, 2).fg, platform::kColourDefault);
}

// The key bar counts the document's own lines, 64-bit wide: a line number
// of six digits takes its room, and the share counts every line.
TEST(DocumentPaneTest, TheKeyBarCountsTheDocumentsLines) {
  store::Document d;
  d.title = "Long";
  d.lines.resize(123456);
  d.lines.back().text = "the last line";
  ReaderHarness h(Store(d));
  h.backend.Extended(key::kEnd);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 123456u - 23u);
  EXPECT_EQ(h.Utf8Row(24, 1, 13), "the last line");
  EXPECT_EQ(h.Row(25, 1, 15), " L:123456 100% ");
  EXPECT_THAT(h.Row(25), HasSubstr("<Q>uit"));
}

// The title bar holds a UTF-8 title cut at a cluster boundary: a wide
// character that would cross into the commands' room is left out whole.
TEST(DocumentPaneTest, TheTitleIsCutAtAClusterBoundary) {
  store::Document d = Lines({"x"});
  d.title = std::string("Заголовок ") + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "語";
    return s;
  }();
  ReaderHarness h(Store(d));
  EXPECT_EQ(h.Run(), -1);
  // Columns 2..72 hold the title: 10 letters and a blank, then 30 wide
  // characters (60 columns) end at column 71; column 72 is blank.
  EXPECT_EQ(h.Utf8Row(1, 1, 12), " Заголовок 語");
  EXPECT_EQ(Halves(h, 1, 70, 73), "LR..");
  EXPECT_EQ(h.Utf8Row(1, 72, 80), "  <I>nfo ");
}

// A question on a document's bottom row has the row to itself; a described
// manuscript keeps the key bar's tail beside it.
TEST(DocumentPaneTest, AQuestionOnTheBottomRowClearsTheRestOfTheRow) {
  ReaderHarness doc(Store(Lines({"text"})));
  doc.backend.Key(key::kEsc);
  EXPECT_EQ(doc.Run(), -1);
  EXPECT_EQ(doc.Row(25), "  Quit? (Y/N) Y  " + std::string(63, ' '));

  ReaderHarness manuscript(NumberedLines(3));
  manuscript.backend.Key(key::kEsc);
  EXPECT_EQ(manuscript.Run(), -1);
  EXPECT_THAT(manuscript.Row(25), HasSubstr("<Q>uit"));
}

// The menu of a document: its titled sections, indented by level, in UTF-8;
// more entries than a screen holds come a page at a time, and the choice
// moves the view to the section's first line.
TEST(DocumentPaneTest, TheMenuShowsTheSectionsByLevelAPageAtATime) {
  store::Document d;
  d.title = "Sections";
  for (int i = 1; i <= 100; ++i) {
    d.lines.push_back({"Section line " + std::to_string(i), {}});
    d.sections.push_back({static_cast<uint64_t>(i), i == 1 ? "Глава один" : "Chapter " + std::to_string(i),
                          static_cast<uint8_t>(i % 2 == 0 ? 2 : 1)});
  }
  ReaderHarness h(Store(d));
  h.backend.Key('M');
  EXPECT_EQ(h.Run(), -1);
  // 100 entries, 19 to a column at 25 rows: the first page holds 57 in three
  // columns; entry 1 selected.
  const std::string screen = [&] {
    std::string s;
    for (int row = 1; row <= 25; ++row) s += h.Utf8Row(row) + "\n";
    return s;
  }();
  EXPECT_THAT(screen, HasSubstr("Глава один"));
  EXPECT_THAT(screen, HasSubstr("  Chapter 2"));  // level 2, indented
  EXPECT_THAT(screen, HasSubstr("Chapter 57"));
  EXPECT_THAT(screen, ::testing::Not(HasSubstr("Chapter 58")));
  EXPECT_THAT(screen, HasSubstr("Use arrow keys or type letters: "));

  h.backend.Extended(key::kEnd);
  EXPECT_EQ(h.Continue([&] { viewer::SectionMenu(h.reader->viewer); }), -1);
  std::string second;
  for (int row = 1; row <= 25; ++row) second += h.Utf8Row(row) + "\n";
  EXPECT_THAT(second, HasSubstr("Chapter 100"));
  EXPECT_THAT(second, ::testing::Not(HasSubstr("Chapter 57 ")));

  h.backend.Key(key::kEnter);
  EXPECT_EQ(h.Continue([&] { viewer::SectionMenu(h.reader->viewer); }), std::nullopt);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 99u);
  EXPECT_EQ(h.Utf8Row(2, 1, 16), "Section line 100");
  EXPECT_THAT(h.Utf8Row(1), HasSubstr("\u00A7-Chapter 100"));
}

// The info window shows the document's info lines as UTF-8, centred.
TEST(DocumentPaneTest, TheInfoWindowShowsTheDocumentsInfoLines) {
  store::Document d = Lines({"x"});
  d.info_lines = {"Пример.md", "Markdown, 1 line"};
  ReaderHarness h(Store(d), DocumentScreenConfig(120, 30));
  h.backend.Key('i');
  EXPECT_EQ(h.Run(), -1);
  // The window of 80 x 25 centred on 120 x 30: its lines from row 10.
  EXPECT_THAT(h.Utf8Row(10), HasSubstr("Пример.md"));
  EXPECT_THAT(h.Utf8Row(11), HasSubstr("Markdown, 1 line"));
  h.backend.Key('x');
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_EQ(h.Utf8Row(10, 1, 5), "     ");  // the pane back as it was
}

// The key summary stands in the middle of a wide screen, and from the top
// row of one too short for it to be centred.
TEST(DocumentPaneTest, TheKeySummaryFitsTheScreen) {
  ReaderHarness wide(Store(Lines({"x"})), DocumentScreenConfig(200, 60));
  wide.backend.Key('h');
  EXPECT_EQ(wide.Run(), -1);
  // 60 columns from column 71, centred as on 80 columns from 11, and as
  // many rows as a document's commands take, centred on the pane's 58 rows.
  int top = 0, bottom = 0;
  for (int row = 2; row <= 59; ++row) {
    if (top == 0 && wide.Utf8Row(row, 71, 72) == " ┌") top = row;
    if (wide.Utf8Row(row, 71, 72) == " └") bottom = row;
  }
  ASSERT_GT(top, 0);
  ASSERT_GT(bottom, top + 3);
  EXPECT_THAT(wide.Utf8Row(top, 71, 130), HasSubstr(" Keys "));
  EXPECT_EQ(wide.Utf8Row(top, 129, 130), "┐ ");  // the frame one column inside
  EXPECT_EQ(wide.Utf8Row(bottom, 129, 130), "┘ ");
  EXPECT_LE(std::abs((top - 2) - (59 - bottom)), 1);  // as many pane rows above as below
  EXPECT_THAT(wide.Utf8Row(top + 2, 75, 130), HasSubstr("Up, k"));

  ReaderHarness shortest(Store(Lines({"x"})), DocumentScreenConfig(80, 12));
  shortest.backend.Key('h');
  EXPECT_EQ(shortest.Run(), -1);
  EXPECT_THAT(shortest.Utf8Row(1), HasSubstr(" Keys "));
}

// A resize of a document's screen draws the pane and the bars at the new
// size from the same top line.
TEST(DocumentPaneTest, AResizeDrawsTheScreenAgainAtItsNewSize) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("Line " + std::to_string(i));
  ReaderHarness h(Store(Lines(lines)));
  h.backend.Extended(key::kDown).Resize(120, 40);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, 6), "Line 2");
  EXPECT_EQ(h.Utf8Row(39, 1, 7), "Line 39");
  EXPECT_EQ(h.Utf8Row(1, 110, 120), "    <I>nfo ");
  EXPECT_THAT(h.Row(40, 1, 16), HasSubstr(" L:   39  39%"));
}

}  // namespace
}  // namespace quire::testing
