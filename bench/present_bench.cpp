// Presentation on a pseudo-terminal: the bytes the terminal back end writes
// and the time it takes for a full-screen change, and for a one-row scroll of
// the text pane (rows 2..24 moved up by the video BIOS, one new row drawn),
// at 80 x 25 with TERM=xterm-256color in a UTF-8 locale; and the cost of
// taking over the terminal up to the first frame.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/pc.h"
#include "platform/terminal/terminal_backend.h"

namespace {

using quire::platform::kColumns;
using quire::platform::Pc;
using quire::platform::Regs;
using quire::platform::TerminalBackend;

// A pseudo-terminal whose other side is read as fast as it is written,
// counting the bytes.
struct PtyTerminal {
  int master = -1;
  int slave = -1;
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> stop{false};
  std::thread drain;

  bool Open() {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
    drain = std::thread([this] {
      char buf[65536];
      while (!stop) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        bytes += static_cast<uint64_t>(n);
      }
    });
    return true;
  }
  // Waits until nothing more arrives, so that every byte written is counted.
  uint64_t Settled() {
    uint64_t seen = bytes;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const uint64_t now = bytes;
      if (now == seen) return now;
      seen = now;
    }
  }
  ~PtyTerminal() {
    stop = true;
    if (drain.joinable()) drain.join();
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

struct Session {
  PtyTerminal pty;
  TerminalBackend term;
  bool ok = false;
  std::string error;

  Session() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    ok = pty.Open() && term.Start(&error, pty.slave, pty.slave);
    if (!ok && error.empty()) error = "cannot open a pseudo-terminal";
  }
};

void SetCell(Pc& pc, int col, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = pc.vram.data() + (row - 1) * kColumns * 2 + (col - 1) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

// A text line of the pane for line number n.
void DrawTextRow(Pc& pc, int row, int n) {
  static const char kWords[] = "the reader moves through the manuscript page by page ";
  for (int col = 1; col <= kColumns; ++col) {
    const char c = kWords[(n * 7 + col) % (sizeof kWords - 1)];
    SetCell(pc, col, row, static_cast<uint8_t>(c), 0x17);
  }
}

void DrawPage(Pc& pc, int first_line) {
  for (int col = 1; col <= kColumns; ++col) {
    SetCell(pc, col, 1, col < 20 ? static_cast<uint8_t>("  Quire manuscript "[col - 1]) : ' ', 0x30);
    SetCell(pc, col, 25, col < 12 ? static_cast<uint8_t>("F1 Help   "[(col - 1) % 10]) : ' ', 0x30);
  }
  for (int row = 2; row <= 24; ++row) DrawTextRow(pc, row, first_line + row - 2);
}

void ReportBytes(benchmark::State& state, Session& s, uint64_t before) {
  const uint64_t total = s.pty.Settled() - before;
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(total) / static_cast<double>(state.iterations()));
}

// Every cell changes its character and attribute between two frames.
void BM_FullScreenChange(benchmark::State& state) {
  Session s;
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    std::array<uint8_t, kColumns * 25 * 2> frames[2];
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < kColumns * 25; ++i) {
        frames[f][i * 2] = static_cast<uint8_t>(f ? 0xB0 + i % 3 : 'A' + i % 26);  // text, shades
        frames[f][i * 2 + 1] = static_cast<uint8_t>(f ? 0x4E : 0x1F);
      }
    }
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    int f = 0;
    for (auto _ : state) {
      std::memcpy(pc.vram.data(), frames[f].data(), frames[f].size());
      s.term.Present(pc);
      f ^= 1;
    }
    ReportBytes(state, s, before);
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_FullScreenChange)->Unit(benchmark::kMicrosecond);

// The pane scrolls one row: INT 10h function 06h moves rows 2..24 up, the
// new last pane row is drawn, the frame is presented.
void BM_PaneScrollOneRow(benchmark::State& state) {
  Session s;
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    pc.cursor_start = 14;  // hidden, as while the reader views text
    pc.cursor_end = 0;
    DrawPage(pc, 1);
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    int line = 24;
    for (auto _ : state) {
      Regs r;
      r.ax = 0x0601;         // scroll up one row
      r.bx = 0x1700;         // blank row in the text attribute
      r.cx = 0x0100;         // top-left: row 2, column 1 (from 0)
      r.dx = 0x174F;         // bottom-right: row 24, column 80
      quire::platform::Int10(pc, r);
      DrawTextRow(pc, 24, line++);
      s.term.Present(pc);
    }
    ReportBytes(state, s, before);
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_PaneScrollOneRow)->Unit(benchmark::kMicrosecond);

// Nothing changed: the cost of a present before a key wait.
void BM_PresentUnchanged(benchmark::State& state) {
  Session s;
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    DrawPage(pc, 1);
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    for (auto _ : state) s.term.Present(pc);
    ReportBytes(state, s, before);
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_PresentUnchanged)->Unit(benchmark::kMicrosecond);

// Taking over the terminal and the first frame: terminfo, the colour table,
// the modes, one clear and one write; then the terminal put back.
void BM_StartFirstFrameFinish(benchmark::State& state) {
  PtyTerminal pty;
  if (!pty.Open()) {
    state.SkipWithError("cannot open a pseudo-terminal");
    return;
  }
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("NO_COLOR");
  for (auto _ : state) {
    TerminalBackend term;
    std::string error;
    if (!term.Start(&error, pty.slave, pty.slave)) {
      state.SkipWithError(error.c_str());
      return;
    }
    Pc pc(term);
    DrawPage(pc, 1);
    term.Present(pc);
    term.Finish(pc);
  }
}
BENCHMARK(BM_StartFirstFrameFinish)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
