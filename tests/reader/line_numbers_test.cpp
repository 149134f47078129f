// Line numbers in a column of their own (-N), cell by cell: the numbers in
// the bars' attribute right-aligned in 7 digits and a blank, the text from
// the column after them, a wrapped line's number on its first row only,
// search hits marked in the text's cells, sideways scrolling that leaves the
// numbers standing, resizes and Markdown laid out for the narrower text, a
// column that widens with the line count, T writing no numbers, and the
// described manuscript showing none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/document_import.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "reader/command_loop.h"
#include "store/document.h"
#include "support/reader_fixture.h"
#include "viewer/display_rows.h"
#include "viewer/pane.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// The document imported from `text`, as quire -N FILE opens it.
std::unique_ptr<ReaderHarness> Open(std::string_view text, import::Format format, int columns,
                                    int rows) {
  auto h = OpenImported(text, format, columns, rows);
  h->reader->viewer.line_numbers = true;
  return h;
}

// Line N: "line N " and N times "abcdefghij".
std::string LineOf(int n) {
  std::string line = "line " + std::to_string(n) + " ";
  for (int k = 0; k < n; ++k) line += "abcdefghij";
  return line;
}

std::string GrowingLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += LineOf(i) + "\n";
  return text;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The number column's cells: 'N' the numbers' attribute, 't' the text's.
std::string Looks(const ReaderHarness& h, int row, int from, int to) {
  const viewer::Palette& p = h.reader->viewer.palette;
  return h.AttrLetters(row, from, to, {{p.number_attr, 'N'}, {p.TextAttr, 't'}});
}

void Continue(ReaderHarness& h) {
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// At 60 columns the column takes 8 (7 digits, a blank) and the text the
// other 52: line 5 (57 positions) wraps onto a second row, whose number
// cells stay blank; the bar counts the document's lines as before.
TEST(LineNumbers, StandInAColumnOfTheirOwnBeforeTheText) {
  auto h = Open(GrowingLines(30), import::Format::kPlainText, 60, 20);
  EXPECT_EQ(h->Run(), -1);
  const viewer::Palette& p = h->reader->viewer.palette;
  EXPECT_EQ(p.number_attr, p.BarAttr);
  EXPECT_NE(p.number_attr, p.TextAttr);
  EXPECT_EQ(h->Utf8Row(2), "      1 " + LineOf(1) + std::string(35, ' '));
  EXPECT_EQ(Looks(*h, 2, 1, 10), "NNNNNNNttt");
  EXPECT_EQ(h->Utf8Row(6), "      5 " + LineOf(5).substr(0, 52));
  EXPECT_EQ(Trimmed(h->Utf8Row(7)), "        " + LineOf(5).substr(52));
  EXPECT_EQ(Looks(*h, 7, 1, 9), "NNNNNNNtt");
  EXPECT_EQ(h->Utf8Row(8, 1, 16), "      6 line 6 a");
  // 18 pane rows: lines 1..4 one each, 5..9 two each, 10 three, 11 one.
  EXPECT_EQ(h->Utf8Row(20, 1, 14), " L:   11  37% ");

  // Down a row at a time, and End: the rows scrolled in are numbered too.
  h->backend.Extended(key::kDown);
  Continue(*h);
  EXPECT_EQ(h->Utf8Row(2, 1, 16), "      2 line 2 a");
  EXPECT_EQ(h->Utf8Row(18, 1, 16), "     11 line 11 ");
  EXPECT_EQ(h->Utf8Row(19, 1, 9), "        e");
  h->backend.Extended(key::kEnd);
  Continue(*h);
  // Line 30 (308 positions) takes 6 rows; its last holds 48 of them.
  EXPECT_EQ(Trimmed(h->Utf8Row(19)), "        " + LineOf(30).substr(260));
  EXPECT_EQ(h->Utf8Row(14, 1, 16), "     30 line 30 ");
  EXPECT_EQ(h->Utf8Row(20, 1, 14), " L:   30 100% ");
}

// T and P write the document's text, without its numbers, and the info window
// leaves the column as it was.
TEST(LineNumbers, AreShownOnlyNeverWrittenAndAWindowPutsThemBack) {
  auto h = Open("one\ntwo\nthree\n", import::Format::kPlainText, 80, 25);
  EXPECT_EQ(h->Run(), -1);
  EXPECT_EQ(h->Utf8Row(3, 1, 11), "      2 two");
  char folder[] = "/tmp/quire-numbersXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/out.txt";
  h->backend.Key('w').Type(file).Key(key::kEnter);
  reader::Session& r = *h->reader;
  h->Continue([&] { output::SendToFile(r.viewer, r.output); });
  EXPECT_EQ(ReadFile(file), "one\ntwo\nthree\n");
  std::filesystem::remove_all(folder);
  // P: Epson, the whole document, the default length, no pause.
  h->backend.Key('e').Key('w').Key(key::kEnter).Key('n');
  h->Continue([&] { output::PrintRange(r.viewer, r.output); });
  EXPECT_NE(h->backend.printer_bytes.find("\r\none\r\ntwo\r\nthree\r\n"), std::string::npos)
      << h->backend.printer_bytes;

  h->backend.Key('i').Key(' ');
  Continue(*h);
  EXPECT_EQ(h->Utf8Row(3, 1, 11), "      2 two");
  EXPECT_EQ(Looks(*h, 3, 1, 8), "NNNNNNNt");
}

// A hit is marked in the cells its bytes stand in, past the column: on a
// wrapped line's third row (position 140: 36 positions into it), and on a
// chopped line scrolled sideways so far that it shows.
TEST(LineNumbers, AHitIsMarkedWhereItStandsBesideTheNumbers) {
  const std::string text = GrowingLines(5) + std::string(140, 'x') + "needle\n";
  for (const char* search : {"Fneedle\rG", "/needle\r"}) {
    auto h = Open(text, import::Format::kPlainText, 60, 20);
    h->backend.Type(search);
    EXPECT_EQ(h->Run(), -1);
    const uint8_t match = h->reader->viewer.palette.MatchAttr;
    // Line 6 starts on screen row 8 (line 5 takes two rows).
    EXPECT_EQ(h->Utf8Row(8, 1, 10), "      6 xx") << search;
    EXPECT_EQ(h->Utf8Row(10, 1, 8), "        ") << search;
    EXPECT_EQ(Trimmed(h->Utf8Row(10)), "        " + std::string(36, 'x') + "needle") << search;
    EXPECT_NE(h->Attr(44, 10), match) << search;
    for (int col = 45; col <= 50; ++col) EXPECT_EQ(h->Attr(col, 10), match) << search << col;
    EXPECT_NE(h->Attr(51, 10), match) << search;
    EXPECT_EQ(Looks(*h, 10, 1, 7), "NNNNNNN") << search;
  }

  auto h = Open(std::string(150, 'x') + "needle\nshort\n", import::Format::kPlainText, 60, 20);
  h->reader->viewer.chop_long_lines = true;
  h->backend.Type("/needle\r");
  EXPECT_EQ(h->Run(), -1);
  // The hit ends past the 52 text columns: its start half of them in.
  EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 124u);
  EXPECT_EQ(h->Utf8Row(2, 1, 8), "      1 ");
  EXPECT_EQ(h->Utf8Row(2, 35, 40), "needle");
  EXPECT_EQ(h->Attr(35, 2), h->reader->viewer.palette.MatchAttr);
  EXPECT_EQ(h->Attr(40, 2), h->reader->viewer.palette.MatchAttr);
  EXPECT_NE(h->Attr(34, 2), h->reader->viewer.palette.MatchAttr);
}

// Chopped lines scroll sideways by half the text's width and to the end of
// the longest on the screen in the last column; the numbers stay.
TEST(LineNumbers, StayWhenTheTextScrollsSideways) {
  auto h = Open(GrowingLines(30), import::Format::kPlainText, 60, 20);
  h->reader->viewer.chop_long_lines = true;
  h->backend.Extended(key::UpperCode(key::kCtrlRight));
  EXPECT_EQ(h->Run(), -1);
  const viewer::ViewState& v = h->reader->viewer.view;
  EXPECT_EQ(v.HorizontalOffset, 26u);
  EXPECT_EQ(h->Utf8Row(8), "      7 " + LineOf(7).substr(26) + " ");
  EXPECT_EQ(Looks(*h, 8, 1, 9), "NNNNNNNtt");
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "      1");

  // Line 18, the longest on the screen, is 188 positions: offset 136.
  h->backend.Extended(key::UpperCode(key::kCtrlEnd));
  Continue(*h);
  EXPECT_EQ(v.HorizontalOffset, 136u);
  EXPECT_EQ(h->Utf8Row(19), "     18 " + LineOf(18).substr(136));
  // Right stops at the document's widest line's end: line 30, 308.
  h->backend.Extended(key::UpperCode(key::kCtrlHome));
  for (int i = 0; i < 300; ++i) h->backend.Extended(key::kRight);
  Continue(*h);
  EXPECT_EQ(v.HorizontalOffset, 308u - 52u);
  EXPECT_EQ(h->Utf8Row(2, 1, 8), "      1 ");
}

// A table wider than the text moves sideways as a whole within the text's
// columns, its right frame at last in the screen's last column; the
// numbers beside it stay.
TEST(LineNumbers, StayBesideATableMovedSidewaysAsAWhole) {
  std::string text = "Intro.\n\n|";
  for (int c = 1; c <= 11; ++c) text += " Col" + std::to_string(c) + " |";
  text += " Last |\n|";
  for (int c = 1; c <= 12; ++c) text += "---|";
  text += "\n|";
  for (int c = 1; c <= 11; ++c) text += " aaaaaaaaaa |";
  text += " zebra |\n";
  auto h = Open(text, import::Format::kMarkdown, 80, 25);
  EXPECT_EQ(h->Run(), -1);
  std::vector<std::string> numbers;
  for (int r = 2; r <= 9; ++r) numbers.push_back(h->Utf8Row(r, 1, 8));
  EXPECT_EQ(numbers[0], "      1 ");
  EXPECT_EQ(h->Utf8Row(5, 9, 17), "  \xE2\x94\x82 Col1 ");
  h->backend.Extended(key::UpperCode(key::kCtrlEnd));
  Continue(*h);
  // 110 positions, 72 text columns: moved by 38.
  EXPECT_EQ(h->reader->viewer.no_wrap_offset, 38u);
  EXPECT_EQ(h->Utf8Row(5, 72, 80), "\xE2\x94\x82 Last  \xE2\x94\x82");
  for (int r = 2; r <= 9; ++r) EXPECT_EQ(h->Utf8Row(r, 1, 8), numbers[r - 2]) << r;
}

// A resize measures the text again beside the column; Markdown is laid out
// for the text's columns, less its margin.
TEST(LineNumbers, AResizeWrapsTheTextAgainBesideTheColumn) {
  auto h = Open(GrowingLines(60), import::Format::kPlainText, 80, 25);
  EXPECT_EQ(h->Run(), -1);
  // 72 text columns: line 7 (77 positions) wraps after 72.
  EXPECT_EQ(h->Utf8Row(8), "      7 " + LineOf(7).substr(0, 72));
  h->backend.Resize(120, 40);
  Continue(*h);
  // 112: line 10 (107) fits, line 11 (117) wraps.
  EXPECT_EQ(Trimmed(h->Utf8Row(11)), "     10 " + LineOf(10));
  EXPECT_EQ(h->Utf8Row(12), "     11 " + LineOf(11).substr(0, 112));
  EXPECT_EQ(Trimmed(h->Utf8Row(13)), "        " + LineOf(11).substr(112));
  h->backend.Resize(40, 10);
  Continue(*h);
  EXPECT_EQ(h->Utf8Row(2), "      1 " + LineOf(1) + std::string(15, ' '));
  EXPECT_EQ(Trimmed(h->Utf8Row(3)), "      2 " + LineOf(2));
  EXPECT_EQ(h->Utf8Row(4), "      3 " + LineOf(3).substr(0, 32));

  struct Case {
    int columns;
    int width;  // Markdown's: the text's columns less the margin's 2
  } cases[] = {{80, 70}, {100, 90}, {200, 100}};
  std::string markdown = "# Title\n\n";
  for (int w = 0; w < 200; ++w) markdown += "word" + std::to_string(w) + "\n";
  for (const Case& c : cases) {
    auto md = Open(markdown, import::Format::kMarkdown, c.columns, 25);
    EXPECT_EQ(md->Run(), -1);
    EXPECT_EQ(md->reader->markdown_width, c.width) << c.columns;
    // The heading is source line 1, its rule beside no number; the
    // paragraph starts on source line 3 and each row on its first word's.
    EXPECT_EQ(md->Utf8Row(2, 1, 15), "      1   Title") << c.columns;
    EXPECT_EQ(md->Utf8Row(3, 1, 10), "          ") << c.columns;
    EXPECT_EQ(md->Utf8Row(5, 1, 16), "      3   word0 ") << c.columns;
    const std::string second = md->Utf8Row(6);
    const size_t word = second.find("word");
    ASSERT_EQ(word, 10u) << c.columns;
    const std::string number = std::to_string(std::stoi(second.substr(word + 4)) + 3);
    EXPECT_EQ(second.substr(0, 10), std::string(7 - number.size(), ' ') + number + "   ")
        << c.columns;
    size_t longest = 0;
    for (int r = 2; r < 25; ++r) longest = std::max(longest, Trimmed(md->Utf8Row(r)).size());
    EXPECT_LE(longest, static_cast<size_t>(8 + 2 + c.width)) << c.columns;
    EXPECT_GT(longest, static_cast<size_t>(8 + 2 + c.width - 8)) << c.columns;
  }
}

// The column is as wide as the last line's number needs, 7 digits at the
// least; when the count grows past that, the column widens and the text
// narrows (rows measured again), as when more of a pipe has come.
TEST(LineNumbers, TheColumnWidensWithTheLineCount) {
  store::Document d;
  d.title = "Document";
  for (int i = 0; i < 3; ++i) d.lines.push_back({std::string(75, 'a' + i), {}});
  auto document = std::make_unique<store::MemoryDocument>(std::move(d));
  store::MemoryDocument* grows = document.get();
  ReaderHarness h(std::move(document), DocumentScreenConfig(80, 25));
  viewer::Viewer& vw = h.reader->viewer;
  vw.line_numbers = true;
  vw.source_lines = {1, 2, 9999999};
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Utf8Row(2, 1, 9), "      1 a");
  EXPECT_EQ(h.Utf8Row(6), "9999999 " + std::string(72, 'c'));
  EXPECT_EQ(Trimmed(h.Utf8Row(7)), "        ccc");

  grows->document().lines.push_back({"d", {}});
  vw.source_lines.push_back(10000000);
  vw.view.TotalLines = grows->LineCount();
  viewer::ForgetRows(vw);
  viewer::RedrawPane(vw);
  EXPECT_EQ(vw.view.text_column, 10);
  EXPECT_EQ(h.Utf8Row(2, 1, 10), "       1 a");
  EXPECT_EQ(h.Utf8Row(6), " 9999999 " + std::string(71, 'c'));
  EXPECT_EQ(Trimmed(h.Utf8Row(7)), "         cccc");
  EXPECT_EQ(h.Utf8Row(8), "10000000 d" + std::string(70, ' '));
  EXPECT_EQ(Looks(h, 8, 1, 10), "NNNNNNNNtt");
}

// Tab takes the links the text's columns show: one past them is not on the
// screen, so Tab scrolls sideways; one inside is selected and shown in the
// bars' colours in its own cells, past the column.
TEST(LineNumbers, TabSelectsTheLinksTheTextColumnsShow) {
  struct Case {
    uint64_t at;        // the link's first byte
    bool selected;
    uint64_t offset;    // HorizontalOffset after Tab
  } cases[] = {{55, false, 8}, {10, true, 0}};
  for (const Case& c : cases) {
    store::Document d;
    d.title = "Document";
    store::StyleRun link;
    link.begin = c.at;
    link.length = 4;
    link.flags = store::kLink;
    link.link = 0;
    d.lines.push_back({std::string(c.at, 'x') + "link" + std::string(40, 'y'), {link}});
    d.lines.push_back({"short", {}});
    d.links = {"#nowhere"};
    ReaderHarness h(std::make_unique<store::MemoryDocument>(std::move(d)),
                    DocumentScreenConfig(60, 20));
    h.reader->viewer.line_numbers = true;
    h.reader->viewer.chop_long_lines = true;
    h.backend.Key(key::kTab);
    EXPECT_EQ(h.Run(), -1);
    EXPECT_EQ(h.reader->places.has_selection, c.selected) << c.at;
    EXPECT_EQ(h.reader->viewer.view.HorizontalOffset, c.offset) << c.at;
    EXPECT_EQ(h.Utf8Row(2, 1, 8), "      1 ") << c.at;
    if (c.selected) {
      const std::map<uint8_t, char> legend = {{h.reader->viewer.palette.BarAttr, 'S'}};
      EXPECT_EQ(h.AttrLetters(2, 18, 23, legend), "?SSSS?");
      EXPECT_EQ(h.Utf8Row(2, 19, 22), "link");
    }
  }
}

// A described manuscript shows no numbers whatever the switch says.
TEST(LineNumbers, ADescribedManuscriptShowsNone) {
  ReaderHarness h(NumberedLines(30));
  h.reader->viewer.line_numbers = true;
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(2, 1, 8), "Line 1  ");
  EXPECT_EQ(h.reader->viewer.view.text_column, 1);
}

}  // namespace
}  // namespace quire::testing
