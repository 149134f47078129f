// The presenter: from the frame the terminal shows and the frame wanted, the
// bytes that turn one into the other. A pure function of its inputs (the
// terminal's capabilities come in as a record), so that it can be tested on
// frame pairs without a terminal: incremental SGR changes, the cheapest
// cursor moves, EL for a row's blank tail, and a one-row scroll of a band of
// rows sent as a scroll region with an index or reverse index. Cells hold
// UTF-8 clusters: a wide one covers the next cell too, and after a cell whose
// width the terminal may count otherwise the cursor is placed absolutely
// before the next write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::platform::terminal {

// How a cell looks: terminal colour numbers (-1 the terminal's own, 0..255
// the terminal's table, kRgb | 0xRRGGBB a direct colour) and styles.
// Packed, so that a cell is 16 bytes without padding: rows compare with
// memcmp, and the presenter's frames are read whole every frame.
struct [[gnu::packed]] Look {
  int32_t fg = -1;
  int32_t bg = -1;
  uint8_t flags = 0;
  static constexpr uint8_t kBold = 1, kUnderline = 2, kReverse = 4, kBlink = 8, kItalic = 16,
                           kStrike = 32;
  static constexpr int32_t kRgb = 0x1000000;
  friend bool operator==(const Look&, const Look&) = default;
};

// ch is a code point, or kClusterCh | index into the frame's clusters for a
// cluster of several. kind tells how wide the terminal draws it: kWide covers
// this column and the next, whose cell is a kContinuation (never written on
// its own: without its wide cell it shows a blank); kUncertain marks a cell
// whose width the terminal may count otherwise (wide, emoji, combining,
// ambiguous), after which the cursor is placed absolutely.
//
// link is 0, or k for the hyperlink whose address is the frame's links[k -
// 1]: on a terminal that takes them (Caps::hyperlinks) its cells are sent
// inside an OSC 8 hyperlink, so that the terminal can open it.
struct Cell {
  char32_t ch = U' ';
  Look look;
  uint8_t kind = 0;
  uint16_t link = 0;
  static constexpr char32_t kClusterCh = 0x80000000u;
  static constexpr uint8_t kWide = 1, kContinuation = 2, kUncertain = 4;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Look) == 9 && sizeof(Cell) == 16, "a cell has no padding bytes");

// True when the two cells look the same on the screen: equal, or both blanks
// (without underline) over the same visible background.
bool SameOnScreen(const Cell& a, const Cell& b);

// A frame wanted on the terminal: every cell of the terminal, the cursor.
struct Frame {
  int rows = 0;
  int cols = 0;
  std::vector<Cell> cells;  // rows * cols, row by row
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = false;
  // The clusters that cells with kClusterCh stand for; a pool that only
  // grows, so the frame the terminal shows may keep its indices.
  const std::vector<std::string>* clusters = nullptr;
  // The addresses that cells' links stand for (link k is links[k - 1]); a
  // pool that only grows, as the clusters' does.
  const std::vector<std::string>* links = nullptr;
  Cell& at(int row, int col) { return cells[static_cast<size_t>(row * cols + col)]; }
  const Cell& at(int row, int col) const { return cells[static_cast<size_t>(row * cols + col)]; }
};
// A frame of blank cells in the default look.
Frame BlankFrame(int rows, int cols);

// What the presenter knows the terminal shows. valid false (or a size other
// than the next frame's) means unknown: the next frame clears the screen.
struct Shown {
  bool valid = false;
  Frame frame;
  int cursor_row = -1;  // -1: unknown (after a write into the last column)
  int cursor_col = -1;
  bool look_known = false;
  Look look;
  int region_top = -1;  // the scroll region; -1: unknown
  int region_bottom = -1;
  int cursor_visible = -1;  // -1 unknown, 0 hidden, 1 shown
};

// The terminal's capabilities the presenter uses. Strings are the terminal's
// own bytes; an empty string is a capability the terminal lacks. The
// parameterised ones are formatted through the callbacks (terminfo's tiparm
// in the terminal back end; a fixed formatter in tests).
struct Caps {
  std::string clear;  // clear the screen, cursor to the top left (required)
  std::string el;     // erase to the end of the line
  std::string ind;    // index: down a row, scrolling at the region bottom
  std::string ri;     // reverse index
  std::string cr;     // carriage return
  std::string cuf1;   // one column right
  std::string civis, cnorm;
  std::string sgr0, bold, smul, rev, blink;
  std::string sitm, smxx;  // italic, strikethrough (empty: not shown)
  bool has_cup = false;
  bool has_cuf = false;
  bool has_csr = false;
  bool bce = false;   // erasing fills with the current background
  bool xenl = true;   // the cursor waits in the last column after a write
  bool am = true;     // writing the last column wraps (or waits, with xenl)
  // SGR parameters may be joined in one CSI ... m (an ANSI terminal); then
  // the colour parameters come from AnsiColour.
  bool ansi_sgr = false;
  // The terminal takes OSC 8 hyperlinks and shows their text as it is.
  bool hyperlinks = false;
  std::vector<std::string> setaf, setab;  // per colour number, when !ansi_sgr
  std::function<void(std::string&, int row, int col)> cup;
  std::function<void(std::string&, int n)> cuf;
  std::function<void(std::string&, int top, int bottom)> csr;
  std::function<void(std::string&, int col)> hpa;  // column on this row; may be empty
};

// Caps of an ANSI terminal (xterm's sequences) with the given flags, for
// tests and benchmarks.
Caps AnsiCaps(bool bce, bool csr);

// Appends the bytes that change `shown` into `next` to out, and makes shown
// the new frame as the terminal then shows it.
void PresentFrame(Shown& shown, const Frame& next, const Caps& caps, std::string& out);

// Appends the SGR sequence that changes look `from` (unknown when
// from_known is false) into look `to`.
void ChangeLook(const Caps& caps, bool from_known, const Look& from, const Look& to,
                std::string& out);

// Appends the text of a cell: its code point as UTF-8, or its cluster.
void AppendCellText(const Frame& frame, const Cell& cell, std::string& out);

}  // namespace quire::platform::terminal
