// The terminal back end on a pseudo-terminal with real terminfo entries:
// what it sends for terminals with 256, 8 or no colours, with and without a
// scroll region, under NO_COLOR, and the terminals it refuses.
#include "platform/terminal/terminal_backend.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "base/utf8.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace quire::platform {
namespace {

// A pseudo-terminal of 80 x rows and the environment of one terminal type.
struct Pty {
  int master = -1, slave = -1;
  explicit Pty(int rows = 25, int cols = 80) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  std::string Read() {
    std::string out;
    char buf[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

struct Env {
  Env(const char* term, const char* no_color) {
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (no_color) setenv("NO_COLOR", no_color, 1);
    else unsetenv("NO_COLOR");
  }
  ~Env() { unsetenv("NO_COLOR"); }
};

void Put(Pc& pc, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t* cell = pc.vram.data() + (row * kColumns + col + static_cast<int>(i)) * 2;
    cell[0] = static_cast<uint8_t>(text[i]);
    cell[1] = attr;
  }
}

// The SGR parameters sent, each one.
std::set<std::string> SgrParams(const std::string& bytes) {
  std::set<std::string> params;
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
       it != std::sregex_iterator(); ++it) {
    std::string p = (*it)[1];
    size_t start = 0;
    while (start <= p.size()) {
      const size_t semi = p.find(';', start);
      const std::string one = p.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      if (one == "38" || one == "48") {  // 38;5;n as one
        const size_t a = p.find(';', semi + 1), b = p.find(';', a + 1);
        params.insert(p.substr(start, b == std::string::npos ? std::string::npos : b - start));
        if (b == std::string::npos) break;
        start = b + 1;
        continue;
      }
      params.insert(one);
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  return params;
}

bool HasColour(const std::set<std::string>& params) {
  for (const std::string& p : params) {
    if (p.size() == 2 && (p[0] == '3' || p[0] == '4') && p[1] != '9') return true;
    if (p.rfind("38;", 0) == 0 || p.rfind("48;", 0) == 0 || p.rfind("9", 0) == 0 ||
        p.rfind("10", 0) == 0) {
      return true;
    }
  }
  return false;
}

struct TermCase {
  const char* term;
  const char* no_color;
  bool colour;        // colours sent at all
  bool colour_256;    // 38;5;n and 48;5;n
  bool region;        // a one-row scroll uses a scroll region
  int video_mode;
  bool alt_scroll;    // the wheel's alternate-scroll mode set and put back
};
void PrintTo(const TermCase& c, std::ostream* os) {
  *os << "TERM=" << c.term << (c.no_color ? " NO_COLOR" : "") << " -> colour " << c.colour << ", 256 "
      << c.colour_256 << ", region " << c.region << ", mode " << c.video_mode;
}

class Terminals : public ::testing::TestWithParam<TermCase> {};

// A screen drawn, then its pane scrolled one row through the video BIOS.
TEST_P(Terminals, ColoursScrollsAndRowsAsTheTerminalAllows) {
  const TermCase& k = GetParam();
  Env env(k.term, k.no_color);
  Pty pty(40, 80);
  TerminalBackend term;
  std::string error;
  ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
  {
    Pc pc(term);
    EXPECT_EQ(pc.video_mode, k.video_mode) << k.term;
    EXPECT_EQ(pc.rows, 40) << k.term << ": the terminal's rows, colour or not";
    for (int row = 0; row < 40; ++row) {
      Put(pc, row, 0, "Line " + std::to_string(row) + " of the text", 0x1E);
    }
    Put(pc, 0, 0, "Title bar", 0x70);
    Put(pc, 39, 0, "Status", 0x4F);
    term.Present(pc);
    const std::string first = pty.Read();
    EXPECT_EQ(first.find("$<"), std::string::npos) << k.term << ": padding sent as text";
    EXPECT_EQ(first.find("\x1b[?1007h") != std::string::npos, k.alt_scroll) << k.term;
    const auto params = SgrParams(first);
    EXPECT_EQ(HasColour(params), k.colour) << k.term;
    EXPECT_EQ(params.count("38;5;227") == 1, k.colour_256) << k.term << ": yellow";
    if (!k.colour) {
      EXPECT_TRUE(params.count("7") || params.count("1")) << k.term;
    }

    Regs r;
    r.ax = 0x0601;
    r.bx = 0x1E00;
    r.cx = 0x0100;
    r.dx = 0x264F;  // rows 2..39
    Int10(pc, r);
    Put(pc, 38, 0, "A new line", 0x1E);
    term.Present(pc);
    const std::string scroll = pty.Read();
    EXPECT_EQ(scroll.find("\x1b[2;39r") != std::string::npos, k.region) << k.term;
    EXPECT_LT(scroll.size(), 400u) << k.term;
    term.Finish(pc);
  }
  const std::string end = pty.Read();
  EXPECT_EQ(end.find("\x1b[?1007l") != std::string::npos, k.alt_scroll)
      << k.term << ": the wheel mode put back where it was set, and only there";
}

INSTANTIATE_TEST_SUITE_P(
    Capabilities, Terminals,
    ::testing::Values(TermCase{"xterm-256color", nullptr, true, true, true, 3, true},
                      TermCase{"xterm", nullptr, true, false, true, 3, true},   // 8 colours, bce
                      TermCase{"screen", nullptr, true, false, true, 3, false},  // no bce, no 1007
                      TermCase{"tmux-256color", nullptr, true, true, true, 3, false},  // no 1007
                      TermCase{"ansi", nullptr, true, false, false, 3, false},  // no scroll region
                      TermCase{"vt100", nullptr, false, false, true, 7, false},  // no colours
                      TermCase{"xterm-256color", "1", false, false, true, 7, true}));  // NO_COLOR

TEST(TerminalBackend, RefusesTerminalsItCannotDrive) {
  Pty pty;
  struct Refused {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "the terminal \"dumb\" cannot move the cursor or clear the screen"},
      {"no-such-terminal-type", "unknown terminal type \"no-such-terminal-type\""},
      {"", "the terminal type is not set (TERM)"},
  };
  for (const Refused& c : cases) {
    Env env(c.term, nullptr);
    TerminalBackend term;
    std::string error;
    EXPECT_FALSE(term.Start(&error, pty.slave, pty.slave)) << c.term;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(pty.Read(), "") << c.term << ": nothing sent to a terminal refused";
  }
}

// A wide terminal: the 80 columns in the middle, the cursor with them.
TEST(TerminalBackend, TheScreenStandsInTheMiddleOfAWideTerminal) {
  Env env("xterm-256color", nullptr);
  Pty pty(25, 120);
  TerminalBackend term;
  std::string error;
  ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
  Pc pc(term);
  Put(pc, 4, 0, "X", 0x07);
  pc.cursor_row = 4;
  pc.cursor_col = 1;
  term.Present(pc);
  const std::string bytes = pty.Read();
  EXPECT_NE(bytes.find("\x1b[5;21H"), std::string::npos) << "column 1 of 80 is column 21 of 120";
  EXPECT_NE(bytes.find("X"), std::string::npos);
  term.Finish(pc);
}

// A child takes over the pseudo-terminal, shows a frame and waits; the
// signal ends it. Every signal whose default action ends the process puts
// the terminal back first and then ends it as that signal would, so that the
// parent sees the signal in the exit status.
TEST(TerminalBackend, EverySignalThatEndsTheProgramPutsTheTerminalBackFirst) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1,      SIGUSR2,
                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,      SIGIO,
                         SIGSTKFLT, SIGPWR, SIGSYS, SIGTRAP,   SIGSEGV,      SIGBUS,
                         SIGFPE,  SIGILL,  SIGABRT, SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
  for (int sig : signals) {
    Env env("xterm-256color", nullptr);
    Pty pty;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      TerminalBackend term;
      std::string error;
      if (!term.Start(&error, pty.slave, pty.slave)) _exit(100);
      Pc pc(term);
      term.Present(pc);
      [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << strsignal(sig);
    close(ready[0]);
    const std::string shown = pty.Read();
    EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos) << strsignal(sig);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << strsignal(sig) << ": ended with status " << status;
    const std::string end = pty.Read();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos) << strsignal(sig) << ": normal screen";
    EXPECT_NE(end.find("\x1b[?25h"), std::string::npos) << strsignal(sig) << ": cursor shown";
    EXPECT_NE(end.find("\x1b[?1007l"), std::string::npos) << strsignal(sig) << ": wheel mode off";
  }
}

// A signal the program was started with ignored stays ignored (the reader
// ignores SIGPIPE, nohup-like parents others); the terminal is kept.
TEST(TerminalBackend, SignalsIgnoredAtTheStartStayIgnored) {
  for (int sig : {SIGPIPE, SIGUSR1, SIGALRM, SIGRTMIN}) {
    Env env("xterm-256color", nullptr);
    Pty pty;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::signal(sig, SIG_IGN);
      TerminalBackend term;
      std::string error;
      if (!term.Start(&error, pty.slave, pty.slave)) _exit(100);
      Pc pc(term);
      term.Present(pc);
      raise(sig);
      [[maybe_unused]] ssize_t n = write(report[1], "a", 1);
      term.Finish(pc);
      _exit(0);
    }
    close(report[1]);
    char byte = 0;
    EXPECT_EQ(read(report[0], &byte, 1), 1) << strsignal(sig) << ": the program went on";
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(sig);
    pty.Read();
  }
}

void Resize(Pty& pty, int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  // The pseudo-terminal is not this process's own: tell it as the kernel
  // tells the terminal's foreground programs.
  raise(SIGWINCH);
}

// The rows are chosen when the Pc is made. Before the first key a resize to
// other usable rows ends the run for a new Pc with the terminal's rows (a
// resize storm while the reader starts); after a key, or where the caller
// cannot start again, it does not.
TEST(TerminalBackend, AResizeBeforeTheFirstKeyStartsAgainWithTheNewRows) {
  Env env("xterm-256color", nullptr);
  struct Case {
    const char* what;
    bool allow;
    bool key_first;
    int rows, cols;  // the size after the resize
    bool restart;
    int new_rows;
  } cases[] = {
      {"shrunk to 30 rows", true, false, 30, 100, true, 30},
      {"grown to 60 rows", true, false, 60, 80, true, 50},
      {"too small: the notice stays", true, false, 20, 100, false, 0},
      {"too narrow: the notice stays", true, false, 30, 70, false, 0},
      {"the same rows, wider", true, false, 40, 120, false, 0},
      {"after a key", true, true, 30, 100, false, 0},
      {"restarts not allowed", false, false, 30, 100, false, 0},
  };
  for (const Case& k : cases) {
    Pty pty(40, 80);
    TerminalBackend term;
    std::string error;
    ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
    term.AllowRestart(k.allow);
    {
      Pc pc(term);
      EXPECT_EQ(pc.rows, 40);
      term.Present(pc);
      if (k.key_first) {
        ASSERT_EQ(write(pty.master, "x", 1), 1);
        term.ReadInput(pc, true);
        EXPECT_EQ(pc.keys.size(), 1u) << k.what;
      }
      Resize(pty, k.rows, k.cols);
      bool ended = false;
      try {
        term.ReadInput(pc, false);
      } catch (const ProgramEnd&) {
        ended = true;
      }
      EXPECT_EQ(ended, k.restart) << k.what;
      EXPECT_EQ(term.TakeRestart(), k.restart) << k.what;
      EXPECT_FALSE(term.TakeRestart()) << k.what << ": said once";
      if (!k.restart) {
        term.Finish(pc);
        pty.Read();
        continue;
      }
    }
    Pc again(term);
    EXPECT_EQ(again.rows, k.new_rows) << k.what;
    term.Finish(again);
    pty.Read();
  }
}

}  // namespace
}  // namespace quire::platform

namespace quire::platform {
namespace {

// Document cells on a real terminal description: glyphs and styles in a
// UTF-8 locale, the look-alike bytes in another, colours as the terminal
// takes them and none under NO_COLOR (the styles stay).
struct DocumentCase {
  const char* term;
  const char* locale;
  const char* no_color;
  const char* colorterm;
  bool glyphs;      // the characters themselves, not the look-alikes
  bool rgb;         // 38;2;r;g;b
  bool colours;     // any colour of the text cells
  const char* strike;  // the strikethrough parameter sent
};
void PrintTo(const DocumentCase& c, std::ostream* os) {
  *os << c.term << " " << c.locale << (c.no_color ? " NO_COLOR" : "")
      << (c.colorterm ? " COLORTERM" : "");
}

class DocumentTerminals : public ::testing::TestWithParam<DocumentCase> {};

void PutDocument(Pc& pc, int row, int col, const std::string& utf8, uint8_t byte, uint8_t style,
                 uint32_t fg) {
  size_t pos = 0;
  int at = col;
  while (pos < utf8.size()) {
    const size_t from = pos;
    char32_t c = 0;
    NextCodePoint(utf8, &pos, &c);
    CellText* t = TextPtr(pc, at, row);
    uint8_t* cell = CellPtr(pc, at, row);
    cell[0] = c < 0x80 ? static_cast<uint8_t>(c) : byte;
    cell[1] = 0x07;
    t->glyph = InternCluster(pc, utf8.substr(from, pos - from));
    t->style = style;
    t->fg = fg;
    ++at;
  }
}

TEST_P(DocumentTerminals, TextCellsArriveAsTheTerminalCanShowThem) {
  const DocumentCase& k = GetParam();
  Env env(k.term, k.no_color);
  setenv("LC_ALL", k.locale, 1);
  if (k.colorterm) setenv("COLORTERM", k.colorterm, 1);
  else unsetenv("COLORTERM");
  Pty pty(30, 100);
  TerminalBackend term;
  std::string error;
  ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
  term.UseDocumentScreen(true);
  {
    Pc pc(term);
    EXPECT_EQ(pc.columns, 100);
    EXPECT_EQ(pc.rows, 30);
    EXPECT_TRUE(pc.config.styles & kStyleItalic) << k.term;
    PutDocument(pc, 2, 1, "Привет", '?', kStyleItalic, kColourRgb | 0x0A141E);
    PutDocument(pc, 3, 1, "struck", 0, kStyleStrike | kStyleBold, kColourIndexed | 208);
    PutDocument(pc, 4, 1, "\x1b[2J\x07", '!', 0, 0);  // control characters in glyphs
    term.Present(pc);
    const std::string bytes = pty.Read();
    EXPECT_EQ(bytes.find("Привет") != std::string::npos, k.glyphs) << k.term;
    EXPECT_EQ(bytes.find("??????") != std::string::npos, !k.glyphs) << k.term;
    const auto params = SgrParams(bytes);
    EXPECT_TRUE(params.count("3")) << k.term << ": italic";
    EXPECT_TRUE(params.count("1")) << k.term << ": bold";
    EXPECT_TRUE(params.count(k.strike)) << k.term << ": strikethrough";
    EXPECT_EQ(bytes.find("38;2;10;20;30") != std::string::npos, k.rgb) << k.term;
    EXPECT_EQ(params.count("38;5;208") == 1, k.colours) << k.term;
    EXPECT_EQ(bytes.find("\x1b[2J\x07"), std::string::npos) << "a control character sent raw";
    EXPECT_EQ(bytes.find('\x07'), std::string::npos);
    term.Finish(pc);
  }
  unsetenv("COLORTERM");
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentTerminals,
    ::testing::Values(
        DocumentCase{"xterm-256color", "C.UTF-8", nullptr, nullptr, true, false, true, "9"},
        DocumentCase{"xterm-256color", "C.UTF-8", nullptr, "truecolor", true, true, true,
                     "9"},
        DocumentCase{"tmux-256color", "C.UTF-8", nullptr, "24bit", true, true, true, "9"},
        DocumentCase{"xterm-256color", "C.UTF-8", "1", "truecolor", true, false, false, "9"},
        DocumentCase{"xterm-256color", "C", nullptr, nullptr, false, false, true, "9"}));

// A document's screen follows the terminal's size: a resize gives the Pc the
// new columns and rows, blank, and the program the resize key.
TEST(TerminalBackend, ADocumentScreenFollowsAResize) {
  Env env("xterm-256color", nullptr);
  Pty pty(30, 100);
  TerminalBackend term;
  std::string error;
  ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
  term.UseDocumentScreen(true);
  Pc pc(term);
  term.Present(pc);
  pty.Read();
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 150;
  ioctl(pty.master, TIOCSWINSZ, &ws);
  raise(SIGWINCH);
  term.ReadInput(pc, true);
  ASSERT_FALSE(pc.keys.empty());
  EXPECT_EQ(pc.keys.front().scan, key::kResize);
  EXPECT_EQ(pc.columns, 150);
  EXPECT_EQ(pc.rows, 40);
  term.Finish(pc);
}

}  // namespace
}  // namespace quire::platform
