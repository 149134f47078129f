// The terminal back end on ncursesw: presents the emulated screen, reads keys
// as BIOS codes, and puts the terminal back however the program ends. The one
// file that includes <curses.h>.
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/printer_channel.h"
#include "platform/terminal/cell_look.h"
#include "platform/terminal/key_decoder.h"

// Last, so that its macros reach nothing else.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace quire::platform {
namespace {

using terminal::CellLook;
using terminal::ColourDepth;
using terminal::CursorShape;

// What a signal handler needs to put the terminal back. Signal handlers can
// reach nothing but process-wide storage, and a process has one terminal, so
// this is the one such record; it holds plain bytes only, set up before the
// handlers are installed and read by them without locks.
struct SignalView {
  volatile sig_atomic_t active;
  int out_fd;
  int in_fd;
  int wake_fd;  // write end of the self-pipe that wakes the key wait
  struct termios shell_modes;
  struct termios program_modes;
  char leave[512];  // bytes that leave the full-screen mode
  size_t leave_len;
};
SignalView g_view{};

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT,
                                 SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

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
  WriteAll(g_view.out_fd, g_view.leave, g_view.leave_len);
  tcsetattr(g_view.in_fd, TCSAFLUSH, &g_view.shell_modes);
}

void OnFatalSignal(int sig) {
  LeaveFromSignal();
  g_view.active = 0;
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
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
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGTSTP);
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

std::string CapString(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

constexpr std::string_view kAltScrollOn = "\033[?1007h";
constexpr std::string_view kAltScrollOff = "\033[?1007l";

}  // namespace

struct TerminalBackend::State {
  bool started = false;
  bool finished = false;
  int in_fd = 0;
  int out_fd = 1;
  FILE* in_file = nullptr;
  FILE* out_file = nullptr;
  SCREEN* screen = nullptr;
  int wake[2] = {-1, -1};

  bool utf8 = true;
  ColourDepth depth = ColourDepth::kMonochrome;
  MachineConfig config;
  int escape_delay_ms = 25;

  // Attribute byte to (attributes, colour pair), for blink off [0] and on [1].
  struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool invisible = false;
  };
  std::array<std::array<Style, 256>, 2> styles{};
  std::array<wchar_t, 256> glyphs{};

  // The frame on the terminal, to write only the rows that changed.
  std::array<uint8_t, kColumns * kMaxRows * 2> last{};
  bool last_valid = false;
  bool last_blink = true;
  int last_rows = 0;
  bool notice_shown = false;
  int term_rows = 0;
  int term_cols = 0;
  int cursor_visibility = -1;  // what curs_set was last given
  CursorShape shape_sent = CursorShape::kHidden;
  bool shape_known = false;
  std::string set_shape;  // the Ss capability, or empty

  std::string enter_bytes;  // back into the full-screen mode after a stop

  terminal::KeyDecoder decoder;
  uint64_t pending_since = 0;

  PrinterChannel printer;
  bool printer_opened = false;

  struct sigaction old_actions[std::size(kFatalSignals) + 2] = {};
};

namespace {

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Emit(TerminalBackend::State& s, std::string_view bytes) {
  if (s.out_file) std::fflush(s.out_file);
  WriteAll(s.out_fd, bytes.data(), bytes.size());
}

// Colour pairs for every (fg, bg) the attribute bytes need. When the terminal
// has too few pairs, a pair also serves its swapped colours with reverse.
void BuildStyles(TerminalBackend::State& s) {
  std::vector<std::pair<int16_t, int16_t>> pairs;
  const bool colour = s.depth != ColourDepth::kMonochrome;
  std::array<std::array<CellLook, 256>, 2> looks{};
  for (int blink = 0; blink < 2; ++blink) {
    for (int a = 0; a < 256; ++a) {
      looks[blink][a] = terminal::LookOfAttr(static_cast<uint8_t>(a), s.depth, blink != 0);
    }
  }
  auto find = [&](int16_t fg, int16_t bg) -> int {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (pairs[i].first == fg && pairs[i].second == bg) return static_cast<int>(i) + 1;
    }
    return 0;
  };
  bool swap_trick = false;
  if (colour) {
    for (auto& mode : looks) {
      for (auto& l : mode) {
        if (!find(l.fg, l.bg)) pairs.emplace_back(l.fg, l.bg);
      }
    }
    if (static_cast<int>(pairs.size()) > COLOR_PAIRS - 1) {
      swap_trick = true;
      pairs.clear();
      for (auto& mode : looks) {
        for (auto& l : mode) {
          const int16_t lo = std::min(l.fg, l.bg), hi = std::max(l.fg, l.bg);
          if (!find(lo, hi)) pairs.emplace_back(lo, hi);
        }
      }
    }
    for (size_t i = 0; i < pairs.size() && static_cast<int>(i) + 1 < COLOR_PAIRS; ++i) {
      init_pair(static_cast<short>(i + 1), pairs[i].first, pairs[i].second);
    }
  }
  for (int blink = 0; blink < 2; ++blink) {
    for (int a = 0; a < 256; ++a) {
      const CellLook& l = looks[blink][a];
      TerminalBackend::State::Style st;
      st.invisible = l.invisible;
      if (l.bold) st.attrs |= A_BOLD;
      if (l.underline) st.attrs |= A_UNDERLINE;
      if (l.reverse) st.attrs |= A_REVERSE;
      if (l.blink) st.attrs |= A_BLINK;
      if (colour) {
        int pair = find(l.fg, l.bg);
        if (swap_trick) {
          pair = find(std::min(l.fg, l.bg), std::max(l.fg, l.bg));
          if (l.fg > l.bg) st.attrs ^= A_REVERSE;
        }
        st.pair = static_cast<short>(pair < COLOR_PAIRS ? pair : 0);
      }
      s.styles[blink][a] = st;
    }
  }
}

void ReadTerminalSize(TerminalBackend::State& s) {
  struct winsize ws {};
  if (ioctl(s.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
  }
  s.term_rows = LINES;
  s.term_cols = COLS;
}

void ShowNotice(TerminalBackend::State& s, const Pc& pc) {
  char text[3][96];
  std::snprintf(text[0], sizeof text[0], "Quire needs a terminal of at least %d x %d.",
                kColumns, pc.rows);
  std::snprintf(text[1], sizeof text[1], "This one is %d x %d.", s.term_cols, s.term_rows);
  std::snprintf(text[2], sizeof text[2], "Please make it larger.");
  werase(stdscr);
  const int top = std::max(0, (s.term_rows - 3) / 2);
  for (int i = 0; i < 3 && top + i < s.term_rows; ++i) {
    const int len = static_cast<int>(std::strlen(text[i]));
    const int col = std::max(0, (s.term_cols - len) / 2);
    mvwaddnstr(stdscr, top + i, col, text[i], std::max(0, s.term_cols - col));
  }
  if (s.cursor_visibility != 0) {
    curs_set(0);
    s.cursor_visibility = 0;
  }
  wnoutrefresh(stdscr);
  doupdate();
  s.notice_shown = true;
  s.last_valid = false;
}

void PresentState(TerminalBackend::State& s, const Pc& pc, bool force) {
  if (!s.started || s.finished) return;
  const int rows = std::clamp(pc.rows, 1, kMaxRows);
  if (s.term_cols < kColumns || s.term_rows < rows) {
    ShowNotice(s, pc);
    return;
  }
  if (pc.blink != s.last_blink || rows != s.last_rows || s.notice_shown) s.last_valid = false;
  if (force) {
    clearok(curscr, TRUE);
    s.last_valid = false;
  }
  if (!s.last_valid) werase(stdscr);
  const auto& styles = s.styles[pc.blink ? 1 : 0];
  std::array<cchar_t, kColumns> cells{};
  for (int row = 0; row < rows; ++row) {
    const uint8_t* src = pc.vram.data() + row * kColumns * 2;
    uint8_t* seen = s.last.data() + row * kColumns * 2;
    if (s.last_valid && std::memcmp(src, seen, kColumns * 2) == 0) continue;
    for (int col = 0; col < kColumns; ++col) {
      const auto& st = styles[src[col * 2 + 1]];
      wchar_t text[2] = {st.invisible ? L' ' : s.glyphs[src[col * 2]], L'\0'};
      setcchar(&cells[col], text, st.attrs, st.pair, nullptr);
    }
    mvwadd_wchnstr(stdscr, row, 0, cells.data(), kColumns);
    std::memcpy(seen, src, kColumns * 2);
  }
  s.last_valid = true;
  s.last_blink = pc.blink;
  s.last_rows = rows;
  s.notice_shown = false;

  CursorShape shape = terminal::ShapeOfCursor(pc.cursor_start, pc.cursor_end,
                                              s.config.adapter == Adapter::kMonochrome);
  if (pc.cursor_col >= kColumns || pc.cursor_row >= rows) shape = CursorShape::kHidden;
  const int visibility = shape == CursorShape::kHidden ? 0 : 1;
  if (visibility) wmove(stdscr, pc.cursor_row, pc.cursor_col);
  if (visibility != s.cursor_visibility) {
    curs_set(visibility);
    s.cursor_visibility = visibility;
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (visibility && !s.set_shape.empty() && (!s.shape_known || shape != s.shape_sent)) {
    // DECSCUSR-style shapes: 3 a blinking underline, 1 a blinking block.
    const char* seq = tiparm(s.set_shape.c_str(), shape == CursorShape::kUnderline ? 3 : 1);
    if (seq) Emit(s, seq);
    s.shape_sent = shape;
    s.shape_known = true;
  }
}

void InstallHandlers(TerminalBackend::State& s) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  size_t k = 0;
  sa.sa_handler = OnFatalSignal;
  for (int sig : kFatalSignals) sigaction(sig, &sa, &s.old_actions[k++]);
  sa.sa_handler = OnWinch;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &s.old_actions[k++]);
  sa.sa_handler = OnTstp;
  sigaction(SIGTSTP, &sa, &s.old_actions[k++]);
}

void RemoveHandlers(TerminalBackend::State& s) {
  size_t k = 0;
  for (int sig : kFatalSignals) sigaction(sig, &s.old_actions[k++], nullptr);
  sigaction(SIGWINCH, &s.old_actions[k++], nullptr);
  sigaction(SIGTSTP, &s.old_actions[k++], nullptr);
}

// Puts the terminal back: normal screen, cursor, shape, modes, handlers.
void Leave(TerminalBackend::State& s) {
  if (!s.started || s.finished) return;
  s.finished = true;
  endwin();
  std::string tail(kAltScrollOff);
  tail += CapString("cnorm");
  tail += CapString("Se");
  Emit(s, tail);
  tcsetattr(s.in_fd, TCSAFLUSH, &g_view.shell_modes);
  g_view.active = 0;
  RemoveHandlers(s);
  delscreen(s.screen);
  s.screen = nullptr;
  if (s.out_file) std::fclose(s.out_file);
  if (s.in_file) std::fclose(s.in_file);
  s.out_file = s.in_file = nullptr;
  for (int& fd : s.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  g_view.wake_fd = -1;
}

void Resume(TerminalBackend::State& s, const Pc& pc) {
  Emit(s, s.enter_bytes);
  s.cursor_visibility = -1;
  s.shape_known = false;
  ReadTerminalSize(s);
  PresentState(s, pc, true);
}

void Suspend(TerminalBackend::State& s, const Pc& pc) {
  if (s.out_file) std::fflush(s.out_file);
  StopHere();
  // StopHere told the wake pipe; drain it so the repaint happens once, now.
  char buf[64];
  while (::read(s.wake[0], buf, sizeof buf) > 0) {
  }
  Resume(s, pc);
}

}  // namespace

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {}

TerminalBackend::~TerminalBackend() { Leave(*state_); }

bool TerminalBackend::Start(std::string* error) {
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
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  s.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  if (tcgetattr(s.in_fd, &g_view.shell_modes) != 0) return fail("cannot read the terminal modes");

  if (pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) return fail("cannot create a pipe");
  s.out_file = fdopen(dup(s.out_fd), "w");
  s.in_file = fdopen(dup(s.in_fd), "r");
  if (!s.out_file || !s.in_file) return fail("cannot open the terminal");

  g_view.out_fd = s.out_fd;
  g_view.in_fd = s.in_fd;
  g_view.wake_fd = s.wake[1];
  // Our own SIGWINCH handler first, so that ncurses does not install its own.
  InstallHandlers(s);

  const char* term = std::getenv("TERM");
  s.screen = newterm(nullptr, s.out_file, s.in_file);
  if (s.screen == nullptr) {
    RemoveHandlers(s);
    std::fclose(s.out_file);
    std::fclose(s.in_file);
    s.out_file = s.in_file = nullptr;
    for (int& fd : s.wake) {
      ::close(fd);
      fd = -1;
    }
    g_view.wake_fd = -1;
    return fail(std::string("unknown terminal type \"") + (term ? term : "") + "\"");
  }
  set_term(s.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The back end reads the keys itself; ncurses must not poll the input in
  // the middle of an update (it would cut the frame short on a typed-ahead
  // key and leave the rest for later).
  typeahead(-1);
  idlok(stdscr, TRUE);
  s.escape_delay_ms = terminal::EscapeDelayMs(std::getenv("ESCDELAY"));
  set_escdelay(s.escape_delay_ms);

  const int colours_before = tigetnum(const_cast<char*>("colors"));
  s.depth = terminal::ChooseDepth(std::getenv("NO_COLOR"), has_colors(), colours_before);
  if (s.depth != ColourDepth::kMonochrome) {
    start_color();
    s.depth = terminal::ChooseDepth(nullptr, true, COLORS);
  }
  BuildStyles(s);
  for (int b = 0; b < 256; ++b) {
    s.glyphs[b] = static_cast<wchar_t>(terminal::CellGlyph(static_cast<uint8_t>(b), s.utf8));
  }

  ReadTerminalSize(s);
  if (s.depth == ColourDepth::kMonochrome) {
    s.config.adapter = Adapter::kMonochrome;
    s.config.video_mode = 7;
    s.config.rows = kMinRows;  // the monochrome adapter shows 25 rows
  } else {
    s.config.adapter = Adapter::kEgaVga;
    s.config.video_mode = 3;
    s.config.rows = std::clamp(s.term_rows, kMinRows, kMaxRows);
  }
  s.config.startup_attr = 0x07;

  tcgetattr(s.in_fd, &g_view.program_modes);
  std::string leave = CapString("sgr0") + CapString("cnorm") + CapString("Se");
  leave += kAltScrollOff;
  leave += CapString("rmcup");
  g_view.leave_len = std::min(leave.size(), sizeof g_view.leave);
  std::memcpy(g_view.leave, leave.data(), g_view.leave_len);
  s.enter_bytes = CapString("smcup") + std::string(kAltScrollOn);
  s.set_shape = CapString("Ss");
  g_view.active = 1;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(LeaveAtExit);
    at_exit_registered = true;
  }
  s.started = true;
  Emit(s, kAltScrollOn);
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

MachineConfig TerminalBackend::Config() { return state_->config; }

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
    struct pollfd fds[2] = {{s.in_fd, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0 && errno != EINTR) Halt(pc, 255);

    bool got = false;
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
      if (resume) {
        Resume(s, pc);
      } else if (resize) {
        ReadTerminalSize(s);
        PresentState(s, pc, true);
      }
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
          pc.keys.push_back(e.key);
          got = true;
          break;
        case terminal::InputKind::kBreak:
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
  if (state_->started && !state_->finished) Emit(*state_, "\a");
}

void TerminalBackend::PrinterOpen() {
  State& s = *state_;
  if (s.printer_opened) return;
  const char* setting = std::getenv("QUIRE_PRINTER");
  s.printer.Open(setting ? setting : "");
  s.printer_opened = true;
}

uint8_t TerminalBackend::PrinterStatus() { return state_->printer.Status(); }

bool TerminalBackend::PrinterWrite(std::span<const uint8_t> bytes) {
  return state_->printer.Write(bytes);
}

}  // namespace quire::platform
