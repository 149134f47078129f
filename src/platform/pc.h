// The emulated PC that the console services are written against: video
// memory and the video BIOS, the keyboard BIOS and the DOS idle call, the I/O
// ports the reader touches, the printer port, the console library (window,
// cursor, text output in a current attribute, delay, Ctrl+Break), the exit
// chain and the program end. A back end (terminal or headless) presents the
// video memory and feeds the keyboard; nothing here knows which.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quire::platform {

// The described screen: 80 columns, 25..50 rows.
inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 50;
inline constexpr int kMinRows = 25;
// A terminal of 24 rows, the most common default, shows a described screen
// of 24 rows: one row short of the smallest adapter's.
inline constexpr int kMinTerminalRows = 24;
// A document's screen has the terminal's columns and rows, from 40 x 10. The
// BIOS cursor and the console services count in bytes, so a larger terminal
// shows a screen of at most 255 x 255 in its middle.
inline constexpr int kMinDocumentColumns = 40;
inline constexpr int kMinDocumentRows = 10;
inline constexpr int kMaxDocumentColumns = 255;
inline constexpr int kMaxDocumentRows = 255;

// What a text cell shows beside its code page 437 byte. The style flags:
inline constexpr uint8_t kStyleBold = 0x01;
inline constexpr uint8_t kStyleItalic = 0x02;
inline constexpr uint8_t kStyleUnderline = 0x04;
inline constexpr uint8_t kStyleStrike = 0x08;
inline constexpr uint8_t kStyleWideLeft = 0x10;   // a two-column cluster's first cell
inline constexpr uint8_t kStyleWideRight = 0x20;  // its second cell: shows nothing itself
// The styles a terminal may be able to show (MachineConfig::styles).
inline constexpr uint8_t kStylesShown = kStyleBold | kStyleItalic | kStyleUnderline | kStyleStrike;
// A glyph with this bit is an index into Pc::clusters.
inline constexpr uint32_t kClusterGlyph = 0x80000000u;
// Extended colours: the kind in the top byte, 0 for the attribute's colour.
inline constexpr uint32_t kColourKindMask = 0xFF000000u;
inline constexpr uint32_t kColourDefault = 0x01000000u;  // the terminal's own colour
inline constexpr uint32_t kColourIndexed = 0x02000000u;  // | 0..255, the 256-colour table
inline constexpr uint32_t kColourRgb = 0x03000000u;      // | 0xRRGGBB

// One text cell beside each screen cell. glyph 0 shows the cell's code page
// 437 byte as ever; otherwise the glyph is the cell's character (a code
// point, or kClusterGlyph | index into Pc::clusters for a cluster of several
// code points), drawn with the style flags and, where fg or bg is not 0, in
// that colour instead of the attribute's. Every write of the video memory
// through the old paths (cell writes, the BIOS scroll, the console library,
// pop-ups) clears the text cells it writes, so a described screen never has
// any. The glyphs are shown forms: no control or zero-width character.
// link is 0, or k for the address Pc::links.texts[k - 1] that the cell's
// text links to (a terminal that takes hyperlinks can open it).
struct CellText {
  uint32_t glyph = 0;
  uint8_t style = 0;
  uint8_t reserved = 0;
  uint16_t link = 0;
  uint32_t fg = 0;
  uint32_t bg = 0;
  friend bool operator==(const CellText&, const CellText&) = default;
};
static_assert(sizeof(CellText) == 16, "text cells have no padding bytes: rows compare with memcmp");

// The I/O ports the reader touches.
inline constexpr uint16_t kModeControlPort = 0x3D8;   // colour adapter: mode control
inline constexpr uint16_t kStatusPort = 0x3DA;        // colour adapter: status (retraces)
inline constexpr uint16_t kTimerCommandPort = 0x43;   // interval timer: command
inline constexpr uint16_t kTimerChannel0Port = 0x40;  // interval timer: channel 0 data

enum class Adapter : uint8_t { kMonochrome = 1, kColour = 2, kEgaVga = 3 };

// What a back end presents: the adapter, the BIOS video mode at power-on
// (7 for monochrome, 3 for colour text; a test may choose another) and the
// text rows (25..50; only EGA/VGA report more than 25 through the BIOS).
// A document's screen (document true) has columns x rows of the terminal
// instead (kMinDocument.. to kMaxDocument..), and follows its resizes.
struct MachineConfig {
  Adapter adapter = Adapter::kEgaVga;
  uint8_t video_mode = 3;
  int rows = 25;
  uint8_t startup_attr = 0x07;  // every cell starts as a blank in this
  bool document = false;
  int columns = kColumns;  // with document: the screen's columns
  // The kStyle.. flags of kStylesShown that the terminal shows; a style it
  // lacks is for the program to show otherwise (in a highlight colour).
  uint8_t styles = 0;
  // Whether the terminal shows the text cells' glyphs (a UTF-8 locale);
  // otherwise it shows their code page 437 look-alike bytes.
  bool unicode = false;
};

// A key as the keyboard BIOS hands it over: character code, and the scan
// code that matters when the character code is 0 (an extended key).
struct KeyStroke {
  uint8_t ch = 0;
  uint8_t scan = 0;
  // With scan key::kText (ch 0): the typed character, which the code page
  // has no byte for.
  char32_t text = 0;
};

// x86 registers for the BIOS calls whose answers are register values.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
};

// The one exception of the reader: thrown by Halt after the exit chain has
// run, caught only by the program entry. script_ended marks the headless back
// end's end of a run (the key script ran out while the program waited).
struct ProgramEnd {
  int exit_code = 0;
  bool script_ended = false;
};

class Backend;

// How a write to the printer channel ended.
enum class PrinterWriteResult {
  kDone,    // every byte taken
  kFailed,  // the channel failed: no printer, a spooler that went away
  kPaused,  // the channel takes no more for now and input may be waiting
};

// The console library's state.
struct ConsoleState {
  int win_x1 = 1, win_y1 = 1, win_x2 = kColumns, win_y2 = kMinRows;  // screen cells
  uint8_t text_attr = 0x07;     // the current attribute of the text output
  bool break_handling = false;  // installed by ConsoleInit
  bool break_pending = false;   // Ctrl+Break seen, not yet acted on
  bool snow_check = false;      // the text output waits for retraces
  bool scan_pending = false;    // ConsoleReadKey returned 0; scan comes next
  uint8_t pending_scan = 0;
  // The character of the last key::kText read (see KeyStroke).
  char32_t typed_text = 0;
  // What the text output wrote since the screen was last cleared, so that a
  // terminal can show it on its normal screen after the program has ended
  // (the bad-parameter message, "^C").
  std::string transcript;
};

// The clusters of several code points that text cells show, each stored
// once: the glyph kClusterGlyph | i stands for texts[i]. It only grows, by
// the distinct clusters a document has.
struct ClusterPool {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> texts;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> index;
};

struct Pc {
  explicit Pc(Backend& backend);

  Backend* backend;
  MachineConfig config;

  // Video memory: `columns` cells a row, character then attribute, for
  // buffer_rows rows (50 on the described screen, whose mode sets choose
  // 25..50 of them; a document's rows otherwise); cell (col, row), both
  // from 1, at byte ((row-1) * columns + (col-1)) * 2.
  int columns = kColumns;
  int buffer_rows = kMaxRows;
  std::vector<uint8_t> vram;
  // One text cell per screen cell, at (row-1) * columns + (col-1).
  std::vector<CellText> text;
  ClusterPool clusters;
  // The addresses text cells link to, each stored once (the same pool type
  // as the clusters'; CellText::link k stands for links.texts[k - 1]).
  ClusterPool links;
  // Set by a resize of a document's screen; the key wait also hands the
  // program key::kResize. The program clears it once it has redrawn.
  bool resized = false;
  // A descriptor the key wait also waits on (a document's input that is
  // still coming), or -1. When it is readable the wait hands the program
  // key::kSourceReady and sets source_ready; it then waits on it no more
  // until the program clears source_ready.
  int source_fd = -1;
  bool source_ready = false;
  // The same for work done beside the program (a thread building the rest
  // of an index or an import): readable when a piece of work has ended. The
  // wait hands over key::kWorkDone and sets work_ready.
  int work_fd = -1;
  bool work_ready = false;
  uint8_t video_mode = 3;
  int rows = 25;                 // rows the adapter shows in this mode
  uint8_t cursor_col = 0;        // BIOS cursor, counted from 0
  uint8_t cursor_row = 0;
  uint8_t cursor_start = 6;      // scan lines; start bit 5 or start > end hides
  uint8_t cursor_end = 7;
  bool blink = true;             // attribute bit 7: blink (true) or bright bg

  // Ports: mode control, status (reads counted), timer command and channel 0.
  uint8_t mode_control = 0x29;
  uint64_t status_reads = 0;
  uint8_t timer_command = 0x36;  // last command byte written to 43h
  uint8_t timer_mode = 3;        // channel 0's mode
  uint16_t timer_count = 0;      // channel 0's count (0 = 65,536)
  int timer_bytes_expected = 0;  // data bytes still due after a command

  std::deque<KeyStroke> keys;    // the BIOS key buffer

  // The console library's state: window, current attribute, Ctrl+Break.
  // (The console services above keep theirs in console::Console.)
  ConsoleState console;

  // The exit chain: the newest procedure; each one, when it runs, puts back
  // the one it replaced.
  std::function<void()> exit_proc;

  // Where port writes and the BIOS calls that matter to tests are recorded
  // (e.g. "out 3D8 09", "out 43 34", "int10 1003 bl=00", "int28"): the
  // back end's own record, or none, and then nothing is recorded or built.
  std::vector<std::string>* log = nullptr;

  uint64_t last_present_ms = 0;
};

// Cell access, both from 1. Cells past the screen's last row are refused:
// reads give 0, writes are dropped. A caller that writes through CellPtr
// clears the text cell too (ClearText), or sets it.
uint8_t* CellPtr(Pc& pc, int col, int row);  // nullptr outside the screen
CellText* TextPtr(Pc& pc, int col, int row);  // likewise
const CellText* TextPtr(const Pc& pc, int col, int row);
int ScreenCells(const Pc& pc);               // columns * rows
// The text cells of count cells from the linear cell index first cleared
// (glyph 0: the code page 437 byte shows).
void ClearText(Pc& pc, int first_cell, int count);
// count cells from the linear cell index first set to ch in attr, their
// text cells cleared.
void FillCells(Pc& pc, int first_cell, int count, uint8_t ch, uint8_t attr);
bool IsDocumentScreen(const Pc& pc);

// The glyph for one cluster of UTF-8 text: its code point when it is one,
// kClusterGlyph | index into pc.clusters (interned) when it is several, 0
// for empty text. The text is taken as it is (valid UTF-8, a shown form).
uint32_t InternCluster(Pc& pc, std::string_view utf8);
// The link number of an address for CellText::link, the address stored once;
// 0 (no link) for an empty address, one with a control byte, or once
// 65,535 addresses are stored.
uint16_t InternLink(Pc& pc, std::string_view address);
// Appends the UTF-8 text of a glyph (nothing for 0 or an unknown index).
void AppendGlyph(const Pc& pc, uint32_t glyph, std::string& out);
// The first code point of a glyph (0 for 0 or an unknown index).
char32_t FirstCodePoint(const Pc& pc, uint32_t glyph);

// A document's screen takes a new size (clamped to the document limits): a
// fresh blank screen in the start-up attribute, the cursor home, the console
// window the whole screen, pc.resized set and key::kResize queued for the
// program. Nothing for a described screen, or the size it has.
void ResizeScreen(Pc& pc, int columns, int rows);

// Video BIOS, INT 10h, with the functions the reader uses: 00h set mode,
// 01h cursor shape, 02h/03h set and read the cursor, 06h/07h scroll a window
// up or down, 08h attribute and character at the cursor, 0Fh video mode and
// page, 1003h blink or bright background, 1130h font information (DL = rows
// - 1 on EGA/VGA, untouched otherwise), 1200h BL=10h and BL=32h, 1C00h.
// Each answers as the configured adapter would.
void Int10(Pc& pc, Regs& r);

// The cursor's scan lines; a start of 14 above an end of 0 hides it.
struct CursorLines {
  uint8_t start = 6;
  uint8_t end = 7;
};
inline constexpr CursorLines kHiddenCursor{14, 0};
// The underline cursor of the adapter's font: scan lines 12..13 in the
// monochrome mode, 6..7 in the colour text modes.
CursorLines UnderlineCursor(bool monochrome);

// A rectangle of the screen as the video BIOS takes it: rows and columns
// counted from 0, both corners inside.
struct BiosWindow {
  uint8_t top = 0, left = 0, bottom = 0, right = 0;
};

// The video BIOS calls in typed form, each one INT 10h call as above.
void BiosSetMode(Pc& pc, uint8_t mode);                              // 00h
void BiosSetCursorShape(Pc& pc, CursorLines shape);                  // 01h
void BiosSetCursor(Pc& pc, uint8_t page, uint8_t col, uint8_t row);  // 02h, from 0
struct BiosCursor {
  uint8_t col = 0, row = 0;  // from 0
  CursorLines shape;
};
BiosCursor BiosReadCursor(Pc& pc, uint8_t page);  // 03h
// 06h (up) or 07h (down): the window scrolled by `lines` rows, the rows
// that come free blank in attr; 0 lines blanks the whole window.
void BiosScrollWindow(Pc& pc, BiosWindow window, uint8_t lines, uint8_t attr, bool down);
struct BiosCell {
  uint8_t ch = 0, attr = 0;
};
BiosCell BiosReadCell(Pc& pc);  // 08h: the cell under the cursor
struct BiosVideoState {
  uint8_t mode = 0, columns = 0, page = 0;
};
BiosVideoState BiosReadVideoState(Pc& pc);  // 0Fh
void BiosSetBlink(Pc& pc, bool blink);      // 1003h: blinking, or bright backgrounds
// 1130h with DL preset to 0: the screen's bottom row (from 0) on EGA/VGA,
// 0 where no adapter answers.
uint8_t BiosFontBottomRow(Pc& pc);
// The three EGA/VGA probes: 1C00h answers AL = 1Ch, 1200h with BL = 32h
// answers AL = 12h, 1200h with BL = 10h changes CX from FFFFh.
bool BiosStateSaveAnswers(Pc& pc);
bool BiosVideoAccessAnswers(Pc& pc);
bool BiosEgaInfoAnswers(Pc& pc);

// Keyboard BIOS, INT 16h: 01h (is a key waiting, without taking it) and 00h
// (take a key, waiting for one). Neither handles Ctrl+Break.
bool BiosKeyWaiting(Pc& pc, KeyStroke* next = nullptr);
KeyStroke BiosReadKey(Pc& pc);

// DOS idle, INT 28h: presents the screen and blocks until input arrives.
void Int28(Pc& pc);

// Ports.
void PortOut(Pc& pc, uint16_t port, uint8_t value);
uint8_t PortIn(Pc& pc, uint16_t port);
// Waits for a retrace before one access to the screen buffer of a plain
// colour adapter: a vertical retrace lets the access go at once; otherwise
// the end of the current horizontal retrace (status bit 0 set) is waited out
// and then the start of the next one (bit 0 set again).
void AwaitRetrace(Pc& pc);

// Printer port LPT1: INT 17h function 02h status byte (90h = ready), and the
// DOS device channel, opened at the start and switched to raw mode. A write
// never holds up the keyboard: when the channel takes no more for now, it
// ends kPaused with *written telling the bytes taken, the caller polls the
// keyboard (Esc may cancel) and writes the rest.
void OpenPrinterChannel(Pc& pc);
uint8_t PrinterStatus(Pc& pc);
PrinterWriteResult PrinterWrite(Pc& pc, std::span<const uint8_t> bytes, size_t* written);

// The console library. Coordinates are relative to the console window.
void ConsoleInit(Pc& pc);            // mode check, window, attribute, Ctrl+Break
void ConsoleTextMode(Pc& pc, uint8_t mode);  // set mode, window to whole screen
void ConsoleWindow(Pc& pc, int x1, int y1, int x2, int y2);
void ConsoleGotoXY(Pc& pc, int x, int y);     // outside the window: ignored
int ConsoleWhereX(Pc& pc);
int ConsoleWhereY(Pc& pc);
// Text output at the cursor in the current attribute: CR, LF, BS and BEL
// act as a console's do; text wraps at the window's right edge and scrolls
// the window at its bottom. Acts on a pending Ctrl+Break first.
void ConsoleWrite(Pc& pc, std::string_view text);
void ConsoleClrScr(Pc& pc);                   // window blank, cursor home
void ConsoleDelay(Pc& pc, int milliseconds);  // presents, then pauses
bool ConsoleKeyPressed(Pc& pc);               // true also with a pending break
// A key: the character, or 0 and then the scan code on the next call.
// A pending Ctrl+Break writes "^C" and a line end and ends the program
// with exit code 255.
uint8_t ConsoleReadKey(Pc& pc);

// Ctrl+Break from the back end.
void SignalBreak(Pc& pc);

// Input from the back end: keys go into the BIOS buffer. Poll presents at
// most about 60 frames a second and never waits.
void PollInput(Pc& pc);

// Runs the exit chain, newest procedure first, until it is empty.
void RunExitChain(Pc& pc);
// Ends the program: runs the exit chain, then throws ProgramEnd.
[[noreturn]] void Halt(Pc& pc, int exit_code);

}  // namespace quire::platform
