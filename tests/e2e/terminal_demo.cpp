// Draws a known screen through the console services on the terminal back
// end, for the end-to-end tests in tmux: a frame, coloured texts with bright
// backgrounds, code page 437 glyphs, a pop-up and an input field.
//
//   terminal_demo        edit the field; Enter ends (exit code 0), Esc, Up
//                        and Down show the key and edit again
//   terminal_demo keys   show each key's code on row 22; Enter ends
//   terminal_demo document   a document's screen of the terminal's size with
//                        document cells: scripts, wide characters, styles and
//                        colours; a resize draws it again; Enter ends
// Ctrl+C ends through the console library's Ctrl+Break (exit code 255).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"

#include "base/pstring.h"
#include "console/adapter.h"
#include "console/services.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/terminal/terminal_backend.h"

namespace {

using namespace quire;
using namespace quire::console;

// The colour test comes first, so HasEgaVga only decides between the two colour kinds.
AdapterKind KindOf(Services& c) {
  if (!IsColourScreen(c)) return AdapterKind::kMonochrome;
  return HasEgaVga(c) ? AdapterKind::kEgaVga : AdapterKind::kColour;
}

// The width is fixed at 80 while the height follows c.pc->rows, so the frame reaches the bottom of
// a taller screen. The pop-up is opened last because it lies over the frame.
void DrawDemo(Services& c) {
  const uint8_t rows = static_cast<uint8_t>(c.pc->rows);
  ClearArea(c, 1, 1, 80, rows, 7, 1);
  DrawBox(c, 1, 1, 80, rows, 15, 1, 2);
  WriteCentred(c, 2, 79, 2, 14, 1, "Terminal demo");
  PutText(c, 4, 4, MakeAttr(0, 12), " black on light red ");  // a bright background
  PutText(c, 26, 4, MakeAttr(15, 2), " white on green ");
  PutText(c, 44, 4, MakeAttr(14, 0), " yellow on black ");
  // Each hex escape is followed by a space, a backslash or the closing quote: a hex digit directly
  // after it would be read as part of the same escape.
  PutText(c, 4, 6, 0x1F, "Glyphs: \x15 section \x18 up \x19 down \xDA\xC4\xBF \xB3 \xC0\xC4\xD9 \xB0\xB1\xB2");
  PutText(c, 4, 7, 0x1F, "Raw escape: \x1b[2J stays text");
  OpenPopup(c, 40, 9, 76, 15, 15, 4, 1);
  WriteCentred(c, 42, 74, 11, 15, 4, "Pop-up window");
  WriteCentred(c, 42, 74, 13, 14, 4, "\x10 press Enter \x11");
}

// Document cells for one row: each item one cluster; an item ending in
// '\t' is two columns wide.
void PutClusters(Services& c, int col, int row, const std::vector<std::string>& items,
                 uint8_t attr, uint8_t style = 0, uint32_t fg = 0, uint32_t bg = 0) {
  platform::Pc& pc = *c.pc;
  std::vector<DocumentCell> cells;
  // Each item is taken by value, since the tab marker is cut off before the text is interned and
  // the caller's list is const.
  for (std::string item : items) {
    const bool wide = !item.empty() && item.back() == '\t';
    if (wide) item.pop_back();
    DocumentCell cell;
    cell.attr = attr;
    cell.text.glyph = platform::InternCluster(pc, item);
    cell.text.style = static_cast<uint8_t>(style | (wide ? platform::kStyleWideLeft : 0));
    cell.text.fg = fg;
    cell.text.bg = bg;
    cell.ch = LookAlikeByte(platform::FirstCodePoint(pc, cell.text.glyph));
    cells.push_back(cell);
    // The left half is already stored as a copy, so the same cell can be changed into the right
    // half, keeping its attribute and colours. With no glyph of its own it only fills the second
    // column: a wide item at column 2 takes 2 and 3, and the next item starts at 4.
    if (wide) {
      cell.ch = ' ';
      cell.text.glyph = 0;
      cell.text.style = static_cast<uint8_t>(style | platform::kStyleWideRight);
      cells.push_back(cell);
    }
  }
  PutCells(c, col, row, cells);
}

// One cluster a code point.
std::vector<std::string> Each(const std::string& text) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t from = pos;
    char32_t ch = 0;
    // NextCodePoint moves pos past the bytes it reads, which is what ends the loop. A two-byte
    // Cyrillic letter at 0 leaves pos at 2, and substr keeps both bytes.
    NextCodePoint(text, &pos, &ch);
    out.push_back(text.substr(from, pos - from));
  }
  return out;
}

// The size is read from pc on every call and the whole area cleared first, so the same function
// serves the first drawing and each one after a resize.
void DrawDocument(Services& c) {
  platform::Pc& pc = *c.pc;
  const int cols = pc.columns, rows = pc.rows;
  ClearArea(c, 1, 1, static_cast<int16_t>(cols), static_cast<int16_t>(rows), 7, 0);
  PaintArea(c, 1, 1, static_cast<uint8_t>(cols), 1, 0, 3);
  char size[40];
  std::snprintf(size, sizeof size, "Document screen %d x %d", cols, rows);
  PutText(c, 2, 1, 0x30, size);
  using platform::kColourDefault;
  PutClusters(c, 2, 3, Each("Heading in bold"), 0x07, platform::kStyleBold, kColourDefault,
              kColourDefault);
  PutClusters(c, 2, 4, Each("Привет мир, Ελληνικά, cd ~/src"), 0x07, platform::kStyleItalic,
              kColourDefault, kColourDefault);
  // Written out by hand because Each would split the joined family and the accented e into
  // separate code points. From column 2 the wide pairs start at 2, 4, 7, 9 and 12, and the "!"
  // lands in column 16.
  PutClusters(c, 2, 5, {"漢\t", "字\t", " ", "한\t", "국\t", " ", "👨‍👩‍👧\t", " ", "e\u0301", "!"}, 0x07,
              0, kColourDefault, kColourDefault);
  PutClusters(c, 2, 6, Each("struck through"), 0x07, platform::kStyleStrike, kColourDefault,
              kColourDefault);
  PutClusters(c, 20, 6, Each("a link underlined"), 0x07, platform::kStyleUnderline,
              platform::kColourIndexed | 33, kColourDefault);
  PutClusters(c, 2, 7, Each("orange RGB"), 0x07, 0, platform::kColourRgb | 0xFF8000,
              kColourDefault);
  PutClusters(c, 20, 7, Each("colour 208 on 17"), 0x07, 0, platform::kColourIndexed | 208,
              platform::kColourIndexed | 17);
  PutClusters(c, 2, 8, Each("raw \x1b[2J is never sent"), 0x07);
  // The wide character fills exactly the last two columns, 79 and 80 on an 80-column screen; the
  // next row's END stops at the same edge.
  PutClusters(c, cols - 1, 9, {"端\t"}, 0x07, 0, kColourDefault, kColourDefault);
  PutClusters(c, cols - 2, 10, Each("END"), 0x07);
  PutText(c, 1, static_cast<uint8_t>(rows), 0x70, "Enter ends");
}

// The code is padded to three places, so every text is 15 characters long and fully covers the one
// before it on the row.
std::string CodeText(uint8_t code, bool extended) {
  char text[40];
  std::snprintf(text, sizeof text, "Key: %s %3d   ", extended ? "ext" : "chr", code);
  return text;
}

// There is no return statement: the loop leaves through Halt, and main takes the exit code from
// the ProgramEnd it catches.
int RunDocument(Services& c) {
  platform::Pc& pc = *c.pc;
  platform::ConsoleInit(pc);
  ScreenSetup(c);
  PopupSetup(c);
  KeyboardSetup(c);
  HideCursor(c);
  DrawDocument(c);
  int resizes = 0;
  for (;;) {
    const KeyEvent key = ReadKeyEvent(c);
    if (key.ExtendedKey && key.code == platform::key::kResize) {
      // Cleared before drawing, so that a resize noted during the redraw is not wiped out.
      pc.resized = false;
      ++resizes;
      DrawDocument(c);
      continue;
    }
    if (key.code == 13 && !key.ExtendedKey) break;
  }
  platform::ConsoleClrScr(pc);
  char text[80];
  std::snprintf(text, sizeof text, "terminal_demo: document done, %d resizes\r\n", resizes);
  platform::ConsoleWrite(pc, text);
  platform::Halt(pc, 0);
}

int Run(Services& c, bool keys_mode) {
  platform::Pc& pc = *c.pc;
  platform::ConsoleInit(pc);
  ScreenSetup(c);
  PopupSetup(c);
  KeyboardSetup(c);
  const AdapterKind kind = KindOf(c);
  // Must come before DrawDemo: in blink mode the top background bit means blinking, so background
  // 12 would not show as light red. RestoreBlink undoes it with the same kind.
  SetBrightBackground(c, kind);
  DrawDemo(c);

  // Declared outside the loop, so the field keeps its text when Esc, Up or Down leads to another
  // edit.
  PString text = "abc";
  for (;;) {
    if (keys_mode) {
      MoveCursor(c, 4, 22);
      ShowCursor(c);
      const KeyEvent key = ReadKeyEvent(c);
      PutText(c, 4, 22, 0x1E, CodeText(key.code, key.ExtendedKey));
      if (key.code == 13 && !key.ExtendedKey) break;
      continue;
    }
    const KeyEvent last_key = InputField(c, 4, 20, 20, "Name: ", text, pc.console.text_attr);
    if (last_key.code == 13) break;
    PutText(c, 4, 22, 0x1E, CodeText(last_key.code, last_key.ExtendedKey));
  }
  RestoreBlink(c, kind);
  ShowCursor(c);
  platform::ConsoleClrScr(pc);
  platform::ConsoleWrite(pc, keys_mode ? "terminal_demo: keys done\r\n"
                                       : "terminal_demo: typed " + text.str() + "\r\n");
  platform::Halt(pc, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool keys_mode = argc > 1 && std::strcmp(argv[1], "keys") == 0;
  const bool document = argc > 1 && std::strcmp(argv[1], "document") == 0;
  quire::platform::TerminalBackend term;
  std::string error;
  if (!term.Start(&error)) {
    std::fprintf(stderr, "terminal_demo: %s\n", error.c_str());
    return 1;
  }
  int code = 0;
  term.UseDocumentScreen(document);
  {
    // Pc is built on the started back end after the screen mode is chosen, and the block destroys
    // it before term.
    quire::platform::Pc pc(term);
    Services c(pc);
    try {
      code = document ? RunDocument(c) : Run(c, keys_mode);
    } catch (const quire::platform::ProgramEnd& end) {
      code = end.exit_code;
    }
    // Placed after the catch so that a run ended by Halt also reaches it, and inside the block
    // because it needs pc.
    term.Finish(pc);
  }
  return code;
}
