// Tests of the screen output services: attributes, text placement, areas,
// frames, pop-ups, cursor operations, character runs and the text search.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/machine.h"

namespace quire::console {
namespace {

using platform::Adapter;
using platform::AttrAt;
using platform::CharAt;
using testing::Machine;
using testing::TestMachine;

// ---------------------------------------------------------------- MakeAttr

TEST(MakeAttrTest, BackgroundTimesSixteenPlusForegroundUnmasked) {
  struct Case {
    uint8_t fg, bg, attr;
  };
  // With background 8, 8 * 16 + 15 = 143, or 0x8F. A foreground above 15 runs into the
  // background's bits: 20 + 2 * 16 = 52, or 0x34, which reads as colour 4 on background 3.
  const Case cases[] = {
      {15, 1, 0x1F}, {0, 3, 0x30}, {14, 1, 0x1E}, {7, 0, 0x07},
      {15, 8, 0x8F},  // a bright background sets bit 7
      {0, 16, 0x00},  // 256 wraps to 0: the background is not masked
      {17, 0, 0x11},  // nor is the foreground
      {20, 2, 0x34},
  };
  for (const Case& k : cases)
    EXPECT_EQ(MakeAttr(k.fg, k.bg), k.attr) << int(k.fg) << "," << int(k.bg);
}

// ---------------------------------------------------------------- PutText

TEST(PutTextTest, WrapsPastColumn80IntoTheNextRow) {
  TestMachine m;
  m.Fill('.', 0x07);
  // Columns 78 to 80 take ABC, and D and E go on at column 1 of row 4, because the cells of the
  // rows follow one another in memory.
  PutText(m.c, 78, 3, 0x1E, "ABCDE");
  EXPECT_EQ(m.Row(3, 76, 80), "..ABC");
  EXPECT_EQ(m.Row(4, 1, 4), "DE..");
  EXPECT_EQ(m.Attrs(3, 76, 80, {{0x07, '.'}, {0x1E, 'Y'}}), "..YYY");
  EXPECT_EQ(m.Attrs(4, 1, 4, {{0x07, '.'}, {0x1E, 'Y'}}), "YY..");
  // Wrapping is allowed output, not a refused request.
  EXPECT_EQ(m.c.refused_requests, 0u);
}

TEST(PutTextTest, EmptyTextWritesNothing) {
  TestMachine m;
  m.Fill('.', 0x07);
  PutText(m.c, 5, 5, 0x70, "");
  EXPECT_EQ(m.Row(5, 4, 6), "...");
  // The attribute must stay too: an empty text does not paint even its first cell.
  EXPECT_EQ(AttrAt(m.pc, 5, 5), 0x07);
}

TEST(PutTextTest, CellsPastTheLastOneAreDroppedAndCounted) {
  struct Case {
    const char* name;
    int rows;
    uint8_t col, row;
    std::string_view text;
    int last_row;            // row whose end is checked
    std::string last_cells;  // its columns 77..80
  };
  // From column 79 of the last row, A and B fit and C and D are dropped. On row 26 no cell fits at
  // all.
  const Case cases[] = {
      {"end of 25 rows", 25, 79, 25, "ABCD", 25, "..AB"},
      {"end of 50 rows", 50, 80, 50, "XYZ", 50, "...X"},
      {"row past the screen", 25, 1, 26, "Q", 25, "...."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m(Machine(Adapter::kEgaVga, 3, k.rows));
    m.Fill('.', 0x07);
    // A copy of the whole video memory, since Row cannot show what lies behind the last row.
    const auto before = m.pc.vram;
    PutText(m.c, k.col, k.row, 0x4F, k.text);
    EXPECT_EQ(m.Row(k.last_row, 77, 80), k.last_cells);
    // One refusal for the call, however many cells were dropped: two in the first case, one in the
    // last.
    EXPECT_EQ(m.c.refused_requests, 1u);
    // Nothing beyond the screen's last cell changed.
    const size_t end = static_cast<size_t>(80 * k.rows * 2);
    // A cell is two bytes, so the screen ends at byte 4000 with 25 rows and 8000 with 50. From
    // there on the memory must match the copy.
    EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(end), before.end(),
                           m.pc.vram.begin() + static_cast<long>(end)));
  }
}

TEST(PutTextTest, ColumnZeroWrapsTheSixteenBitOffsetAndIsDropped) {
  // Column 0 of row 1 lies before the first cell; only the cells from
  // column 1 on are written.
  TestMachine m;
  m.Fill('.', 0x07);
  // At two bytes a cell, column 0 of row 1 is offset -2, which is 65534 in 16 bits and far behind
  // the screen, so X is dropped. Y then comes to offset 0, column 1. A loop that gave up at the
  // first bad cell would lose Y and Z.
  PutText(m.c, 0, 1, 0x07, "XYZ");
  EXPECT_EQ(m.Row(1, 1, 4), "YZ..");
  EXPECT_EQ(m.c.refused_requests, 1u);
}

// ------------------------------------------------- WriteChars and PaintAttr

TEST(CellPartsTest, WriteCharsKeepsAttributesAndPaintAttrKeepsCharacters) {
  TestMachine m;
  m.Fill('.', 0x07);
  // The four cells are columns 79 and 80 of row 2 and columns 1 and 2 of row 3.
  PaintAttr(m.c, 79, 2, 0x1F, 4);  // wraps like text
  WriteChars(m.c, 2, 2, "ab");
  EXPECT_EQ(m.Row(2, 1, 4), ".ab.");
  // The new characters keep the old attribute, and further down the newly painted cells keep their
  // dots: each call writes one byte of a cell.
  EXPECT_EQ(m.Attrs(2, 1, 4, {{0x07, '.'}}), "....");
  EXPECT_EQ(m.Row(2, 78, 80), "...");
  EXPECT_EQ(m.Attrs(2, 78, 80, {{0x07, '.'}, {0x1F, 'W'}}), ".WW");
  EXPECT_EQ(m.Attrs(3, 1, 3, {{0x07, '.'}, {0x1F, 'W'}}), "WW.");
  EXPECT_EQ(m.Row(3, 1, 3), "...");
}

// ---------------------------------------------------------------- WriteCentred

TEST(WriteCentredTest, StartColumnAndCut) {
  struct Case {
    uint8_t left, right;
    int length;
    // The start is left + (width - length) / 2, rounded down, so an odd cell goes to the right:
    // for 8..72 and 20 characters, (65 - 20) / 2 = 22, and 8 + 22 = 30.
    int start;  // first column written
  };
  // A text longer than its range starts at the left edge and runs on past the right one: 12
  // characters in 11..20 fill columns 11 to 22.
  const Case cases[] = {
      {1, 80, 39, 21},  // 41 left over: 20 on the left, 21 on the right
      {1, 80, 80, 1},  {1, 80, 100, 1},  // cut to 80
      {1, 80, 0, 0},   // nothing written
      {1, 10, 3, 4},   {11, 20, 10, 11}, {11, 20, 12, 11},
      {8, 72, 20, 30},  // width 65, 45 left over
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.left) + ".." + std::to_string(k.right) + " length " +
                 std::to_string(k.length));
    TestMachine m;
    m.Fill('.', 0x07);
    std::string text;
    // Neighbouring letters differ, so a text shifted by one column does not match.
    for (int i = 0; i < k.length; ++i) text += static_cast<char>('A' + i % 26);
    WriteCentred(m.c, k.left, k.right, 7, 14, 1, text);
    // The cut is at 80 characters, not at the width of the range.
    const int shown = std::min(k.length, 80);
    std::string expected(80, '.');
    // Replaces as many dots as there are characters, so the expected row stays 80 long.
    if (shown > 0) expected.replace(static_cast<size_t>(k.start - 1), static_cast<size_t>(shown),
                                    text.substr(0, static_cast<size_t>(shown)));
    EXPECT_EQ(m.Row(7), expected);
    // For an empty text the start is 0, which is no column to read an attribute from.
    if (shown > 0) {
      EXPECT_EQ(AttrAt(m.pc, k.start, 7), 0x1E);
    }
    EXPECT_EQ(m.Row(8), std::string(80, '.'));  // the cut text does not spill over
  }
}

// ---------------------------------------------------------------- areas

TEST(ClearAreaTest, RightEdgePast80IsTakenAs80) {
  TestMachine m;
  m.Fill('x', 0x07);
  // Without the limit, the eleven columns from 80 to 90 would mean ten cells wrapped into row 6;
  // that row is checked below.
  ClearArea(m.c, 1, 5, 90, 5, 15, 1);
  EXPECT_EQ(m.Row(5), std::string(80, ' '));
  EXPECT_EQ(m.Attrs(5, 1, 80, {{0x1F, 'B'}}), std::string(80, 'B'));
  EXPECT_EQ(m.Row(6), std::string(80, 'x'));
  EXPECT_EQ(AttrAt(m.pc, 1, 6), 0x07);
}

TEST(ClearAreaTest, RectangleAndEmptyRowRange) {
  TestMachine m;
  m.Fill('x', 0x07);
  ClearArea(m.c, 3, 2, 6, 3, 0, 3);
  // Rows 9 to 8 are an empty range. Nothing is swapped, so both rows keep their characters.
  ClearArea(m.c, 10, 9, 20, 8, 0, 4);  // y1 > y2: nothing
  EXPECT_EQ(m.Row(1, 1, 8), "xxxxxxxx");
  EXPECT_EQ(m.Row(2, 1, 8), "xx    xx");
  EXPECT_EQ(m.Row(3, 1, 8), "xx    xx");
  EXPECT_EQ(m.Attrs(3, 1, 8, {{0x07, '.'}, {0x30, 'C'}}), "..CCCC..");
  EXPECT_EQ(m.Row(4, 1, 8), "xxxxxxxx");
  EXPECT_EQ(m.Row(8, 9, 21), std::string(13, 'x'));
  EXPECT_EQ(m.Row(9, 9, 21), std::string(13, 'x'));
}

TEST(FillAreaTest, PaintsThenWritesTheCharacterAndIsNotLimitedTo80) {
  TestMachine m;
  m.Fill('.', 0x07);
  // Columns 78 to 82 make a run of five. Unlike ClearArea, nothing is cut at 80.
  FillArea(m.c, 78, 2, 82, 3, 0, 2, 0xB0);
  // Each row's run of five wraps into columns 1 and 2 of the next row.
  EXPECT_EQ(m.Text(2, 76, 80), "..░░░");
  EXPECT_EQ(m.Text(3, 1, 3), "░░.");
  // Row 3 holds both the end of the run from row 2 and the start of its own.
  EXPECT_EQ(m.Text(3, 76, 80), "..░░░");
  EXPECT_EQ(m.Text(4, 1, 3), "░░.");
  // The attribute wraps together with the character: 0 on 2 gives 0x20.
  EXPECT_EQ(m.Attrs(4, 1, 3, {{0x07, '.'}, {0x20, 'G'}}), "GG.");
  // Wholly inside the screen: the rectangle alone, characters and attributes.
  FillArea(m.c, 2, 6, 4, 7, 0, 2, 0xB0);
  for (int row : {6, 7}) {
    EXPECT_EQ(m.Text(row, 1, 5), ".░░░.");
    EXPECT_EQ(m.Attrs(row, 1, 5, {{0x07, '.'}, {0x20, 'G'}}), ".GGG.");
  }
  EXPECT_EQ(m.Text(8, 1, 5), ".....");
}

TEST(PaintAreaTest, AttributesOnlyOverTheRectangle) {
  TestMachine m;
  m.Fill('z', 0x07);
  PaintArea(m.c, 2, 2, 4, 3, 15, 4);
  const std::map<uint8_t, char> legend{{0x07, '.'}, {0x4F, 'R'}};
  EXPECT_EQ(m.Attrs(1, 1, 5, legend), ".....");
  EXPECT_EQ(m.Attrs(2, 1, 5, legend), ".RRR.");
  EXPECT_EQ(m.Attrs(3, 1, 5, legend), ".RRR.");
  EXPECT_EQ(m.Attrs(4, 1, 5, legend), ".....");
  // The characters under the painted cells are unchanged.
  EXPECT_EQ(m.Row(2, 1, 5), "zzzzz");
}

// ---------------------------------------------------------------- frames

TEST(DrawBoxTest, EveryStyleOnASmallRectangle) {
  struct Case {
    int16_t style;
    std::string top, middle, bottom;  // columns 2..9 of rows 2, 3 and 5
  };
  // Styles 0 to 4 pick a set of pieces: blanks, single, double, and the two mixtures. Other styles
  // use their low byte as the character for corners and edges alike, so a negative number is
  // valid: -60 is 65476 in 16 bits, or 0xFFC4.
  const Case cases[] = {
      {0, "        ", " ...... ", "        "},
      {1, "┌──────┐", "│......│", "└──────┘"},
      {2, "╔══════╗", "║......║", "╚══════╝"},
      {3, "╓──────╖", "║......║", "╙──────╜"},
      {4, "╒══════╕", "│......│", "╘══════╛"},
      {0x1C4, "────────", "─......─", "────────"},  // the low byte, C4h
      {-60, "────────", "─......─", "────────"},    // FFC4h: low byte C4h too
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    TestMachine m;
    m.Fill('.', 0x07);
    // Columns 2 to 9 and rows 2 to 5 are the frame itself, so the inside is columns 3 to 8 of rows
    // 3 and 4.
    DrawBox(m.c, 2, 2, 9, 5, 14, 1, k.style);
    EXPECT_EQ(m.Text(1, 1, 10), "..........");
    EXPECT_EQ(m.Text(2, 2, 9), k.top);
    EXPECT_EQ(m.Text(3, 2, 9), k.middle);
    EXPECT_EQ(m.Text(4, 2, 9), k.middle);
    EXPECT_EQ(m.Text(5, 2, 9), k.bottom);
    EXPECT_EQ(m.Text(6, 1, 10), "..........");
    // Only the two edge cells carry the frame's attribute; the inside keeps its own as well as its
    // characters.
    EXPECT_EQ(m.Attrs(3, 1, 10, {{0x07, '.'}, {0x1E, 'Y'}}), ".Y......Y.");
  }
}

TEST(DrawBoxTest, StyleSevenUsesByteSevenForAllPieces) {
  TestMachine m;
  m.Fill('.', 0x07);
  DrawBox(m.c, 1, 1, 4, 3, 7, 0, 7);
  // Code 7 is a bell when sent to a terminal, but here it must arrive as a cell like other codes.
  // Row compares the raw bytes, without turning them into glyphs.
  EXPECT_EQ(m.Row(1, 1, 5), "\x07\x07\x07\x07.");
  EXPECT_EQ(m.Row(2, 1, 5), "\x07..\x07.");
  EXPECT_EQ(m.Row(3, 1, 5), "\x07\x07\x07\x07.");
}

TEST(DrawBoxTest, WholeScreenDoubleFrameKeepsTheInside) {
  TestMachine m;
  m.Fill('.', 0x1F);
  DrawBox(m.c, 1, 1, 80, 25, 7, 0, 2);
  std::string edge;
  // The glyph takes several bytes in UTF-8, so the edge is built by appending strings and not as a
  // run of one char.
  for (int i = 0; i < 78; ++i) edge += "═";
  EXPECT_EQ(m.Text(1), "╔" + edge + "╗");
  for (int row = 2; row <= 24; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(m.Text(row), "║" + std::string(78, '.') + "║");
    EXPECT_EQ(AttrAt(m.pc, 1, row), 0x07);
    // Column 2 is the first cell inside the frame and keeps the attribute of the fill.
    EXPECT_EQ(AttrAt(m.pc, 2, row), 0x1F);
  }
  EXPECT_EQ(m.Text(25), "╚" + edge + "╝");
  // The frame's last corner is the last cell of the screen, and it fits without a refusal.
  EXPECT_EQ(m.c.refused_requests, 0u);
}

TEST(DrawPanelTest, ClearsAndFramesOneColumnInside) {
  TestMachine m;
  m.Fill('.', 0x07);
  DrawPanel(m.c, 8, 6, 72, 20, 15, 1, 1);
  std::string edge;
  // The panel covers columns 8 to 72 and the frame 9 to 71, which leaves 61 columns between the
  // corners. At the top and bottom there is no margin: the frame lies on rows 6 and 20.
  for (int i = 0; i < 61; ++i) edge += "─";
  EXPECT_EQ(m.Text(5, 7, 73), std::string(67, '.'));
  EXPECT_EQ(m.Text(6, 7, 73), ". ┌" + edge + "┐ .");
  for (int row = 7; row <= 19; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(m.Text(row, 7, 73), ". │" + std::string(61, ' ') + "│ .");
  }
  EXPECT_EQ(m.Text(20, 7, 73), ". └" + edge + "┘ .");
  EXPECT_EQ(m.Text(21, 7, 73), std::string(67, '.'));
  const std::map<uint8_t, char> legend{{0x07, '.'}, {0x1F, 'B'}};
  // All 65 columns are painted, the blank margins outside the frame included.
  EXPECT_EQ(m.Attrs(13, 7, 73, legend), "." + std::string(65, 'B') + ".");
  EXPECT_EQ(m.Attrs(6, 7, 73, legend), "." + std::string(65, 'B') + ".");
}

// ---------------------------------------------------------------- pop-ups

struct CursorState {
  uint8_t col, row, start, end;
  bool operator==(const CursorState&) const = default;
};

// Reads the machine's state directly, so neither the console window nor the services can hide a
// difference.
CursorState CursorOf(const platform::Pc& pc) {
  return {pc.cursor_col, pc.cursor_row, pc.cursor_start, pc.cursor_end};
}

TEST(PopupTest, OpenThenCloseLeavesCellsCursorAndShapeAsTheyWere) {
  TestMachine m;
  // Neighbouring cells differ in this pattern, so a block restored one column or row off would
  // show.
  m.Scribble();
  MoveCursor(m.c, 17, 9);
  // This is neither the normal shape of an adapter nor the hidden one, so it can only come back if
  // OpenPopup saved it.
  SetCursorShape(m.c, 3, 9);
  const auto cells = m.pc.vram;
  const CursorState cursor = CursorOf(m.pc);

  OpenPopup(m.c, 8, 6, 72, 20, 15, 1, 1);
  EXPECT_EQ(m.c.popup_count, 1);
  EXPECT_EQ(m.Text(6, 8, 10), " ┌─");
  EXPECT_EQ(m.Text(20, 70, 72), "─┘ ");
  // The pop-up's owner moves and hides the cursor meanwhile.
  MoveCursor(m.c, 40, 12);
  // Moved and hidden, the cursor differs from its saved state in place and shape before the close.
  HideCursor(m.c);

  ClosePopup(m.c);
  EXPECT_EQ(m.c.popup_count, 0);
  // Compares the whole video memory, so the check covers the cells around the pop-up as well as
  // those under it.
  EXPECT_TRUE(m.pc.vram == cells);
  EXPECT_EQ(CursorOf(m.pc), cursor);
  EXPECT_EQ(CursorColumn(m.c), 17);
  EXPECT_EQ(CursorRow(m.c), 9);
  EXPECT_TRUE(m.c.popups[0].cells.empty());  // the saved block is released
}

TEST(PopupTest, NestedPopupsCloseNewestFirst) {
  TestMachine m;
  m.Scribble();
  MoveCursor(m.c, 2, 2);
  const auto screen0 = m.pc.vram;
  OpenPopup(m.c, 5, 5, 30, 12, 15, 1, 2);
  MoveCursor(m.c, 6, 6);
  // Taken after the first pop-up is drawn and the cursor moved, this is the state that closing the
  // second must bring back.
  const auto screen1 = m.pc.vram;
  // The two share columns 20 to 30 of rows 10 to 12. The second saves the first's cells there, so
  // closing in any order but newest first would put old cells back.
  OpenPopup(m.c, 20, 10, 60, 18, 0, 7, 1);  // overlaps the first
  EXPECT_EQ(m.c.popup_count, 2);

  ClosePopup(m.c);
  EXPECT_TRUE(m.pc.vram == screen1);
  EXPECT_EQ(CursorColumn(m.c), 6);
  ClosePopup(m.c);
  EXPECT_TRUE(m.pc.vram == screen0);
  EXPECT_EQ(CursorColumn(m.c), 2);
  ClosePopup(m.c);  // empty stack: nothing happens
  EXPECT_TRUE(m.pc.vram == screen0);
  EXPECT_EQ(m.c.popup_count, 0);
}

TEST(PopupTest, AnEleventhPopupIsRefusedWhole) {
  TestMachine m;
  m.Scribble();
  const auto screen0 = m.pc.vram;
  // Each pop-up is one column and row further on, from 1,1 for the first to 10,10 for the tenth,
  // so each saves part of the one before.
  for (int i = 0; i < kMaxPopups; ++i)
    OpenPopup(m.c, static_cast<int16_t>(1 + i), static_cast<int16_t>(1 + i),
              static_cast<int16_t>(20 + i), static_cast<int16_t>(5 + i), 15, 1, 1);
  EXPECT_EQ(m.c.popup_count, kMaxPopups);
  const auto screen10 = m.pc.vram;
  OpenPopup(m.c, 40, 15, 70, 22, 0, 4, 2);
  EXPECT_EQ(m.c.popup_count, kMaxPopups);
  // The count stays at its limit, so a refused open has nothing to close. A caller that still
  // paired it with ClosePopup would take down the tenth pop-up.
  EXPECT_EQ(m.c.refused_requests, 1u);
  EXPECT_TRUE(m.pc.vram == screen10);  // nothing drawn
  for (int i = 0; i < kMaxPopups; ++i) ClosePopup(m.c);
  EXPECT_TRUE(m.pc.vram == screen0);
}

TEST(ReadWriteAreaTest, BufferHoldsRowsOfCellsFromTheTopLeft) {
  TestMachine m;
  m.Fill('.', 0x07);
  PutText(m.c, 3, 2, 0x11, "ab");
  PutText(m.c, 3, 3, 0x22, "cd");
  // Two columns by two rows at two bytes a cell make 8 bytes. The caller provides the room, and
  // the area's corners are included.
  uint8_t buffer[8] = {};
  ReadArea(m.c, 3, 2, 4, 3, buffer);
  const uint8_t expected[8] = {'a', 0x11, 'b', 0x11, 'c', 0x22, 'd', 0x22};
  EXPECT_TRUE(std::equal(buffer, buffer + 8, expected));
  // The buffer holds no position, so it can be written to another place, provided the area has the
  // same width and height.
  WriteArea(m.c, 10, 5, 11, 6, buffer);
  EXPECT_EQ(m.Row(5, 9, 12), ".ab.");
  EXPECT_EQ(m.Row(6, 9, 12), ".cd.");
  EXPECT_EQ(AttrAt(m.pc, 11, 6), 0x22);
  EXPECT_EQ(ReadCharAt(m.c, 4, 3), 'd');
}

// ---------------------------------------------------------------- cursor

TEST(CursorTest, MoveAndReadAreRelativeToTheConsoleWindow) {
  TestMachine m;
  // The window takes rows 2 to 24 of the screen, so it has 23 rows and its row 1 is screen row 2.
  platform::ConsoleWindow(m.pc, 1, 2, 80, 24);
  MoveCursor(m.c, 5, 1);
  EXPECT_EQ(CursorColumn(m.c), 5);
  EXPECT_EQ(CursorRow(m.c), 1);
  EXPECT_EQ(m.pc.cursor_row, 1);  // BIOS row from 0: screen row 2
  MoveCursor(m.c, 5, 24);         // outside the window: the cursor stays
  // Row 24 exists on the screen but not in the window. The move is ignored, not cut to the last
  // row.
  EXPECT_EQ(CursorRow(m.c), 1);
}

TEST(CursorTest, ShapesOfShowAndHide) {
  struct Case {
    const char* name;
    platform::MachineConfig config;
    uint8_t show_start, show_end;
  };
  const Case cases[] = {
      {"monochrome", Machine(Adapter::kMonochrome, 7), 12, 13},
      {"colour", Machine(Adapter::kColour, 3), 6, 7},
      {"EGA/VGA", Machine(Adapter::kEgaVga, 3), 6, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m(k.config);
    HideCursor(m.c);
    // Hidden means a start line after the end line, 14 and 0, on each adapter; showing it again
    // depends on the adapter.
    EXPECT_EQ(m.pc.cursor_start, 14);
    EXPECT_EQ(m.pc.cursor_end, 0);
    ShowCursor(m.c);
    EXPECT_EQ(m.pc.cursor_start, k.show_start);
    EXPECT_EQ(m.pc.cursor_end, k.show_end);
  }
}

// ---------------------------------------------------------------- adapters

TEST(ScreenSetupTest, SegmentSnowCheckAndDisplayKind) {
  struct Case {
    const char* name;
    platform::MachineConfig config;
    uint16_t segment;
    bool snow, colour, ega_vga;
    uint8_t mode;
  };
  // Snow checking belongs to the plain colour adapter alone: EGA/VGA uses the same segment,
  // 0xB800, without it. The number of rows changes neither the segment nor the mode.
  const Case cases[] = {
      {"monochrome, mode 7", Machine(Adapter::kMonochrome, 7), 0xB000, false, false, false, 7},
      {"colour without EGA/VGA", Machine(Adapter::kColour, 3), 0xB800, true, true, false, 3},
      {"EGA/VGA, colour text", Machine(Adapter::kEgaVga, 3), 0xB800, false, true, true, 3},
      {"EGA/VGA, 50 rows", Machine(Adapter::kEgaVga, 3, 50), 0xB800, false, true, true, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m(k.config);
    EXPECT_EQ(m.c.ScreenSegment, k.segment);
    EXPECT_EQ(m.c.SnowCheck, k.snow);
    EXPECT_EQ(IsColourScreen(m.c), k.colour);
    EXPECT_EQ(HasEgaVga(m.c), k.ega_vga);
    EXPECT_EQ(VideoMode(m.c), k.mode);
    EXPECT_EQ(m.c.popup_count, 0);
  }
}

TEST(SnowCheckTest, PlainColourAdapterReadsTheStatusPortForEveryAccess) {
  // Each call touches five cells (or five characters, or five attributes).
  const std::vector<std::pair<const char*, void (*)(Services&)>> operations = {
      {"PutText", [](Services& c) { PutText(c, 1, 1, 0x07, "abcde"); }},
      {"WriteChars", [](Services& c) { WriteChars(c, 1, 1, "abcde"); }},
      {"PaintAttr", [](Services& c) { PaintAttr(c, 1, 1, 0x1F, 5); }},
      {"ReadArea", [](Services& c) {
         // Left unset because ReadArea fills it: five cells at two bytes make the ten bytes.
         uint8_t b[10];
         ReadArea(c, 1, 1, 5, 1, b);
       }},
      {"WriteArea", [](Services& c) {
         uint8_t b[10] = {};
         WriteArea(c, 1, 1, 5, 1, b);
       }},
  };
  for (const auto& [name, op] : operations) {
    SCOPED_TRACE(name);
    TestMachine colour(Machine(Adapter::kColour, 3));
    ASSERT_TRUE(colour.c.SnowCheck);
    // Set-up may already have read the port, so the difference is what counts.
    const uint64_t before = colour.pc.status_reads;
    op(colour.c);
    // At least one read for each of the five cells. The waiting loops may read more often, so no
    // exact number is asked for.
    EXPECT_GE(colour.pc.status_reads - before, 5u);

    TestMachine ega(Machine(Adapter::kEgaVga, 3));
    TestMachine mono(Machine(Adapter::kMonochrome, 7));
    op(ega.c);
    op(mono.c);
    // Here the total is compared, so set-up must not have touched the status port on these
    // adapters either.
    EXPECT_EQ(ega.pc.status_reads, 0u);
    EXPECT_EQ(mono.pc.status_reads, 0u);
  }
}

TEST(SnowCheckTest, ReadsGrowWithTheNumberOfAccesses) {
  TestMachine a(Machine(Adapter::kColour, 3));
  TestMachine b(Machine(Adapter::kColour, 3));
  PutText(a.c, 1, 1, 0x07, std::string(10, 'x'));
  PutText(b.c, 1, 1, 0x07, std::string(40, 'x'));
  // Both machines went through the same set-up, so the 30 additional characters alone account for
  // the difference.
  EXPECT_GT(b.pc.status_reads, a.pc.status_reads);
  EXPECT_EQ(b.Row(1, 1, 40), std::string(40, 'x'));  // the waits do not lose writes
}

// ---------------------------------------------------------------- strings

TEST(RepeatCharTest, CountsAndTheLimitOf80) {
  struct Case {
    uint8_t n;
    int length;
  };
  // The count is one byte, so 255 is the largest request; from 81 on the result stays at 80.
  for (const Case& k : {Case{0, 0}, Case{1, 1}, Case{79, 79}, Case{80, 80}, Case{81, 80},
                        Case{255, 80}}) {
    const PString s = RepeatChar(k.n, '-');
    EXPECT_EQ(s.size(), k.length) << int(k.n);
    EXPECT_EQ(s.view(), std::string(static_cast<size_t>(k.length), '-'));
  }
}

TEST(FillStringTest, CharacterFirstUpTo255) {
  EXPECT_TRUE(FillString('x', 0).empty());
  EXPECT_EQ(FillString('x', 3).view(), "xxx");
  EXPECT_EQ(FillString(0xC4, 255).size(), 255);
  // Index 254 is the last of the 255 characters, counted from 0.
  EXPECT_EQ(FillString(0xC4, 255)[254], 0xC4);
  // The count comes first for RepeatChar and second for FillString.
  EXPECT_EQ(RepeatChar(3, 'y'), FillString('y', 3));
}

TEST(FindTextTest, Examples) {
  struct Case {
    std::string_view pattern, text;
    int position;
  };
  // Positions count from 1, and 0 means not found, which is also the answer for an empty pattern.
  // The first hit wins: BAB is in ABABAB at 2 and 4. In AAAAB the search for AAB has to restart
  // inside a partial match, or it would miss position 3.
  const Case cases[] = {
      {"AB", "xxAB", 3},    {"AAB", "AAAAB", 3}, {"", "ABC", 0},   {"ABC", "", 0},
      {"", "", 0},          {"ABCD", "ABC", 0},  {"a", "A", 0},    {"A", "xxA", 3},
      {"ABC", "ABC", 1},    {"BAB", "ABABAB", 2}, {"CAB", "ABCABX", 3},
      {"XAX", "XXAXAX", 2}, {"\xC4\xC4", "ab\xC4\xC4", 3},
  };
  for (const Case& k : cases)
    EXPECT_EQ(FindText(k.pattern, k.text), k.position) << k.pattern << " in " << k.text;
}

TEST(FindTextTest, AgreesWithAPlainSearchOnRandomTexts) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  // Few letters make partial matches frequent. Listing A twice in "AAB" makes it twice as likely
  // as B, and 0x80 and 0xFF try bytes above 127.
  const std::string alphabets[] = {"AB", "ABC", "AAB", "AB\x80\xFF", "ABCDEFGHIJ"};
  auto random_string = [&](const std::string& alphabet, int max_len) {
    std::uniform_int_distribution<int> len(0, max_len);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string s(static_cast<size_t>(len(rng)), ' ');
    for (char& ch : s) ch = alphabet[pick(rng)];
    return s;
  };
  int found = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string& alphabet = alphabets[static_cast<size_t>(i) % std::size(alphabets)];
    // The longest pattern goes from 1 to 7 with i. Together with five alphabets and every third
    // text being long, the choices repeat only after 5 * 7 * 3 = 105 rounds, so all combinations
    // occur.
    const std::string pattern = random_string(alphabet, 1 + i % 7);
    const std::string text = random_string(alphabet, i % 3 == 0 ? 255 : 40);
    // std::string::find reports an empty pattern at 0, which would become position 1; FindText
    // answers 0 for it, so this case is set apart.
    const size_t at = pattern.empty() ? std::string::npos : text.find(pattern);
    const int expected = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
    found += expected != 0;
    // ASSERT ends the test at the first difference instead of printing thousands of them.
    ASSERT_EQ(FindText(pattern, text), expected) << "pattern " << pattern << " text " << text;
  }
  EXPECT_GT(found, 5000);  // the cases include plenty of hits
}

}  // namespace
}  // namespace quire::console
