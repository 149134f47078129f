// Document cells on the emulated screen: PutCells writes the look-alike
// byte, the attribute and the text cell; every old write path keeps the text
// cells consistent (a byte written the old way clears its text cell, the
// BIOS scroll moves them, a pop-up puts them back); screens of a document's
// size, from 40 x 10 to 200 x 60 and past it, and resizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "machine.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace quire::console {
namespace {

using platform::CellText;
using testing::TestMachine;

platform::MachineConfig Document(int columns, int rows) {
  platform::MachineConfig m;
  m.document = true;
  m.columns = columns;
  m.rows = rows;
  m.styles = platform::kStylesShown;
  m.unicode = true;
  return m;
}

// Document cells for UTF-8 text, one cluster a code point except for the
// clusters given whole; '\t' after a cluster makes it two columns wide.
std::vector<DocumentCell> Cells(platform::Pc& pc, const std::vector<std::string>& clusters,
                                uint8_t attr, uint8_t style = 0, uint32_t fg = 0) {
  std::vector<DocumentCell> cells;
  for (std::string c : clusters) {
    const bool wide = !c.empty() && c.back() == '\t';
    if (wide) c.pop_back();
    DocumentCell cell;
    cell.attr = attr;
    cell.text.glyph = platform::InternCluster(pc, c);
    cell.text.style = static_cast<uint8_t>(style | (wide ? platform::kStyleWideLeft : 0));
    cell.text.fg = fg;
    cell.ch = LookAlikeByte(platform::FirstCodePoint(pc, cell.text.glyph));
    cells.push_back(cell);
    if (wide) {
      DocumentCell right = cell;
      right.ch = ' ';
      right.text.glyph = 0;
      right.text.style = static_cast<uint8_t>(style | platform::kStyleWideRight);
      cells.push_back(right);
    }
  }
  return cells;
}

std::vector<std::string> Each(const std::string& s) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < s.size();) {
    const size_t from = pos;
    char32_t ch = 0;
    NextCodePoint(s, &pos, &ch);
    out.push_back(s.substr(from, pos - from));
  }
  return out;
}

TEST(DocumentCells, AreWrittenWithLookAlikesAndReadBackAsUtf8) {
  TestMachine m(Document(120, 40));
  auto& pc = m.pc;
  ASSERT_EQ(pc.columns, 120);
  ASSERT_EQ(pc.rows, 40);
  PutCells(m.c, 5, 3, Cells(pc, Each("Привет, ½ мир"), 0x07, platform::kStyleBold));
  PutCells(m.c, 1, 4, Cells(pc, {"漢\t", "字\t", "👨‍👩‍👧\t", "e\u0301", "!"}, 0x1E));
  EXPECT_EQ(platform::RowUtf8(pc, 3, 5, 17), "Привет, ½ мир");
  // What a terminal without UTF-8 and ReadCharAt see: the look-alikes.
  EXPECT_EQ(platform::RowText(pc, 3, 5, 17), "??????, \xAB ???");
  EXPECT_EQ(ReadCharAt(m.c, 11, 3), ',');
  EXPECT_EQ(platform::RowUtf8(pc, 4, 1, 8), "漢字👨‍👩‍👧e\u0301!");
  EXPECT_EQ(platform::RowUtf8(pc, 4, 2, 3), " 字");  // a half shows a blank
  EXPECT_EQ(platform::TextAt(pc, 5, 3).style, platform::kStyleBold);
  EXPECT_EQ(platform::AttrAt(pc, 2, 4), 0x1E);
  EXPECT_EQ(platform::TextAt(pc, 2, 4).style, platform::kStyleWideRight);
  // The pool holds each cluster once.
  const size_t pooled = pc.clusters.texts.size();
  PutCells(m.c, 1, 5, Cells(pc, {"👨‍👩‍👧\t", "e\u0301"}, 0x07));
  EXPECT_EQ(pc.clusters.texts.size(), pooled);
  // Past the screen's last cell: dropped and counted.
  const uint64_t refused = m.c.refused_requests;
  PutCells(m.c, 118, 40, Cells(pc, Each("abcdef"), 0x07));
  EXPECT_EQ(platform::RowUtf8(pc, 40, 118, 120), "abc");
  EXPECT_EQ(m.c.refused_requests, refused + 1);
}

// Each old write path over document cells: the cells it writes lose their
// text (or, for a new attribute, their colours), the others keep theirs.
TEST(DocumentCells, OldWritePathsClearTheTextCellsTheyWrite) {
  struct Case {
    const char* name;
    void (*write)(TestMachine&);
    const char* row;      // row 2, columns 1..10, as UTF-8 afterwards
    bool glyph_kept_at_3;  // column 3 keeps its glyph
  } cases[] = {
      {"PutText", [](TestMachine& t) { PutText(t.c, 3, 2, 0x70, "ab"); }, "ЖЖabЖЖЖЖЖЖ", false},
      {"WriteChars", [](TestMachine& t) { WriteChars(t.c, 3, 2, "ab"); }, "ЖЖabЖЖЖЖЖЖ", false},
      {"FillArea", [](TestMachine& t) { FillArea(t.c, 3, 2, 4, 2, 7, 0, '#'); }, "ЖЖ##ЖЖЖЖЖЖ", false},
      {"ClearArea", [](TestMachine& t) { ClearArea(t.c, 3, 2, 4, 2, 7, 0); }, "ЖЖ  ЖЖЖЖЖЖ", false},
      {"PaintAttr keeps the glyph", [](TestMachine& t) { PaintAttr(t.c, 3, 2, 0x4F, 2); },
       "ЖЖЖЖЖЖЖЖЖЖ", true},
      {"WriteArea",
       [](TestMachine& t) {
         const uint8_t cells[] = {'x', 7, 'y', 7};
         WriteArea(t.c, 3, 2, 4, 2, cells);
       },
       "ЖЖxyЖЖЖЖЖЖ", false},
      {"console text output",
       [](TestMachine& t) {
         platform::ConsoleGotoXY(t.pc, 3, 2);
         platform::ConsoleWrite(t.pc, "ab");
       },
       "ЖЖabЖЖЖЖЖЖ", false},
  };
  for (const Case& k : cases) {
    TestMachine m(Document(60, 12));
    PutCells(m.c, 1, 2, Cells(m.pc, Each("ЖЖЖЖЖЖЖЖЖЖ"), 0x07, 0, platform::kColourDefault));
    k.write(m);
    EXPECT_EQ(platform::RowUtf8(m.pc, 2, 1, 10), k.row) << k.name;
    const CellText t3 = platform::TextAt(m.pc, 3, 2);
    EXPECT_EQ(t3.glyph != 0, k.glyph_kept_at_3) << k.name;
    EXPECT_EQ(t3.fg, 0u) << k.name << ": the written cell shows its attribute's colour";
    EXPECT_EQ(platform::TextAt(m.pc, 5, 2).fg, platform::kColourDefault) << k.name;
  }
}

TEST(DocumentCells, TheBiosScrollMovesTextCellsWithTheBytes) {
  TestMachine m(Document(80, 20));
  auto& pc = m.pc;
  for (int row = 1; row <= 20; ++row) {
    PutCells(m.c, 1, row, Cells(pc, Each("строка " + std::to_string(row)), 0x07));
  }
  platform::BiosScrollWindow(pc, platform::BiosWindow{2, 0, 17, 79}, 1, 0x07, false);
  EXPECT_EQ(platform::RowUtf8(pc, 3, 1, 9), "строка 4 ");
  EXPECT_EQ(platform::RowUtf8(pc, 17, 1, 9), "строка 18");
  EXPECT_EQ(platform::RowUtf8(pc, 18, 1, 9), "         ");  // came in blank
  EXPECT_EQ(platform::TextAt(pc, 1, 18).glyph, 0u);
  EXPECT_EQ(platform::RowUtf8(pc, 19, 1, 9), "строка 19");  // outside the window
  platform::BiosScrollWindow(pc, platform::BiosWindow{2, 0, 17, 79}, 1, 0x07, true);
  EXPECT_EQ(platform::RowUtf8(pc, 4, 1, 9), "строка 4 ");
  EXPECT_EQ(platform::RowUtf8(pc, 3, 1, 9), "         ");
}

TEST(DocumentCells, APopupOverDocumentCellsGivesThemBackWhole) {
  TestMachine m(Document(200, 60));
  auto& pc = m.pc;
  for (int row = 1; row <= 60; ++row) {
    PutCells(m.c, 1, row,
             Cells(pc, {"行\t", "к", "😀\t", "a\u0308", std::to_string(row % 10)}, 0x17,
                   platform::kStyleItalic, platform::kColourRgb | 0x123456));
  }
  const std::vector<uint8_t> vram = pc.vram;
  const std::vector<CellText> text = pc.text;
  OpenPopup(m.c, 2, 5, 150, 55, 15, 1, 2);
  OpenPopup(m.c, 100, 50, 199, 60, 15, 4, 1);
  EXPECT_EQ(platform::TextAt(pc, 3, 10).glyph, 0u);  // the frame is no document cell
  ClosePopup(m.c);
  ClosePopup(m.c);
  EXPECT_TRUE(pc.vram == vram);
  EXPECT_TRUE(pc.text == text);
  EXPECT_EQ(platform::RowUtf8(pc, 30, 1, 7), "行к😀a\u03080");
}

// 40 x 10 is the least, 255 x 255 the most; a described screen stays 80
// columns whatever the config asks.
TEST(DocumentCells, ScreenSizes) {
  struct Case {
    platform::MachineConfig config;
    int columns, rows;
    uint8_t bios_columns;
  } cases[] = {
      {Document(120, 40), 120, 40, 120}, {Document(200, 60), 200, 60, 200},
      {Document(40, 10), 40, 10, 40},    {Document(20, 5), 40, 10, 40},
      {Document(400, 300), 255, 255, 255},
  };
  for (const Case& k : cases) {
    TestMachine m(k.config);
    EXPECT_EQ(m.pc.columns, k.columns);
    EXPECT_EQ(m.pc.rows, k.rows);
    EXPECT_EQ(platform::BiosReadVideoState(m.pc).columns, k.bios_columns);
    EXPECT_EQ(m.pc.console.win_x2, k.columns);
    EXPECT_EQ(m.pc.console.win_y2, k.rows);
    // The last cell is there, the one after it is not.
    EXPECT_NE(platform::CellPtr(m.pc, k.columns, k.rows), nullptr);
    EXPECT_EQ(platform::CellPtr(m.pc, k.columns + 1, k.rows), nullptr);
    PutText(m.c, 1, static_cast<uint8_t>(k.rows), 0x07, "end");
    EXPECT_EQ(platform::RowText(m.pc, k.rows, 1, 3), "end");
  }
  platform::MachineConfig described;
  described.columns = 200;
  described.rows = 60;
  TestMachine d(described);
  EXPECT_EQ(d.pc.columns, 80);
  EXPECT_EQ(d.pc.rows, 50);
  EXPECT_EQ(d.pc.vram.size(), 80u * 50 * 2);
}

TEST(DocumentCells, AResizeGivesABlankScreenOfTheNewSizeAndTellsTheProgram) {
  TestMachine m(Document(120, 40));
  auto& pc = m.pc;
  PutCells(m.c, 1, 1, Cells(pc, Each("до"), 0x07));
  m.backend.Resize(90, 30).Resize(100, 35).Key('q');
  const platform::KeyStroke first = platform::BiosReadKey(pc);
  EXPECT_EQ(first.ch, 0);
  EXPECT_EQ(first.scan, platform::key::kResize);
  EXPECT_TRUE(pc.resized);
  EXPECT_EQ(pc.columns, 90);
  EXPECT_EQ(pc.rows, 30);
  EXPECT_EQ(platform::RowUtf8(pc, 1, 1, 2), "  ");
  EXPECT_EQ(platform::TextAt(pc, 1, 1).glyph, 0u);
  EXPECT_EQ(pc.console.win_x2, 90);
  const platform::KeyStroke second = platform::BiosReadKey(pc);
  EXPECT_EQ(second.scan, platform::key::kResize);
  EXPECT_EQ(pc.columns, 100);
  EXPECT_EQ(platform::BiosReadKey(pc).ch, 'q');

  // A described screen keeps its size, and no resize key comes.
  TestMachine d;
  d.backend.Resize(120, 40).Key('x');
  EXPECT_EQ(platform::BiosReadKey(d.pc).ch, 'x');
  EXPECT_EQ(d.pc.columns, 80);
  EXPECT_FALSE(d.pc.resized);
}

TEST(DocumentCells, LookAlikeBytes) {
  struct Case {
    char32_t c;
    uint8_t byte;
  } cases[] = {{U'a', 'a'}, {U'~', '~'}, {U'½', 0xAB}, {U'─', 0xC4}, {U'Ж', '?'},
               {U'漢', '?'}, {U'§', '?'}, {0, ' '}};
  for (const Case& k : cases) EXPECT_EQ(LookAlikeByte(k.c), k.byte) << static_cast<int>(k.c);
}

}  // namespace
}  // namespace quire::console
