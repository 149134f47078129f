// Screen output services: direct cell writes, rectangles, frames, pop-ups,
// cursor operations, runs of one character and the skip-table text search.
#include "console/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/cp437.h"

namespace quire::console {

namespace {

using platform::CellText;

// Byte offset of cell (col, row). On the described screen it is computed in
// 16 bits from the byte-sized coordinates, as the screen buffer is
// addressed; a document's screen (larger than 64 KiB of cells at its
// largest) counts in 32 bits, where a cell before the first is refused.
uint32_t CellOffset(const Services& c, int col, int row) {
  const long offset = (static_cast<long>(row - 1) * c.pc->columns + (col - 1)) * 2;
  if (!platform::IsDocumentScreen(*c.pc)) return static_cast<uint16_t>(offset);
  return offset < 0 ? UINT32_MAX : static_cast<uint32_t>(offset);
}

// The offset of the next cell: 16 bits wide on the described screen.
uint32_t NextOffset(const Services& c, uint32_t offset) {
  if (!platform::IsDocumentScreen(*c.pc)) return static_cast<uint16_t>(offset + 2);
  return offset >= UINT32_MAX - 2 ? UINT32_MAX : offset + 2;
}

// Number of cells the screen shows; offsets at or past the last one are
// refused so that nothing is written outside the screen buffer.
int CellLimit(const Services& c) { return platform::ScreenCells(*c.pc); }

bool CellInside(const Services& c, uint32_t offset) {
  return offset / 2 < static_cast<uint32_t>(CellLimit(c));
}

CellText& TextOf(Services& c, uint32_t offset) { return c.pc->text[offset / 2]; }

// The widest run of text the bars and frames write: the described screen's
// 80 columns, or a document screen's own.
size_t RowLimit(const Services& c) {
  return static_cast<size_t>(std::max(c.pc->columns, platform::kColumns));
}

// n copies of ch: at most 80 on the described screen, as RepeatChar gives.
std::string Run(const Services& c, int n, uint8_t ch) {
  if (!platform::IsDocumentScreen(*c.pc)) return std::string(RepeatChar(
      static_cast<uint8_t>(n), ch).view());
  return std::string(static_cast<size_t>(std::clamp(n, 0, c.pc->columns)), static_cast<char>(ch));
}

// On a plain colour adapter every access to the screen buffer waits for a
// retrace first.
void AwaitRetrace(Services& c) {
  if (c.SnowCheck) platform::AwaitRetrace(*c.pc);
}

// Stores one whole cell. Returns false when the cell is past the screen.
bool StoreCell(Services& c, uint32_t offset, uint8_t ch, uint8_t attr) {
  if (!CellInside(c, offset)) return false;
  AwaitRetrace(c);
  c.pc->vram[offset] = ch;
  c.pc->vram[offset + 1] = attr;
  TextOf(c, offset) = CellText{};
  return true;
}

// Stores one byte of a cell (the character at +0 or the attribute at +1).
// A new character replaces the text cell's glyph; a new attribute keeps the
// glyph and styles and drops the extended colours, so that it shows.
bool StoreByte(Services& c, uint32_t offset, int which, uint8_t value) {
  if (!CellInside(c, offset)) return false;
  AwaitRetrace(c);
  c.pc->vram[offset + which] = value;
  CellText& text = TextOf(c, offset);
  if (which == 0) {
    text = CellText{};
  } else {
    text.fg = text.bg = 0;
  }
  return true;
}

// Copies the text cells of one rectangle row to or from a buffer, the
// cells past the screen dropped (blank when read).
void CopyTextRow(Services& c, uint32_t offset, uint8_t w, CellText* buffer, bool to_screen) {
  for (int i = 0; i < w; ++i) {
    const uint32_t at = offset + static_cast<uint32_t>(i) * 2;
    const uint32_t wrapped = platform::IsDocumentScreen(*c.pc) ? at : static_cast<uint16_t>(at);
    if (!CellInside(c, wrapped)) {
      if (!to_screen) buffer[i] = CellText{};
      continue;
    }
    if (to_screen) {
      TextOf(c, wrapped) = buffer[i];
    } else {
      buffer[i] = TextOf(c, wrapped);
    }
  }
}

// Copies the cells of one rectangle row to or from a buffer: a block move
// when no retrace wait is needed and the row lies wholly on the screen,
// otherwise cell by cell, dropping cells past the screen.
bool CopyRow(Services& c, uint32_t offset, uint8_t w, uint8_t* buffer, bool to_screen) {
  bool whole = true;
  if (!c.SnowCheck && offset / 2 + w <= static_cast<uint32_t>(CellLimit(c))) {
    uint8_t* cells = c.pc->vram.data() + offset;
    if (to_screen) {
      std::memcpy(cells, buffer, static_cast<size_t>(w) * 2);
      platform::ClearText(*c.pc, static_cast<int>(offset / 2), w);
    } else {
      std::memcpy(buffer, cells, static_cast<size_t>(w) * 2);
    }
    return true;
  }
  for (int i = 0; i < w; ++i) {
    const uint32_t at = platform::IsDocumentScreen(*c.pc)
                            ? offset + static_cast<uint32_t>(i) * 2
                            : static_cast<uint16_t>(offset + i * 2);
    uint8_t* cell = buffer + i * 2;
    if (!CellInside(c, at)) {
      whole = false;
      if (!to_screen) cell[0] = cell[1] = 0;
      continue;
    }
    AwaitRetrace(c);
    if (to_screen) {
      c.pc->vram[at] = cell[0];
      c.pc->vram[at + 1] = cell[1];
      TextOf(c, at) = CellText{};
    } else {
      cell[0] = c.pc->vram[at];
      cell[1] = c.pc->vram[at + 1];
    }
  }
  return whole;
}

void Refused(Services& c, bool whole) {
  if (!whole) ++c.refused_requests;
}

std::string_view Cut(std::string_view text, size_t n) { return text.substr(0, std::min(n, text.size())); }

// The six frame pieces of a style.
struct FramePieces {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

FramePieces PiecesOf(int16_t style) {
  switch (style) {
    case 0: return {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    case 4: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    default: {
      const auto b = static_cast<uint8_t>(style & 0xFF);
      return {b, b, b, b, b, b};
    }
  }
}

std::string_view One(const uint8_t& b) { return std::string_view(reinterpret_cast<const char*>(&b), 1); }

uint8_t ActivePage(Services& c) { return platform::BiosReadVideoState(*c.pc).page; }

}  // namespace

uint8_t MakeAttr(uint8_t fg, uint8_t bg) { return static_cast<uint8_t>(bg * 16 + fg); }

void PutText(Services& c, uint8_t col, uint8_t row, uint8_t attr, std::string_view text) {
  uint32_t offset = CellOffset(c, col, row);
  bool whole = true;
  for (char ch : text) {
    whole &= StoreCell(c, offset, static_cast<uint8_t>(ch), attr);
    offset = NextOffset(c, offset);
  }
  Refused(c, whole);
}

void WriteColoured(Services& c, uint8_t col, uint8_t row, uint8_t fg, uint8_t bg,
                   std::string_view text) {
  PutText(c, col, row, MakeAttr(fg, bg), Cut(text, RowLimit(c)));
}

void WriteCentred(Services& c, uint8_t left, uint8_t right, uint8_t row, uint8_t fg, uint8_t bg,
                  std::string_view text) {
  const std::string_view cut = Cut(text, RowLimit(c));
  const int width = right - left + 1;
  const int length = static_cast<int>(cut.size());
  const int start = length >= width ? left : left + (width - length) / 2;
  WriteColoured(c, static_cast<uint8_t>(start), row, fg, bg, cut);
}

void WriteChars(Services& c, uint8_t col, uint8_t row, std::string_view text) {
  uint32_t offset = CellOffset(c, col, row);
  bool whole = true;
  for (char ch : text) {
    whole &= StoreByte(c, offset, 0, static_cast<uint8_t>(ch));
    offset = NextOffset(c, offset);
  }
  Refused(c, whole);
}

void PaintAttr(Services& c, uint8_t col, uint8_t row, uint8_t attr, uint16_t count) {
  uint32_t offset = CellOffset(c, col, row);
  bool whole = true;
  for (uint32_t i = 0; i < count; ++i) {
    whole &= StoreByte(c, offset, 1, attr);
    offset = NextOffset(c, offset);
  }
  Refused(c, whole);
}

void PaintArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg) {
  const uint8_t attr = MakeAttr(fg, bg);
  for (int row = y1; row <= y2; ++row)
    PaintAttr(c, x1, static_cast<uint8_t>(row), attr, static_cast<uint16_t>(x2 - x1 + 1));
}

void ClearArea(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg,
               uint8_t bg) {
  if (x2 > c.pc->columns) x2 = static_cast<int16_t>(c.pc->columns);
  const uint8_t attr = MakeAttr(fg, bg);
  const std::string blanks = Run(c, x2 - x1 + 1, ' ');
  for (int row = y1; row <= y2; ++row)
    PutText(c, static_cast<uint8_t>(x1), static_cast<uint8_t>(row), attr, blanks);
}

void FillArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg,
              uint8_t ch) {
  // An area wholly on the screen, with no retrace to wait for, is set a
  // row at a time: the cells end as the two passes below leave them.
  const int columns = c.pc->columns;
  if (!c.SnowCheck && x1 >= 1 && y1 >= 1 && x1 <= x2 && y1 <= y2 && x2 <= columns &&
      (y2 - 1) * columns + x2 <= platform::ScreenCells(*c.pc)) {
    const uint8_t attr = MakeAttr(fg, bg);
    const int width = x2 - x1 + 1;
    for (int row = y1; row <= y2; ++row)
      platform::FillCells(*c.pc, (row - 1) * columns + x1 - 1, width, ch, attr);
    return;
  }
  PaintArea(c, x1, y1, x2, y2, fg, bg);
  const std::string run = Run(c, x2 - x1 + 1, ch);
  for (int row = y1; row <= y2; ++row) WriteChars(c, x1, static_cast<uint8_t>(row), run);
}

void DrawBox(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
             int16_t style) {
  const FramePieces p = PiecesOf(style);
  const uint8_t attr = MakeAttr(fg, bg);
  const auto left = static_cast<uint8_t>(x1), right = static_cast<uint8_t>(x2);
  const auto inner = static_cast<uint8_t>(x1 + 1);
  const auto top = static_cast<uint8_t>(y1), bottom = static_cast<uint8_t>(y2);
  const std::string edge = Run(c, x2 - x1 - 1, p.horizontal);

  PutText(c, left, top, attr, One(p.top_left));
  PutText(c, inner, top, attr, edge);
  PutText(c, right, top, attr, One(p.top_right));
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    PutText(c, left, static_cast<uint8_t>(row), attr, One(p.vertical));
    PutText(c, right, static_cast<uint8_t>(row), attr, One(p.vertical));
  }
  PutText(c, left, bottom, attr, One(p.bottom_left));
  PutText(c, inner, bottom, attr, edge);
  PutText(c, right, bottom, attr, One(p.bottom_right));
}

void DrawPanel(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
               int16_t style) {
  ClearArea(c, x1, y1, x2, y2, fg, bg);
  DrawBox(c, static_cast<int16_t>(x1 + 1), y1, static_cast<int16_t>(x2 - 1), y2, fg, bg, style);
}

void OpenPopup(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
               int16_t style) {
  // The stack has room for ten; a further pop-up is refused whole, so that
  // nothing is drawn that no ClosePopup could put back.
  if (c.popup_count >= kMaxPopups) {
    ++c.refused_requests;
    return;
  }
  PopupEntry& e = c.popups[static_cast<size_t>(c.popup_count++)];
  e.x1 = static_cast<uint8_t>(x1);
  e.y1 = static_cast<uint8_t>(y1);
  e.x2 = static_cast<uint8_t>(x2);
  e.y2 = static_cast<uint8_t>(y2);
  // The block is sized exactly as ReadArea fills it (byte width, rows y1..y2).
  const uint8_t w = static_cast<uint8_t>(e.x2 - e.x1 + 1);
  const int h = e.y2 >= e.y1 ? e.y2 - e.y1 + 1 : 0;
  e.cells.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 2, 0);
  ReadArea(c, e.x1, e.y1, e.x2, e.y2, e.cells.data());
  e.text.assign(static_cast<size_t>(w) * static_cast<size_t>(h), CellText{});
  for (int row = e.y1; row <= e.y2; ++row) {
    CopyTextRow(c, CellOffset(c, e.x1, row), w, e.text.data() + static_cast<size_t>(row - e.y1) * w,
                false);
  }

  const platform::BiosCursor cursor = platform::BiosReadCursor(*c.pc, ActivePage(c));
  e.cursor_col = static_cast<uint8_t>(cursor.col + 1);
  e.cursor_row = static_cast<uint8_t>(cursor.row + 1);
  e.cursor_start = cursor.shape.start & 0x0F;
  e.cursor_end = cursor.shape.end & 0x0F;

  DrawPanel(c, x1, y1, x2, y2, fg, bg, style);
}

void ClosePopup(Services& c) {
  if (c.popup_count == 0) return;
  PopupEntry& e = c.popups[static_cast<size_t>(c.popup_count - 1)];
  WriteArea(c, e.x1, e.y1, e.x2, e.y2, e.cells.data());
  const uint8_t w = static_cast<uint8_t>(e.x2 - e.x1 + 1);
  for (int row = e.y1; row <= e.y2 && !e.text.empty(); ++row) {
    CopyTextRow(c, CellOffset(c, e.x1, row), w, e.text.data() + static_cast<size_t>(row - e.y1) * w,
                true);
  }

  platform::BiosSetCursor(*c.pc, ActivePage(c), static_cast<uint8_t>(e.cursor_col - 1),
                          static_cast<uint8_t>(e.cursor_row - 1));
  SetCursorShape(c, e.cursor_start, e.cursor_end);

  e = PopupEntry{};  // releases the saved cells
  --c.popup_count;
}

void ReadArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* buffer) {
  const uint8_t w = static_cast<uint8_t>(x2 - x1 + 1);
  bool whole = true;
  for (int row = y1; row <= y2; ++row)
    whole &= CopyRow(c, CellOffset(c, x1, row), w,
                     buffer + static_cast<size_t>(row - y1) * w * 2, false);
  Refused(c, whole);
}

void WriteArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, const uint8_t* buffer) {
  const uint8_t w = static_cast<uint8_t>(x2 - x1 + 1);
  bool whole = true;
  for (int row = y1; row <= y2; ++row)
    whole &= CopyRow(c, CellOffset(c, x1, row), w,
                     const_cast<uint8_t*>(buffer) + static_cast<size_t>(row - y1) * w * 2, true);
  Refused(c, whole);
}

uint8_t ReadCharAt(Services& c, uint8_t col, uint8_t row) {
  uint8_t cell[2] = {0, 0};
  ReadArea(c, col, row, col, row, cell);
  return cell[0];
}

uint8_t LookAlikeByte(char32_t ch) {
  if (ch == 0) return ' ';
  const std::optional<uint8_t> b = UnicodeToCp437(ch);
  if (!b || *b < 0x20 || *b == 0x7F) return '?';
  return *b;
}

void PutCells(Services& c, int col, int row, std::span<const DocumentCell> cells) {
  if (cells.empty()) return;
  if (col < 1 || row < 1) {
    ++c.refused_requests;
    return;
  }
  const long first = static_cast<long>(row - 1) * c.pc->columns + (col - 1);
  const long limit = CellLimit(c);
  const long fit = std::clamp<long>(limit - first, 0, static_cast<long>(cells.size()));
  Pc& pc = *c.pc;
  for (long i = 0; i < fit; ++i) {
    const DocumentCell& cell = cells[static_cast<size_t>(i)];
    const auto at = static_cast<size_t>(first + i);
    AwaitRetrace(c);
    pc.vram[at * 2] = cell.ch;
    pc.vram[at * 2 + 1] = cell.attr;
    pc.text[at] = cell.text;
  }
  Refused(c, fit == static_cast<long>(cells.size()));
}

void MoveCursor(Services& c, uint8_t col, uint8_t row) { platform::ConsoleGotoXY(*c.pc, col, row); }

uint8_t CursorColumn(Services& c) { return static_cast<uint8_t>(platform::ConsoleWhereX(*c.pc)); }

uint8_t CursorRow(Services& c) { return static_cast<uint8_t>(platform::ConsoleWhereY(*c.pc)); }

void SetCursorShape(Services& c, uint8_t start, uint8_t end) {
  platform::BiosSetCursorShape(*c.pc, platform::CursorLines{start, end});
}

void ShowCursor(Services& c) { platform::BiosSetCursorShape(*c.pc, c.show_cursor); }

void HideCursor(Services& c) { platform::BiosSetCursorShape(*c.pc, platform::kHiddenCursor); }

PString RepeatChar(uint8_t n, uint8_t ch) {
  // The result never holds more than 80 copies; a larger n is cut to 80.
  PString s;
  s.AppendRepeated(ch, std::min<int>(n, 80));
  return s;
}

PString FillString(uint8_t ch, uint8_t n) {
  PString s;
  s.AppendRepeated(ch, n);
  return s;
}

uint8_t FindText(std::string_view pattern, std::string_view text) {
  // Both are length-prefixed strings of at most 255 bytes.
  pattern = Cut(pattern, 255);
  text = Cut(text, 255);
  const int m = static_cast<int>(pattern.size());
  const int n = static_cast<int>(text.size());
  if (m == 0 || n == 0) return 0;
  // Positions below count from 1, as the result does.
  auto p = [&](int i) { return static_cast<uint8_t>(pattern[static_cast<size_t>(i - 1)]); };
  auto t = [&](int i) { return static_cast<uint8_t>(text[static_cast<size_t>(i - 1)]); };
  if (m == 1) {
    for (int i = 1; i <= n; ++i)
      if (t(i) == p(1)) return static_cast<uint8_t>(i);
    return 0;
  }

  std::array<uint8_t, 256> skip;
  skip.fill(static_cast<uint8_t>(m));
  for (int k = 1; k <= m - 1; ++k) skip[p(k)] = static_cast<uint8_t>(m - k);
  skip[p(m)] = 0;

  int e = m;
  if (e > n) return 0;
  for (;;) {
    const int s = skip[t(e)];
    if (s != 0) {
      e += s;
      if (e > n) return 0;
      continue;
    }
    int k = 0;
    while (k < m && t(e - k) == p(m - k)) ++k;
    if (k == m) return static_cast<uint8_t>(e - m + 1);
    ++e;
    if (e > n) return 0;
  }
}

bool IsColourScreen(const Services& c) { return c.ScreenSegment == 0xB800; }

// The three probes in turn; the first that answers decides.
bool HasEgaVga(Services& c) {
  return platform::BiosStateSaveAnswers(*c.pc) || platform::BiosVideoAccessAnswers(*c.pc) ||
         platform::BiosEgaInfoAnswers(*c.pc);
}

uint8_t VideoMode(Services& c) { return platform::BiosReadVideoState(*c.pc).mode; }

void ScreenSetup(Services& c) {
  if (VideoMode(c) == 7) {
    c.ScreenSegment = 0xB000;
    c.SnowCheck = false;
  } else {
    c.ScreenSegment = 0xB800;
    c.SnowCheck = !HasEgaVga(c);
  }
}

void PopupSetup(Services& c) {
  for (PopupEntry& e : c.popups) e = PopupEntry{};
  c.popup_count = 0;
  c.show_cursor = platform::UnderlineCursor(c.ScreenSegment == 0xB000);
}

}  // namespace quire::console
