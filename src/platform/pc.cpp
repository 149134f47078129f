// The emulated PC: video memory and video BIOS, keyboard BIOS and the idle
// call, the ports, the printer port, the console library and the exit chain.
#include "platform/pc.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/utf8.h"
#include "platform/backend.h"
#include "platform/keys.h"

namespace quire::platform {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kPlainAttr = 0x07;
// Keyboard polls inside long operations present at most this often.
constexpr uint64_t kPresentIntervalMs = 16;
// The log keeps the recent past of a long run; a test never comes near this.
constexpr size_t kMaxLogEntries = 1 << 16;

bool IsEgaVga(const Pc& pc) { return pc.config.adapter == Adapter::kEgaVga; }
bool IsColourAdapter(const Pc& pc) { return pc.config.adapter != Adapter::kMonochrome; }

// Records one entry where the back end keeps a record; callers build the
// text only after checking pc.log, so a back end without one pays nothing.
void Log(Pc& pc, const char* entry) {
  std::vector<std::string>& log = *pc.log;
  if (log.size() >= kMaxLogEntries) log.erase(log.begin(), log.begin() + kMaxLogEntries / 2);
  log.emplace_back(entry);
}

void LogPortOut(Pc& pc, uint16_t port, uint8_t value) {
  if (pc.log == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, "out %X %02X", port, value);
  Log(pc, text);
}

void LogBlinkCall(Pc& pc, uint8_t bl) {
  if (pc.log == nullptr) return;
  char text[24];
  std::snprintf(text, sizeof text, "int10 1003 bl=%02X", bl);
  Log(pc, text);
}

void LogEvent(Pc& pc, const char* entry) {
  if (pc.log != nullptr) Log(pc, entry);
}

// The cursor shape a mode set gives: the underline of the adapter's font.
void DefaultCursorShape(Pc& pc) {
  const CursorLines shape = UnderlineCursor(pc.video_mode == 7);
  pc.cursor_start = shape.start;
  pc.cursor_end = shape.end;
}

// Video memory and text cells for a screen of columns x buffer_rows.
void AllocateScreen(Pc& pc, int columns, int buffer_rows) {
  pc.columns = columns;
  pc.buffer_rows = buffer_rows;
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(buffer_rows);
  pc.vram.assign(cells * 2, 0);
  pc.text.assign(cells, CellText{});
}

// Scrolls the rectangle of rows top..bottom and columns left..right (all
// from 0, already inside the screen) up (or down) by n rows; the rows that
// come free are blanks in attr. n at least the height clears it.
void ScrollRect(Pc& pc, int top, int left, int bottom, int right, int n, uint8_t attr,
                bool down) {
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  const int stride = pc.columns;
  if (n <= 0 || n > height) n = height;
  auto row_at = [&](int row) { return pc.vram.begin() + (row * stride + left) * 2; };
  auto text_at = [&](int row) { return pc.text.begin() + (row * stride + left); };
  if (!down) {
    for (int row = top; row + n <= bottom; ++row) {
      std::copy_n(row_at(row + n), width * 2, row_at(row));
      std::copy_n(text_at(row + n), width, text_at(row));
    }
    for (int row = bottom - n + 1; row <= bottom; ++row) {
      FillCells(pc, row * stride + left, width, kBlank, attr);
    }
  } else {
    for (int row = bottom; row - n >= top; --row) {
      std::copy_n(row_at(row - n), width * 2, row_at(row));
      std::copy_n(text_at(row - n), width, text_at(row));
    }
    for (int row = top; row < top + n; ++row) {
      FillCells(pc, row * stride + left, width, kBlank, attr);
    }
  }
}

void SetMode(Pc& pc, uint8_t mode) {
  pc.video_mode = mode & 0x7F;
  // A document's screen keeps the terminal's rows through a mode set.
  if (!IsDocumentScreen(pc)) pc.rows = kMinRows;
  FillCells(pc, 0, pc.columns * pc.buffer_rows, kBlank, kPlainAttr);
  pc.cursor_col = 0;
  pc.cursor_row = 0;
  DefaultCursorShape(pc);
  // A mode set programs the adapter afresh: blinking, as at power-on.
  pc.blink = true;
  pc.mode_control = 0x29;
  pc.console.transcript.clear();
}

// The screen's bottom row from the font information, as the console
// library asks for it: DL preset to 0 stays 0 where no EGA/VGA answers.
int BiosScreenRows(Pc& pc) {
  const uint8_t bottom = BiosFontBottomRow(pc);
  return bottom == 0 ? kMinRows : bottom + 1;
}

void WholeScreenWindow(Pc& pc) {
  ConsoleState& con = pc.console;
  con.win_x1 = 1;
  con.win_y1 = 1;
  con.win_x2 = pc.columns;
  con.win_y2 = IsDocumentScreen(pc) ? pc.rows : BiosScreenRows(pc);
}

void Present(Pc& pc) {
  pc.backend->Present(pc);
  pc.last_present_ms = pc.backend->NowMs();
}

bool BreakDue(const Pc& pc) { return pc.console.break_pending && pc.console.break_handling; }

// Scrolls the console window up by n rows through the video BIOS, the new
// rows blank in the current attribute; n = 0 clears the whole window.
void ScrollWindowUp(Pc& pc, uint8_t n) {
  const ConsoleState& con = pc.console;
  const BiosWindow window{
      static_cast<uint8_t>(con.win_y1 - 1), static_cast<uint8_t>(con.win_x1 - 1),
      static_cast<uint8_t>(con.win_y2 - 1), static_cast<uint8_t>(con.win_x2 - 1)};
  BiosScrollWindow(pc, window, n, con.text_attr, false);
}

// Moves the console cursor to the next row, scrolling the window up by one
// row when it is already on the window's bottom row (or below it).
void ConsoleLineFeed(Pc& pc) {
  ConsoleState& con = pc.console;
  int row = pc.cursor_row + 1;
  if (row > con.win_y2 - 1) {
    row = con.win_y2 - 1;
    ScrollWindowUp(pc, 1);
  }
  pc.cursor_row = static_cast<uint8_t>(row);
}

void ConsolePutByte(Pc& pc, uint8_t byte) {
  ConsoleState& con = pc.console;
  switch (byte) {
    case 13:
      pc.cursor_col = static_cast<uint8_t>(con.win_x1 - 1);
      return;
    case 10:
      ConsoleLineFeed(pc);
      return;
    case 8:
      if (pc.cursor_col > con.win_x1 - 1) --pc.cursor_col;
      return;
    case 7:
      pc.backend->Bell();
      return;
    default:
      break;
  }
  if (uint8_t* cell = CellPtr(pc, pc.cursor_col + 1, pc.cursor_row + 1);
      cell != nullptr && pc.cursor_col < pc.columns) {
    if (con.snow_check) AwaitRetrace(pc);
    cell[0] = byte;
    cell[1] = con.text_attr;
    *TextPtr(pc, pc.cursor_col + 1, pc.cursor_row + 1) = CellText{};
  }
  int col = pc.cursor_col + 1;
  if (col > con.win_x2 - 1) {
    col = con.win_x1 - 1;
    ConsoleLineFeed(pc);
  }
  pc.cursor_col = static_cast<uint8_t>(col);
}

// Ctrl+Break seen by the console library: "^C" and a line end at the
// cursor, then the program ends with exit code 255.
[[noreturn]] void ActOnBreak(Pc& pc) {
  pc.console.break_pending = false;
  ConsoleWrite(pc, "^C\r\n");
  Halt(pc, 255);
}

}  // namespace

Pc::Pc(Backend& b) : backend(&b), config(b.Config()), log(b.EventLog()) {
  video_mode = config.video_mode;
  if (config.document) {
    AllocateScreen(*this, std::clamp(config.columns, kMinDocumentColumns, kMaxDocumentColumns),
                   std::clamp(config.rows, kMinDocumentRows, kMaxDocumentRows));
    rows = buffer_rows;
  } else {
    AllocateScreen(*this, kColumns, kMaxRows);
    rows = config.adapter == Adapter::kEgaVga
               ? std::clamp(config.rows, kMinTerminalRows, kMaxRows)
               : kMinRows;
  }
  FillCells(*this, 0, columns * buffer_rows, kBlank, config.startup_attr);
  DefaultCursorShape(*this);
}

int ScreenCells(const Pc& pc) { return pc.columns * std::clamp(pc.rows, 1, pc.buffer_rows); }

bool IsDocumentScreen(const Pc& pc) { return pc.config.document; }

namespace {

// The linear index of cell (col, row), or -1 outside the screen. Cells are
// addressed linearly, so the column after a row's last is column 1 of the
// next, as in the screen buffer; anything before the first or past the last
// cell of the screen is refused.
long CellIndex(const Pc& pc, int col, int row) {
  const long index = static_cast<long>(row - 1) * pc.columns + (col - 1);
  if (index < 0 || index >= ScreenCells(pc)) return -1;
  return index;
}

}  // namespace

uint8_t* CellPtr(Pc& pc, int col, int row) {
  const long index = CellIndex(pc, col, row);
  return index < 0 ? nullptr : &pc.vram[static_cast<size_t>(index) * 2];
}

CellText* TextPtr(Pc& pc, int col, int row) {
  const long index = CellIndex(pc, col, row);
  return index < 0 ? nullptr : &pc.text[static_cast<size_t>(index)];
}

const CellText* TextPtr(const Pc& pc, int col, int row) {
  const long index = CellIndex(pc, col, row);
  return index < 0 ? nullptr : &pc.text[static_cast<size_t>(index)];
}

void ClearText(Pc& pc, int first_cell, int count) {
  const long total = static_cast<long>(pc.text.size());
  const long from = std::clamp<long>(first_cell, 0, total);
  const long to = std::clamp<long>(static_cast<long>(first_cell) + count, from, total);
  // A cleared text cell is all zero bytes: cleared as bytes, a screen at a
  // time rather than a cell at a time.
  static_assert(std::is_trivially_copyable_v<CellText>);
  std::memset(static_cast<void*>(pc.text.data() + from), 0,
              static_cast<size_t>(to - from) * sizeof(CellText));
}

void FillCells(Pc& pc, int first_cell, int count, uint8_t ch, uint8_t attr) {
  uint8_t* cells = pc.vram.data() + static_cast<ptrdiff_t>(first_cell) * 2;
  for (int i = 0; i < count; ++i) {
    cells[i * 2] = ch;
    cells[i * 2 + 1] = attr;
  }
  ClearText(pc, first_cell, count);
}

uint32_t InternCluster(Pc& pc, std::string_view utf8) {
  if (utf8.empty()) return 0;
  size_t pos = 0;
  char32_t c = 0;
  if (NextCodePoint(utf8, &pos, &c) && pos == utf8.size() && c != 0) return c;
  ClusterPool& pool = pc.clusters;
  if (const auto it = pool.index.find(utf8); it != pool.index.end()) {
    return kClusterGlyph | it->second;
  }
  const auto id = static_cast<uint32_t>(pool.texts.size());
  pool.texts.emplace_back(utf8);
  pool.index.emplace(pool.texts.back(), id);
  return kClusterGlyph | id;
}

uint16_t InternLink(Pc& pc, std::string_view address) {
  if (address.empty() || address.size() > 2048) return 0;
  for (const char ch : address) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) return 0;  // it could end the sequence that carries it
  }
  ClusterPool& pool = pc.links;
  if (const auto it = pool.index.find(address); it != pool.index.end()) {
    return static_cast<uint16_t>(it->second + 1);
  }
  if (pool.texts.size() >= 0xFFFF) return 0;
  const auto id = static_cast<uint32_t>(pool.texts.size());
  pool.texts.emplace_back(address);
  pool.index.emplace(pool.texts.back(), id);
  return static_cast<uint16_t>(id + 1);
}

void AppendGlyph(const Pc& pc, uint32_t glyph, std::string& out) {
  if (glyph == 0) return;
  if (glyph & kClusterGlyph) {
    const uint32_t id = glyph & ~kClusterGlyph;
    if (id < pc.clusters.texts.size()) out += pc.clusters.texts[id];
    return;
  }
  if (glyph <= 0x10FFFF) AppendUtf8(out, static_cast<char32_t>(glyph));
}

char32_t FirstCodePoint(const Pc& pc, uint32_t glyph) {
  if (!(glyph & kClusterGlyph)) return glyph <= 0x10FFFF ? static_cast<char32_t>(glyph) : 0;
  const uint32_t id = glyph & ~kClusterGlyph;
  if (id >= pc.clusters.texts.size()) return 0;
  const std::string& text = pc.clusters.texts[id];
  size_t pos = 0;
  char32_t c = 0;
  return NextCodePoint(text, &pos, &c) ? c : 0;
}

void ResizeScreen(Pc& pc, int columns, int rows) {
  if (!IsDocumentScreen(pc)) return;
  columns = std::clamp(columns, kMinDocumentColumns, kMaxDocumentColumns);
  rows = std::clamp(rows, kMinDocumentRows, kMaxDocumentRows);
  if (columns == pc.columns && rows == pc.rows) return;
  AllocateScreen(pc, columns, rows);
  pc.rows = rows;
  FillCells(pc, 0, columns * rows, kBlank, pc.config.startup_attr);
  pc.cursor_col = 0;
  pc.cursor_row = 0;
  WholeScreenWindow(pc);
  pc.console.transcript.clear();
  pc.resized = true;
  // One resize key waits at a time: a storm of resizes is one redraw.
  const KeyStroke resize{0, key::kResize};
  for (const KeyStroke& k : pc.keys) {
    if (k.ch == resize.ch && k.scan == resize.scan) return;
  }
  pc.keys.push_back(resize);
}

void Int10(Pc& pc, Regs& r) {
  switch (r.ah()) {
    case 0x00:
      SetMode(pc, r.al());
      return;
    case 0x01:
      pc.cursor_start = r.ch();
      pc.cursor_end = r.cl();
      return;
    case 0x02:
      pc.cursor_row = r.dh();
      pc.cursor_col = r.dl();
      return;
    case 0x03:
      r.set_dh(pc.cursor_row);
      r.set_dl(pc.cursor_col);
      r.set_ch(pc.cursor_start);
      r.set_cl(pc.cursor_end);
      return;
    case 0x06:
    case 0x07: {
      const int top = r.ch();
      const int left = r.cl();
      const int bottom = std::min<int>(r.dh(), pc.rows - 1);
      const int right = std::min<int>(r.dl(), pc.columns - 1);
      if (top > bottom || left > right) return;
      ScrollRect(pc, top, left, bottom, right, r.al(), r.bh(), r.ah() == 0x07);
      if (r.al() == 0 && top == 0 && left == 0 && bottom == pc.rows - 1 &&
          right == pc.columns - 1) {
        pc.console.transcript.clear();
      }
      return;
    }
    case 0x08: {
      const uint8_t* cell = CellPtr(pc, pc.cursor_col + 1, pc.cursor_row + 1);
      const bool inside = cell != nullptr && pc.cursor_col < pc.columns;
      r.set_al(inside ? cell[0] : 0);
      r.set_ah(inside ? cell[1] : 0);
      return;
    }
    case 0x0F:
      r.set_al(pc.video_mode);
      r.set_ah(static_cast<uint8_t>(pc.columns));
      r.set_bh(0);
      return;
    case 0x10:
      if (r.al() == 0x03) {
        LogBlinkCall(pc, r.bl());
        if (IsEgaVga(pc) && r.bl() <= 1) pc.blink = r.bl() == 1;
      }
      return;
    case 0x11:
      if (r.al() == 0x30 && IsEgaVga(pc)) {
        r.set_dl(static_cast<uint8_t>(pc.rows - 1));
        r.cx = pc.rows <= 25 ? 16 : pc.rows <= 28 ? 14 : 8;  // character height
      }
      return;
    case 0x12:
      if (!IsEgaVga(pc)) return;
      if (r.bl() == 0x10) {
        r.set_bh(0);     // colour mode
        r.set_bl(3);     // 256 KiB of video memory
        r.set_ch(0);     // feature bits
        r.set_cl(9);     // switch settings
      } else if (r.bl() == 0x32) {
        r.set_al(0x12);  // CPU access to video memory: supported
      }
      return;
    case 0x1C:
      if (r.al() == 0x00 && IsEgaVga(pc)) r.set_al(0x1C);  // state save: a VGA
      return;
    default:
      return;
  }
}

CursorLines UnderlineCursor(bool monochrome) {
  return monochrome ? CursorLines{12, 13} : CursorLines{6, 7};
}

void BiosSetMode(Pc& pc, uint8_t mode) {
  Regs r;
  r.ax = mode;  // AH = 00h
  Int10(pc, r);
}

void BiosSetCursorShape(Pc& pc, CursorLines shape) {
  Regs r;
  r.ax = 0x0100;
  r.set_ch(shape.start);
  r.set_cl(shape.end);
  Int10(pc, r);
}

void BiosSetCursor(Pc& pc, uint8_t page, uint8_t col, uint8_t row) {
  Regs r;
  r.ax = 0x0200;
  r.set_bh(page);
  r.set_dh(row);
  r.set_dl(col);
  Int10(pc, r);
}

BiosCursor BiosReadCursor(Pc& pc, uint8_t page) {
  Regs r;
  r.ax = 0x0300;
  r.set_bh(page);
  Int10(pc, r);
  return BiosCursor{r.dl(), r.dh(), CursorLines{r.ch(), r.cl()}};
}

void BiosScrollWindow(Pc& pc, BiosWindow window, uint8_t lines, uint8_t attr, bool down) {
  Regs r;
  r.ax = static_cast<uint16_t>((down ? 0x0700 : 0x0600) | lines);
  r.set_bh(attr);
  r.set_ch(window.top);
  r.set_cl(window.left);
  r.set_dh(window.bottom);
  r.set_dl(window.right);
  Int10(pc, r);
}

BiosCell BiosReadCell(Pc& pc) {
  Regs r;
  r.ax = 0x0800;
  Int10(pc, r);
  return BiosCell{r.al(), r.ah()};
}

BiosVideoState BiosReadVideoState(Pc& pc) {
  Regs r;
  r.ax = 0x0F00;
  Int10(pc, r);
  return BiosVideoState{r.al(), r.ah(), r.bh()};
}

void BiosSetBlink(Pc& pc, bool blink) {
  Regs r;
  r.ax = 0x1003;
  r.set_bl(blink ? 0x01 : 0x00);
  Int10(pc, r);
}

uint8_t BiosFontBottomRow(Pc& pc) {
  Regs r;
  r.ax = 0x1130;
  r.bx = 0x0000;
  r.set_dl(0);
  Int10(pc, r);
  return r.dl();
}

bool BiosStateSaveAnswers(Pc& pc) {
  Regs r;
  r.ax = 0x1C00;
  r.cx = 0x0007;
  Int10(pc, r);
  return r.al() == 0x1C;
}

bool BiosVideoAccessAnswers(Pc& pc) {
  Regs r;
  r.ax = 0x1200;
  r.set_bl(0x32);
  Int10(pc, r);
  return r.al() == 0x12;
}

bool BiosEgaInfoAnswers(Pc& pc) {
  Regs r;
  r.ax = 0x1200;
  r.set_bl(0x10);
  r.cx = 0xFFFF;
  Int10(pc, r);
  return r.cx != 0xFFFF;
}

bool BiosKeyWaiting(Pc& pc, KeyStroke* next) {
  if (pc.keys.empty()) PollInput(pc);
  if (pc.keys.empty()) return false;
  if (next != nullptr) *next = pc.keys.front();
  return true;
}

KeyStroke BiosReadKey(Pc& pc) {
  while (pc.keys.empty()) {
    Present(pc);
    pc.backend->ReadInput(pc, true);
  }
  const KeyStroke key = pc.keys.front();
  pc.keys.pop_front();
  return key;
}

void Int28(Pc& pc) {
  LogEvent(pc, "int28");
  Present(pc);
  if (pc.keys.empty() && !BreakDue(pc)) pc.backend->ReadInput(pc, true);
}

void PortOut(Pc& pc, uint16_t port, uint8_t value) {
  LogPortOut(pc, port, value);
  switch (port) {
    case kModeControlPort:
      if (IsColourAdapter(pc)) {
        pc.mode_control = value;
        pc.blink = (value & 0x20) != 0;
      }
      return;
    case kTimerCommandPort: {
      pc.timer_command = value;
      const int channel = value >> 6;
      const int access = (value >> 4) & 3;
      if (channel != 0 || access == 0) return;  // other channels; counter latch
      pc.timer_mode = (value >> 1) & 7;
      pc.timer_bytes_expected = access == 3 ? 2 : 1;
      return;
    }
    case kTimerChannel0Port: {
      const int access = (pc.timer_command >> 4) & 3;
      if (access == 3 && pc.timer_bytes_expected == 0) pc.timer_bytes_expected = 2;
      const bool low = access == 1 || (access == 3 && pc.timer_bytes_expected == 2);
      if (low) {
        pc.timer_count = static_cast<uint16_t>((pc.timer_count & 0xFF00) | value);
      } else {
        pc.timer_count = static_cast<uint16_t>((pc.timer_count & 0x00FF) | (value << 8));
      }
      if (pc.timer_bytes_expected > 0) --pc.timer_bytes_expected;
      return;
    }
    default:
      return;
  }
}

void AwaitRetrace(Pc& pc) {
  for (;;) {
    const uint8_t status = PortIn(pc, kStatusPort);
    if (status & 0x08) return;
    if (status & 0x01) continue;
    while (!(PortIn(pc, kStatusPort) & 0x01)) {
    }
    return;
  }
}

uint8_t PortIn(Pc& pc, uint16_t port) {
  if (port == kStatusPort) {
    ++pc.status_reads;
    if (!IsColourAdapter(pc)) return 0xFF;  // no such port: an open bus
    // Bit 0 (between lines) toggles with every read and bit 3 (vertical
    // retrace) comes every 16th read, so every retrace wait ends soon.
    uint8_t status = (pc.status_reads & 1) ? 0x01 : 0x00;
    if (pc.status_reads % 16 == 0) status |= 0x09;
    return status;
  }
  return 0xFF;
}

void OpenPrinterChannel(Pc& pc) {
  LogEvent(pc, "lpt1 open raw");
  pc.backend->PrinterOpen();
}

uint8_t PrinterStatus(Pc& pc) { return pc.backend->PrinterStatus(); }

PrinterWriteResult PrinterWrite(Pc& pc, std::span<const uint8_t> bytes, size_t* written) {
  *written = 0;
  if (bytes.empty()) return PrinterWriteResult::kDone;
  return pc.backend->PrinterWrite(pc, bytes, written);
}

void ConsoleInit(Pc& pc) {
  const uint8_t mode = BiosReadVideoState(pc).mode;
  if (mode != 7 && mode > 3) BiosSetMode(pc, 3);
  WholeScreenWindow(pc);
  ConsoleState& con = pc.console;
  con.text_attr = BiosReadCell(pc).attr & 0x7F;
  con.break_handling = true;
  con.snow_check = false;
  con.scan_pending = false;
}

void ConsoleTextMode(Pc& pc, uint8_t mode) {
  BiosSetMode(pc, mode);
  WholeScreenWindow(pc);
}

void ConsoleWindow(Pc& pc, int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > pc.columns || y2 > pc.rows) return;
  ConsoleState& con = pc.console;
  con.win_x1 = x1;
  con.win_y1 = y1;
  con.win_x2 = x2;
  con.win_y2 = y2;
  pc.cursor_col = static_cast<uint8_t>(x1 - 1);
  pc.cursor_row = static_cast<uint8_t>(y1 - 1);
}

void ConsoleGotoXY(Pc& pc, int x, int y) {
  const ConsoleState& con = pc.console;
  if (x < 1 || y < 1 || x > con.win_x2 - con.win_x1 + 1 || y > con.win_y2 - con.win_y1 + 1) {
    return;
  }
  pc.cursor_col = static_cast<uint8_t>(con.win_x1 - 1 + x - 1);
  pc.cursor_row = static_cast<uint8_t>(con.win_y1 - 1 + y - 1);
}

int ConsoleWhereX(Pc& pc) { return pc.cursor_col + 1 - (pc.console.win_x1 - 1); }
int ConsoleWhereY(Pc& pc) { return pc.cursor_row + 1 - (pc.console.win_y1 - 1); }

void ConsoleWrite(Pc& pc, std::string_view text) {
  if (BreakDue(pc)) ActOnBreak(pc);
  pc.console.transcript.append(text);
  for (const char c : text) ConsolePutByte(pc, static_cast<uint8_t>(c));
}

void ConsoleClrScr(Pc& pc) {
  ConsoleState& con = pc.console;
  ScrollWindowUp(pc, 0);
  pc.cursor_col = static_cast<uint8_t>(con.win_x1 - 1);
  pc.cursor_row = static_cast<uint8_t>(con.win_y1 - 1);
  con.transcript.clear();
}

void ConsoleDelay(Pc& pc, int milliseconds) {
  Present(pc);
  pc.backend->Pause(pc, milliseconds);
}

bool ConsoleKeyPressed(Pc& pc) { return BiosKeyWaiting(pc) || BreakDue(pc); }

uint8_t ConsoleReadKey(Pc& pc) {
  ConsoleState& con = pc.console;
  if (con.scan_pending) {
    con.scan_pending = false;
    return con.pending_scan;
  }
  for (;;) {
    if (BreakDue(pc)) ActOnBreak(pc);
    if (!pc.keys.empty()) break;
    Present(pc);
    pc.backend->ReadInput(pc, true);
  }
  const KeyStroke key = pc.keys.front();
  pc.keys.pop_front();
  if (key.ch == 0) {
    con.scan_pending = true;
    con.pending_scan = key.scan;
    if (key.scan == key::kText) con.typed_text = key.text;
  }
  return key.ch;
}

void SignalBreak(Pc& pc) { pc.console.break_pending = true; }

void PollInput(Pc& pc) {
  if (pc.backend->NowMs() >= pc.last_present_ms + kPresentIntervalMs) Present(pc);
  pc.backend->ReadInput(pc, false);
}

void RunExitChain(Pc& pc) {
  while (pc.exit_proc) {
    std::function<void()> proc = std::move(pc.exit_proc);
    pc.exit_proc = nullptr;
    proc();
  }
}

void Halt(Pc& pc, int exit_code) {
  RunExitChain(pc);
  throw ProgramEnd{exit_code};
}

}  // namespace quire::platform
