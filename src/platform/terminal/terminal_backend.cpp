// The terminal back end: presents the emulated screen through our own
// presenter (one write a frame), reads keys as BIOS codes, and puts the
// terminal back however the program ends.
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "platform/keys.h"
#include "platform/printer_channel.h"
#include "platform/terminal/byte_compare.h"
#include "platform/terminal/cell_look.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/terminal_caps.h"

namespace quire::platform {
namespace {

using terminal::CellLook;
using terminal::ColourDepth;
using terminal::CursorShape;
using terminal::Look;

// What a signal handler needs to put the terminal back. Signal handlers can
// reach nothing but process-wide storage, and a process has one terminal, so
// this is the one such record; it holds plain bytes only, set up before the
// handlers are installed and read by them without locks.
struct SignalView {
  volatile sig_atomic_t active;
  volatile sig_atomic_t entered;  // the full-screen mode was entered
  int out_fd;
  int in_fd;
  int wake_fd;  // write end of the self-pipe that wakes the key wait
  struct termios shell_modes;
  struct termios program_modes;
  char leave[512];  // bytes that leave the full-screen mode
  size_t leave_len;
};
SignalView g_view{};

// The signals whose default action ends the process, besides the real-time
// ones (SIGRTMIN..SIGRTMAX, known at run time). Each ends the program with
// the terminal put back, then as that signal would (the exit status names
// it). SIGKILL cannot be caught; SIGCHLD, SIGURG, SIGWINCH and SIGCONT end
// nothing; SIGTSTP, SIGTTIN and SIGTTOU stop rather than end.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPOLL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
    // Faults: these end the program whatever it was told to do with them.
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Handled whatever their disposition at the start. Any other ending signal
// that is ignored at the start (SIGPIPE, which the reader ignores itself, or
// what the parent chose, as nohup does) stays ignored.
bool HandledEvenIfIgnored(int sig) {
  switch (sig) {
    case SIGTERM: case SIGHUP: case SIGINT: case SIGQUIT:
    case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL: case SIGABRT: case SIGTRAP: case SIGSYS:
      return true;
    default:
      return false;
  }
}

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: write the leaving bytes, put the terminal modes back.
void LeaveFromSignal() {
  if (!g_view.active) return;
  if (g_view.entered) WriteAll(g_view.out_fd, g_view.leave, g_view.leave_len);
  tcsetattr(g_view.in_fd, TCSAFLUSH, &g_view.shell_modes);
}

// Async-signal-safe throughout (write, tcsetattr, sigaction, sigprocmask,
// raise, _exit): puts the terminal back, then ends the process by the same
// signal with its default action. Every other signal stays blocked while
// this runs, so that a second one cannot interleave its bytes.
void OnEndingSignal(int sig) {
  LeaveFromSignal();
  g_view.active = 0;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Not reached: the default action of every signal handled here ends the
  // process. Should it come back all the same, end as a shell reports it.
  _exit(128 + sig);
}

void Wake(char why) {
  const int saved = errno;
  if (g_view.wake_fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(g_view.wake_fd, &why, 1);
  }
  errno = saved;
}

void OnWinch(int) { Wake('W'); }

// Stops the process with the terminal put back; once continued, the modes
// are raw again and the key wait is told to repaint.
void StopHere() {
  const bool was_active = g_view.active;
  LeaveFromSignal();
  g_view.entered = 0;  // the first frame after the stop enters again
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  if (was_active) {
    tcsetattr(g_view.in_fd, TCSAFLUSH, &g_view.program_modes);
    Wake('C');
  }
}

void OnTstp(int) {
  const int saved = errno;
  StopHere();
  errno = saved;
}

void LeaveAtExit() { LeaveFromSignal(); g_view.active = 0; }

}  // namespace

struct TerminalBackend::State {
  bool started = false;
  bool finished = false;
  int in_fd = 0;
  int out_fd = 1;
  int tty_fd = -1;  // /dev/tty, opened when standard input is no terminal
  int wake[2] = {-1, -1};

  bool utf8 = true;
  bool cjk = false;       // a CJK locale: ambiguous widths may count double
  bool direct = false;    // 24-bit colours
  bool document = false;  // the Pc made next has a document's screen
  ColourDepth depth = ColourDepth::kMonochrome;
  MachineConfig config;
  int escape_delay_ms = 25;

  terminal::TermInfo info;
  // Attribute byte to look, for blink off [0] and on [1]; invisible cells
  // show a blank.
  std::array<std::array<Look, 256>, 2> looks{};
  std::array<std::array<bool, 256>, 2> invisible{};
  std::array<char32_t, 256> glyphs{};

  terminal::Shown shown;
  terminal::Frame next;
  // The video memory and text cells that next was made from, to convert
  // changed rows only.
  std::vector<uint8_t> next_vram;
  std::vector<CellText> next_text;
  bool next_valid = false;
  bool next_blink = true;
  int next_rows = 0;
  int next_columns = 0;
  // Per interned cluster: 1 when it may reach the terminal, 2 when it holds
  // a control character and shows its look-alike byte instead.
  std::vector<uint8_t> cluster_checked;
  std::string out;         // the bytes of one frame, written at once
  bool entering = true;    // the next frame first enters the full-screen mode
  bool alt_scroll = false;  // the wheel scrolls through the alternate-scroll mode
  bool notice_shown = false;
  int term_rows = 0;
  int term_cols = 0;
  CursorShape shape_sent = CursorShape::kHidden;
  bool shape_known = false;

  terminal::KeyDecoder decoder;
  uint64_t pending_since = 0;

  PrinterChannel printer;
  bool printer_opened = false;

  bool restart_allowed = false;
  bool restart_due = false;
  bool keys_given = false;  // a key (or a break) reached the program

  // The actions the handlers replaced, by signal number.
  struct sigaction old_actions[NSIG] = {};
  bool replaced[NSIG] = {};
};

namespace {

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Emit(TerminalBackend::State& s, std::string_view bytes) {
  WriteAll(s.out_fd, bytes.data(), bytes.size());
}

// The looks of every attribute byte at the terminal's depth, once; the
// colours they use get their strings ready.
void BuildLooks(TerminalBackend::State& s) {
  // The colours the looks use, each once, in the order first met.
  std::vector<int> colours;
  std::array<bool, 256> met{};
  for (int blink = 0; blink < 2; ++blink) {
    for (int a = 0; a < 256; ++a) {
      const CellLook l = terminal::LookOfAttr(static_cast<uint8_t>(a), s.depth, blink != 0);
      Look look;
      look.fg = l.fg;
      look.bg = l.bg;
      if (l.bold) look.flags |= Look::kBold;
      if (l.underline) look.flags |= Look::kUnderline;
      if (l.reverse) look.flags |= Look::kReverse;
      if (l.blink) look.flags |= Look::kBlink;
      s.looks[blink][a] = look;
      s.invisible[blink][a] = l.invisible;
      for (int c : {int{l.fg}, int{l.bg}}) {
        if (c >= 0 && c < 256 && !met[static_cast<size_t>(c)]) {
          met[static_cast<size_t>(c)] = true;
          colours.push_back(c);
        }
      }
    }
  }
  terminal::PrepareColours(s.info, colours);
}

// The bytes that leave the full-screen mode, for the signal handlers too.
void SetLeaveBytes(TerminalBackend::State& s) {
  const std::string leave = terminal::LeaveBytes(s.info, s.term_rows, s.alt_scroll);
  const sig_atomic_t was = g_view.active;
  g_view.active = 0;
  g_view.leave_len = std::min(leave.size(), sizeof g_view.leave);
  std::memcpy(g_view.leave, leave.data(), g_view.leave_len);
  g_view.active = was;
}

void ReadTerminalSize(TerminalBackend::State& s) {
  struct winsize ws {};
  if (ioctl(s.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    s.term_rows = ws.ws_row;
    s.term_cols = ws.ws_col;
  } else {
    s.term_rows = s.info.known_rows > 0 ? s.info.known_rows : 24;
    s.term_cols = s.info.known_cols > 0 ? s.info.known_cols : 80;
  }
  if (s.started) SetLeaveBytes(s);
}

// Sends the frame in s.next, with the full-screen mode entered first where
// due and the cursor shape after it, in one write.
void SendFrame(TerminalBackend::State& s, bool force, CursorShape shape) {
  if (force) s.shown.valid = false;
  s.out.clear();
  const bool entering = s.entering;
  if (entering) {
    s.out += terminal::EnterBytes(s.info, s.alt_scroll);
    s.entering = false;
    s.shown.valid = false;
  }
  terminal::PresentFrame(s.shown, s.next, s.info.caps, s.out);
  if (s.next.cursor_visible && (!s.shape_known || shape != s.shape_sent)) {
    // DECSCUSR-style shapes: 3 a blinking underline, 1 a blinking block.
    s.out += s.info.Shape(shape == CursorShape::kUnderline ? 3 : 1);
    s.shape_sent = shape;
    s.shape_known = true;
  }
  // From the first byte on, an end has something to put back.
  if (entering) g_view.entered = 1;
  Emit(s, s.out);
}

void ShowNotice(TerminalBackend::State& s, const Pc& pc) {
  char text[3][96];
  const bool document = IsDocumentScreen(pc);
  std::snprintf(text[0], sizeof text[0], "Quire needs a terminal of at least %d x %d.",
                document ? kMinDocumentColumns : kColumns,
                document ? kMinDocumentRows : pc.rows);
  std::snprintf(text[1], sizeof text[1], "This one is %d x %d.", s.term_cols, s.term_rows);
  std::snprintf(text[2], sizeof text[2], "Please make it larger, or press Q to quit.");
  s.next = terminal::BlankFrame(s.term_rows, s.term_cols);
  s.next_valid = false;
  const int top = std::max(0, (s.term_rows - 3) / 2);
  for (int i = 0; i < 3 && top + i < s.term_rows; ++i) {
    const int len = static_cast<int>(std::strlen(text[i]));
    const int col = std::max(0, (s.term_cols - len) / 2);
    for (int k = 0; k < len && col + k < s.term_cols; ++k) {
      s.next.at(top + i, col + k).ch = static_cast<unsigned char>(text[i][k]);
    }
  }
  s.next.cursor_visible = false;
  SendFrame(s, !s.notice_shown, CursorShape::kHidden);
  s.notice_shown = true;
}

// Whether a code point may reach the terminal: no control character (C0,
// DEL, C1), surrogate or value past Unicode.
bool DrawableCodePoint(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

// Whether the pool's cluster may reach the terminal, checked once per
// cluster: every code point drawable.
bool ClusterDrawable(TerminalBackend::State& s, const Pc& pc, uint32_t id) {
  if (id >= pc.clusters.texts.size()) return false;
  if (s.cluster_checked.size() < pc.clusters.texts.size()) {
    s.cluster_checked.resize(pc.clusters.texts.size(), 0);
  }
  uint8_t& checked = s.cluster_checked[id];
  if (checked == 0) {
    const std::string& text = pc.clusters.texts[id];
    bool ok = !text.empty();
    for (size_t pos = 0; ok && pos < text.size();) {
      char32_t c = 0;
      ok = NextCodePoint(text, &pos, &c) && DrawableCodePoint(c);
    }
    checked = ok ? 1 : 2;
  }
  return checked == 1;
}

// Stores a cell field by field. Building a cell whole and copying it makes
// the copy read back bytes just stored one by one, which stalls; the fields
// go straight to the frame instead.
inline void StoreCell(terminal::Cell& c, char32_t ch, const Look& look, uint8_t kind,
                      uint16_t link) {
  c.ch = ch;
  c.look.fg = look.fg;
  c.look.bg = look.bg;
  c.look.flags = look.flags;
  c.kind = kind;
  c.link = link;
}

// One screen cell with a text cell as the presenter draws it: in a UTF-8
// locale the glyph with its styles and colours, otherwise the look-alike
// byte's glyph; a wide character's halves as a wide cell and its
// continuation when both are there, a blank where one is missing.
inline void TextCell(TerminalBackend::State& s, const Pc& pc, uint8_t ch, const Look& base,
                     bool invisible, const CellText& t, const CellText* left,
                     const CellText* right, terminal::Cell& out) {
  Look look = base;
  const uint16_t link = t.link;
  const uint8_t shown_styles = t.style & s.config.styles;
  if (shown_styles & kStyleBold) look.flags |= Look::kBold;
  if (shown_styles & kStyleUnderline) look.flags |= Look::kUnderline;
  if (shown_styles & kStyleItalic) look.flags |= Look::kItalic;
  if (shown_styles & kStyleStrike) look.flags |= Look::kStrike;
  // 0 is the attribute's colour: no change.
  if (t.fg != 0) {
    if (const int32_t fg = terminal::ExtendedColour(t.fg, s.depth, s.direct);
        fg != terminal::kNoColour) {
      look.fg = fg;
    }
  }
  if (t.bg != 0) {
    if (const int32_t bg = terminal::ExtendedColour(t.bg, s.depth, s.direct);
        bg != terminal::kNoColour) {
      look.bg = bg;
    }
  }
  if (invisible) return StoreCell(out, U' ', look, 0, link);
  if (!s.utf8 || t.glyph == 0) {
    if (!s.utf8 || !(t.style & (kStyleWideLeft | kStyleWideRight))) {
      return StoreCell(out, s.glyphs[ch], look, 0, link);
    }
  }
  if (t.style & kStyleWideRight) {
    const bool half = left != nullptr && (left->style & kStyleWideLeft) && left->glyph != 0;
    return StoreCell(out, U' ', look, half ? terminal::Cell::kContinuation : 0, link);
  }
  const bool wide = (t.style & kStyleWideLeft) != 0;
  if (wide && (right == nullptr || !(right->style & kStyleWideRight))) {
    return StoreCell(out, U' ', look, 0, link);  // half a wide character
  }
  const uint8_t wide_kind = wide ? terminal::Cell::kWide : 0;
  if (t.glyph & kClusterGlyph) {
    const uint32_t id = t.glyph & ~kClusterGlyph;
    if (!ClusterDrawable(s, pc, id)) {
      return StoreCell(out, wide ? U'?' : s.glyphs[ch], look, wide_kind, link);
    }
    return StoreCell(out, terminal::Cell::kClusterCh | id, look,
                     terminal::Cell::kUncertain | wide_kind, link);
  }
  if (DrawableCodePoint(t.glyph)) {
    const uint8_t uncertain =
        terminal::WidthMayDiffer(t.glyph, s.cjk) ? terminal::Cell::kUncertain : 0;
    return StoreCell(out, t.glyph, look, uncertain | wide_kind, link);
  }
  return StoreCell(out, s.glyphs[ch], look, wide_kind, link);
}

void PresentState(TerminalBackend::State& s, const Pc& pc, bool force) {
  if (!s.started || s.finished) return;
  const int columns = pc.columns;
  const int rows = std::clamp(pc.rows, 1, pc.buffer_rows);
  const bool document = IsDocumentScreen(pc);
  if (document ? (s.term_cols < kMinDocumentColumns || s.term_rows < kMinDocumentRows)
               : (s.term_cols < columns || s.term_rows < rows)) {
    ShowNotice(s, pc);
    return;
  }
  if (s.notice_shown) force = true;
  s.notice_shown = false;
  terminal::Frame& f = s.next;
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  if (f.rows != s.term_rows || f.cols != s.term_cols || !s.next_valid || s.next_blink != pc.blink ||
      s.next_rows != rows || s.next_columns != columns) {
    f = terminal::BlankFrame(s.term_rows, s.term_cols);
    s.next_valid = false;
  }
  // A frame converted whole keeps what its rows were converted from once it
  // is sent: its memory is then not first touched before the screen shows.
  const bool whole = !s.next_valid;
  f.clusters = &pc.clusters.texts;
  f.links = &pc.links.texts;
  // The screen stands in the middle of a wider terminal (a document's is
  // as wide as the terminal, up to its largest), and of a taller one (a
  // described screen has at most 50 rows); rows past the terminal's bottom
  // are not shown.
  const int left = std::max(0, (s.term_cols - columns) / 2);
  const int top = std::max(0, (s.term_rows - rows) / 2);
  const int shown_cols = std::min(columns, s.term_cols - left);
  const int shown_rows = std::min(rows, s.term_rows);
  const int blink = pc.blink ? 1 : 0;
  const auto& looks = s.looks[blink];
  const auto& invisible = s.invisible[blink];
  const size_t row_bytes = static_cast<size_t>(columns) * 2;
  // Only a document's screen shows text cells: a described one shows its
  // code page 437 bytes, as it always has, and pays nothing for them.
  const size_t row_texts = document ? static_cast<size_t>(columns) * sizeof(CellText) : 0;
  for (int row = 0; row < shown_rows; ++row) {
    const size_t first = static_cast<size_t>(row) * static_cast<size_t>(columns);
    const uint8_t* src = pc.vram.data() + first * 2;
    const CellText* text = pc.text.data() + first;
    uint8_t* seen = whole ? nullptr : s.next_vram.data() + first * 2;
    CellText* seen_text = whole ? nullptr : s.next_text.data() + first;
    if (!whole && std::memcmp(src, seen, row_bytes) == 0 &&
        std::memcmp(text, seen_text, row_texts) == 0) {
      continue;
    }
    terminal::Cell* dst = &f.at(row + top, left);
    // A row the video BIOS moved by one (a scroll of the pane): its cells
    // are those of the neighbour as converted last time. Frame row k always
    // holds what next_vram row k says, so the order does not matter.
    bool moved = false;
    for (int from : {row + 1, row - 1}) {
      if (!s.next_valid || from < 0 || from >= shown_rows) continue;
      const size_t other = static_cast<size_t>(from) * static_cast<size_t>(columns);
      if (std::memcmp(src, s.next_vram.data() + other * 2, row_bytes) == 0 &&
          std::memcmp(text, s.next_text.data() + other, row_texts) == 0) {
        std::memcpy(dst, &f.at(from + top, left),
                    sizeof(terminal::Cell) * static_cast<size_t>(shown_cols));
        moved = true;
        break;
      }
    }
    if (moved) {
      std::memcpy(seen, src, row_bytes);
      std::memcpy(seen_text, text, row_texts);
      continue;
    }
    // The frame's row holds what the row was converted from last time: a
    // cell whose bytes, and whose neighbours' text cells (the halves of a
    // wide character look at each other), are as they were keeps its
    // conversion. Only the stretch from the first changed cell to the last
    // is converted again: most of a row that changed is its blank tail, as
    // it was.
    int lo = 0, hi = columns - 1;
    if (s.next_valid) {
      const size_t n = row_bytes;
      const size_t first_byte = terminal::FirstDifferentByte(src, seen, n);
      const size_t last_byte = terminal::LastDifferentByte(src, seen, n);
      lo = first_byte < n ? static_cast<int>(first_byte / 2) : columns;
      hi = last_byte < n ? static_cast<int>(last_byte / 2) : -1;
      if (document) {
        const auto* a = reinterpret_cast<const uint8_t*>(text);
        const auto* b = reinterpret_cast<const uint8_t*>(seen_text);
        const size_t first_text = terminal::FirstDifferentByte(a, b, row_texts);
        const size_t last_text = terminal::LastDifferentByte(a, b, row_texts);
        if (first_text < row_texts) {
          lo = std::min(lo, static_cast<int>(first_text / sizeof(CellText)));
          hi = std::max(hi, static_cast<int>(last_text / sizeof(CellText)));
        }
        // A neighbour's change changes a half of a wide character.
        lo = std::max(0, lo - 1);
        hi = std::min(columns - 1, hi + 1);
      }
    }
    const int end = std::min(hi + 1, shown_cols);
    for (int col = lo; col < end; ++col) {
      const uint8_t ch = src[col * 2], attr = src[col * 2 + 1];
      const CellText& t = text[col];
      if (!document || (t.glyph == 0 && t.style == 0 && t.fg == 0 && t.bg == 0)) {
        StoreCell(dst[col], invisible[attr] ? U' ' : s.glyphs[ch], looks[attr], 0, 0);
        continue;
      }
      // Most of a document: no styles, the attribute's colours or the
      // terminal's own, and printable ASCII or a blank: TextCell's result
      // on a short path.
      if (t.style == 0 && (t.fg == 0 || t.fg == kColourDefault) &&
          (t.bg == 0 || t.bg == kColourDefault)) {
        const bool own = !s.utf8 || t.glyph == 0;
        if (invisible[attr] || own || t.glyph - 0x20u < 0x5Fu) {
          Look look = looks[attr];
          if (t.fg != 0) look.fg = -1;  // the terminal's own, at every depth
          if (t.bg != 0) look.bg = -1;
          StoreCell(dst[col], invisible[attr] ? U' ' : own ? s.glyphs[ch] : t.glyph, look, 0,
                    t.link);
          continue;
        }
      }
      TextCell(s, pc, ch, looks[attr], invisible[attr], t, col > 0 ? &text[col - 1] : nullptr,
               col + 1 < columns ? &text[col + 1] : nullptr, dst[col]);
    }
    if (!whole) {
      std::memcpy(seen, src, row_bytes);
      std::memcpy(seen_text, text, row_texts);
    }
  }
  s.next_valid = true;
  s.next_blink = pc.blink;
  s.next_rows = rows;
  s.next_columns = columns;
  CursorShape shape =
      terminal::ShapeOfCursor(pc.cursor_start, pc.cursor_end, pc.video_mode == 7);
  if (pc.cursor_col >= shown_cols || pc.cursor_row >= shown_rows) shape = CursorShape::kHidden;
  f.cursor_visible = shape != CursorShape::kHidden;
  f.cursor_row = pc.cursor_row + top;
  f.cursor_col = pc.cursor_col + left;
  SendFrame(s, force, shape);
  if (whole) {
    // The rows shown, as they were converted; the others as none.
    const size_t shown_cells = static_cast<size_t>(shown_rows) * static_cast<size_t>(columns);
    s.next_vram.assign(cells * 2, 0);
    s.next_text.assign(cells, CellText{});
    std::memcpy(s.next_vram.data(), pc.vram.data(), shown_cells * 2);
    if (document)
      std::memcpy(s.next_text.data(), pc.text.data(), shown_cells * sizeof(CellText));
  }
}

void Replace(TerminalBackend::State& s, int sig, const struct sigaction& sa) {
  if (sig <= 0 || sig >= NSIG || s.replaced[sig]) return;
  if (sigaction(sig, &sa, &s.old_actions[sig]) == 0) s.replaced[sig] = true;
}

// Every signal that would end the program gets the handler that puts the
// terminal back first.
void InstallEndingHandlers(TerminalBackend::State& s) {
  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_handler = OnEndingSignal;
  // One call a signal sets the handler and reads what was there; one that
  // was ignored is put back. The signals wait meanwhile, so none comes to
  // the handler in between, and one that came for an ignored signal is
  // dropped as the ignoring is put back.
  sigset_t all, before;
  sigfillset(&all);
  const bool blocked = sigprocmask(SIG_BLOCK, &all, &before) == 0;
  auto take = [&](int sig) {
    Replace(s, sig, sa);
    if (!s.replaced[sig]) return;
    if (s.old_actions[sig].sa_handler == SIG_IGN && !HandledEvenIfIgnored(sig)) {
      sigaction(sig, &s.old_actions[sig], nullptr);
      s.replaced[sig] = false;
    }
  };
  for (int sig : kEndingSignals) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
  if (blocked) sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The resize handler, before the terminal's size is first read: a resize
// between the reading and the handler would otherwise go unseen for good.
void InstallResizeHandler(TerminalBackend::State& s) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnWinch;
  Replace(s, SIGWINCH, sa);
}

void InstallStopHandler(TerminalBackend::State& s) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnTstp;
  Replace(s, SIGTSTP, sa);
}

void RemoveHandlers(TerminalBackend::State& s) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!s.replaced[sig]) continue;
    sigaction(sig, &s.old_actions[sig], nullptr);
    s.replaced[sig] = false;
  }
}

void CloseWake(TerminalBackend::State& s) {
  for (int& fd : s.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  g_view.wake_fd = -1;
}

// Puts the terminal back: normal screen, cursor, shape, modes, handlers.
// Signals wait meanwhile, so that their handler does not put it back a
// second time; one that came ends the program afterwards as it would have.
void Leave(TerminalBackend::State& s) {
  if (!s.started || s.finished) return;
  s.finished = true;
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (g_view.entered) Emit(s, std::string_view(g_view.leave, g_view.leave_len));
  tcsetattr(s.in_fd, TCSADRAIN, &g_view.shell_modes);
  g_view.active = 0;
  g_view.entered = 0;
  RemoveHandlers(s);
  CloseWake(s);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  terminal::ReleaseTermInfo(s.info);
}

// The rows a Pc made now gets.
int RowsFor(const TerminalBackend::State& s) {
  return std::clamp(s.term_rows, kMinTerminalRows, kMaxRows);
}

// The Pc's rows are chosen once, when it is made. Until the program has had
// a key there is nothing of it to lose, so where the caller can start it
// again, a terminal resized to a usable size with other rows (a resize storm
// while the program starts, a window placed after it opened) ends this run
// for a new one with the rows the terminal has now.
void RestartIfRowsChanged(TerminalBackend::State& s, Pc& pc) {
  if (!s.restart_allowed || s.keys_given || s.finished || IsDocumentScreen(pc)) return;
  if (s.term_cols < kColumns || s.term_rows < kMinTerminalRows || RowsFor(s) == pc.rows) return;
  s.restart_due = true;
  Halt(pc, 0);
}

void Resume(TerminalBackend::State& s, const Pc& pc) {
  s.entering = true;
  s.shown = terminal::Shown{};
  s.shape_known = false;
  ReadTerminalSize(s);
  PresentState(s, pc, true);
}

void Suspend(TerminalBackend::State& s, const Pc& pc) {
  StopHere();
  // StopHere told the wake pipe; drain it so the repaint happens once, now.
  char buf[64];
  while (::read(s.wake[0], buf, sizeof buf) > 0) {
  }
  Resume(s, pc);
}

}  // namespace

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {}

TerminalBackend::~TerminalBackend() {
  Leave(*state_);
  terminal::ReleaseTermInfo(state_->info);
  if (state_->tty_fd >= 0) ::close(state_->tty_fd);
}

bool TerminalBackend::Start(std::string* error) {
  if (isatty(STDOUT_FILENO) && !isatty(STDIN_FILENO)) {
    // Standard input is a pipe or a file: the keys come from the terminal.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = "needs a terminal: cannot open /dev/tty for the keys";
      return false;
    }
    state_->tty_fd = fd;
    return Start(error, fd, fd);
  }
  return Start(error, STDIN_FILENO, STDOUT_FILENO);
}

bool TerminalBackend::Start(std::string* error, int input_fd, int output_fd) {
  State& s = *state_;
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (s.started) return fail("the terminal is already in use");
  if (g_view.active) return fail("another terminal is already in use");
  if (!isatty(input_fd) || !isatty(output_fd)) {
    return fail("needs a terminal: standard input and output must be a terminal");
  }
  s.in_fd = input_fd;
  s.out_fd = output_fd;
  s.utf8 = terminal::LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                  std::getenv("LANG"));
  if (!terminal::LoadTermInfo(nullptr, s.out_fd, s.info, error)) return false;
  if (tcgetattr(s.in_fd, &g_view.shell_modes) != 0) return fail("cannot read the terminal modes");
  if (pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) return fail("cannot create a pipe");
  g_view.wake_fd = s.wake[1];
  InstallResizeHandler(s);

  s.escape_delay_ms = terminal::EscapeDelayMs(std::getenv("ESCDELAY"));
  s.depth = terminal::ChooseDepth(std::getenv("NO_COLOR"), s.info.has_colours, s.info.colours);
  s.cjk = terminal::LocaleIsCjk(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                std::getenv("LANG"));
  // 24-bit colours go only through the joined ANSI parameters.
  s.direct = terminal::HasDirectColour(s.info.rgb, false, std::getenv("COLORTERM"));
  BuildLooks(s);
  for (int b = 0; b < 256; ++b) {
    s.glyphs[b] = terminal::CellGlyph(static_cast<uint8_t>(b), s.utf8);
  }
  const char* term = std::getenv("TERM");
  s.alt_scroll = terminal::HasAlternateScroll(term ? term : "");
  s.info.caps.hyperlinks = terminal::TakesHyperlinks(terminal::HyperlinkHintsOfEnvironment());
  ReadTerminalSize(s);
  // Monochrome keeps the terminal's rows: the colour adapter in its
  // monochrome text mode.
  s.config.adapter = Adapter::kEgaVga;
  s.config.video_mode = s.depth == ColourDepth::kMonochrome ? 7 : 3;
  s.config.rows = RowsFor(s);
  s.config.startup_attr = 0x07;
  s.config.styles = s.info.styles;
  s.config.unicode = s.utf8;

  // Raw modes: every byte as it comes, no signals from keys, no output
  // processing (a line feed only moves down).
  g_view.program_modes = g_view.shell_modes;
  cfmakeraw(&g_view.program_modes);
  g_view.program_modes.c_cc[VMIN] = 1;
  g_view.program_modes.c_cc[VTIME] = 0;
  g_view.out_fd = s.out_fd;
  g_view.in_fd = s.in_fd;
  g_view.entered = 0;
  s.started = true;
  SetLeaveBytes(s);
  InstallEndingHandlers(s);
  InstallStopHandler(s);
  if (tcsetattr(s.in_fd, TCSADRAIN, &g_view.program_modes) != 0) {
    RemoveHandlers(s);
    CloseWake(s);
    s.started = false;
    return fail("cannot set the terminal modes");
  }
  g_view.active = 1;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(LeaveAtExit);
    at_exit_registered = true;
  }
  PrinterOpen();
  return true;
}

void TerminalBackend::Finish(const Pc& pc) {
  State& s = *state_;
  if (!s.started || s.finished) return;
  Leave(s);
  const std::string text = terminal::TranscriptText(pc.console.transcript, s.utf8);
  WriteAll(s.out_fd, text.data(), text.size());
}

// The rows the Pc gets from the terminal's size as it is now, not as it was
// at the start.
MachineConfig TerminalBackend::Config() {
  State& s = *state_;
  if (s.started && !s.finished) ReadTerminalSize(s);
  s.config.rows = RowsFor(s);
  s.config.document = s.document;
  s.config.columns = kColumns;
  if (s.document) {
    s.config.columns = std::clamp(s.term_cols, kMinDocumentColumns, kMaxDocumentColumns);
    s.config.rows = std::clamp(s.term_rows, kMinDocumentRows, kMaxDocumentRows);
  }
  return s.config;
}

void TerminalBackend::UseDocumentScreen(bool document) { state_->document = document; }

void TerminalBackend::AllowRestart(bool allow) { state_->restart_allowed = allow; }

bool TerminalBackend::TakeRestart() {
  State& s = *state_;
  if (!s.restart_due) return false;
  s.restart_due = false;
  // The next Pc's first frame is painted whole.
  s.next_valid = false;
  s.shown.valid = false;
  return true;
}

void TerminalBackend::Present(const Pc& pc) { PresentState(*state_, pc, false); }

void TerminalBackend::ReadInput(Pc& pc, bool block) {
  State& s = *state_;
  if (!s.started || s.finished) return;
  std::vector<terminal::TermInput> events;
  for (;;) {
    int wait_ms = block ? -1 : 0;
    if (terminal::DecodePending(s.decoder)) {
      const uint64_t waited = SteadyMs() - s.pending_since;
      const int left = waited >= static_cast<uint64_t>(s.escape_delay_ms)
                           ? 0
                           : s.escape_delay_ms - static_cast<int>(waited);
      wait_ms = block ? left : 0;
    }
    const bool source = pc.source_fd >= 0 && !pc.source_ready;
    const bool work = pc.work_fd >= 0 && !pc.work_ready;
    struct pollfd fds[4] = {{s.in_fd, POLLIN, 0},
                            {s.wake[0], POLLIN, 0},
                            {source ? pc.source_fd : -1, POLLIN, 0},
                            {work ? pc.work_fd : -1, POLLIN, 0}};
    const int ready = poll(fds, 4, wait_ms);
    if (ready < 0 && errno != EINTR) Halt(pc, 255);

    bool got = false;
    if (ready > 0 && work && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Work beside the program has ended: the program takes its result.
      pc.work_ready = true;
      pc.keys.push_back({0, key::kWorkDone});
      got = true;
    }
    if (ready > 0 && source && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      // The document's input has more (or has ended): the program reads it.
      pc.source_ready = true;
      pc.keys.push_back({0, key::kSourceReady});
      got = true;
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      char why[64];
      ssize_t n;
      bool resize = false, resume = false;
      while ((n = ::read(s.wake[0], why, sizeof why)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          if (why[i] == 'W') resize = true;
          if (why[i] == 'C') resume = true;
        }
      }
      if (resume || resize) {
        ReadTerminalSize(s);
        // A document's screen takes the terminal's size: blank, and the
        // program is told (key::kResize) to lay itself out again.
        ResizeScreen(pc, s.term_cols, s.term_rows);
        if (IsDocumentScreen(pc) && pc.resized) got = true;
      }
      if (resume) {
        Resume(s, pc);
      } else if (resize) {
        PresentState(s, pc, true);
      }
      if (resume || resize) RestartIfRowsChanged(s, pc);
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[512];
      const ssize_t n = ::read(s.in_fd, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        Halt(pc, 255);  // the terminal went away: no key will ever come
      }
      for (ssize_t i = 0; i < n; ++i) terminal::DecodeByte(s.decoder, buf[i], events);
      if (n > 0 && terminal::DecodePending(s.decoder)) s.pending_since = SteadyMs();
    } else if (terminal::DecodePending(s.decoder) &&
               SteadyMs() - s.pending_since >= static_cast<uint64_t>(s.escape_delay_ms)) {
      terminal::DecodeTimeout(s.decoder, events);
    }

    for (const auto& e : events) {
      switch (e.kind) {
        case terminal::InputKind::kKey:
          if (s.notice_shown) {
            // The screen cannot be seen: Q or Esc quits, other keys wait.
            if (e.key.scan == 0 && (e.key.ch == 'q' || e.key.ch == 'Q' || e.key.ch == key::kEsc)) {
              pc.console.transcript.clear();  // nothing of the screen to repeat
              Halt(pc, 0);
            }
            break;
          }
          pc.keys.push_back(e.key);
          s.keys_given = true;
          got = true;
          break;
        case terminal::InputKind::kBreak:
          s.keys_given = true;
          SignalBreak(pc);
          got = true;
          break;
        case terminal::InputKind::kSuspend: Suspend(s, pc); break;
        case terminal::InputKind::kRepaint: PresentState(s, pc, true); break;
      }
    }
    events.clear();
    if (!block || got) return;
  }
}

void TerminalBackend::Pause(Pc&, int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec left {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint64_t TerminalBackend::NowMs() { return SteadyMs(); }

void TerminalBackend::Bell() {
  if (state_->started && !state_->finished) Emit(*state_, state_->info.bel);
}

void TerminalBackend::PrinterOpen() {
  State& s = *state_;
  if (s.printer_opened) return;
  const char* setting = std::getenv("QUIRE_PRINTER");
  s.printer.Open(setting ? setting : "");
  s.printer_opened = true;
}

uint8_t TerminalBackend::PrinterStatus() { return state_->printer.Status(); }

// The channel's wait watches the keyboard too, and ends in time for a lone
// Esc to be told from a key sequence; the caller then reads the keys. The
// screen is shown before the wait, as before a key wait.
PrinterWriteResult TerminalBackend::PrinterWrite(Pc& pc, std::span<const uint8_t> bytes,
                                                 size_t* written) {
  State& s = *state_;
  size_t taken = 0;
  PrinterWriteResult result = s.printer.Write(bytes, &taken, s.in_fd, 0);
  if (result == PrinterWriteResult::kPaused) {
    PresentState(s, pc, false);
    const int timeout = terminal::DecodePending(s.decoder) ? s.escape_delay_ms : -1;
    result = s.printer.Write(bytes.subspan(taken), &taken, s.in_fd, timeout);
  }
  *written += taken;
  return result;
}

}  // namespace quire::platform
