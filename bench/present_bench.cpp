// Presentation on a pseudo-terminal: the bytes the terminal back end writes
// and the time it takes for a full-screen change, and for a one-row scroll of
// the text pane (rows 2..24 moved up by the video BIOS, one new row drawn),
// at 80 x 25 with TERM=xterm-256color in a UTF-8 locale; and the cost of
// taking over the terminal up to the first frame. A document's screen of
// 200 x 60 in UTF-8 (Latin, Cyrillic, Greek, CJK wide characters, emoji, a
// combining mark; styles and colours): a full change, a one-row scroll and
// an unchanged present; a page down of prose at 200 x 60, through the back
// end and through the presenter alone.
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

#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/terminal/presenter.h"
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

  bool Open(int rows = 25, int cols = 80) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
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

  explicit Session(int rows = 25, int cols = 80, bool document = false) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    ok = pty.Open(rows, cols) && term.Start(&error, pty.slave, pty.slave);
    if (!ok && error.empty()) error = "cannot open a pseudo-terminal";
    term.UseDocumentScreen(document);
  }
};

void SetCell(Pc& pc, int col, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = pc.vram.data() + (row - 1) * kColumns * 2 + (col - 1) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void SetCellAt(Pc& pc, int col, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = quire::platform::CellPtr(pc, col, row);
  cell[0] = ch;
  cell[1] = attr;
  *quire::platform::TextPtr(pc, col, row) = quire::platform::CellText{};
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

// The clusters of a mixed document line; '\t' after one marks it wide.
const char* const kMixed[] = {"T", "h", "e", " ", "П", "р", "и", "в", "е", "т", " ", "λ", "ό",
                              "γ", "ο", "ς", " ", "漢\t", "字\t", " ", "😀\t", " ", "e\u0301",
                              "!", " ", "c", "o", "d", "e", " "};

// Document cells of one row, for document line n: glyphs from the Pc's pool,
// the styles and colours a document's runs give.
void DrawDocumentRow(Pc& pc, int row, int n) {
  using namespace quire::platform;
  const int count = static_cast<int>(std::size(kMixed));
  int col = 1;
  for (int k = n * 5; col <= pc.columns; ++k) {
    std::string item = kMixed[k % count];
    const bool wide = item.back() == '\t';
    if (wide) item.pop_back();
    if (wide && col == pc.columns) item = " ";  // no room: a blank
    const uint32_t glyph = InternCluster(pc, item);
    const uint8_t style = static_cast<uint8_t>(
        (k / count) % 3 == 1 ? kStyleItalic : (k % 7 == 0 ? kStyleBold : 0));
    const uint32_t fg = (k / 11) % 4 == 2 ? kColourIndexed | 208 : kColourDefault;
    auto put = [&](uint8_t extra, uint32_t g) {
      uint8_t* cell = CellPtr(pc, col, row);
      cell[0] = g < 0x80 ? static_cast<uint8_t>(g) : '?';
      cell[1] = 0x07;
      *TextPtr(pc, col, row) = CellText{g, static_cast<uint8_t>(style | extra), 0, 0, fg, kColourDefault};
      ++col;
    };
    if (wide && col < pc.columns) {
      put(kStyleWideLeft, glyph);
      put(kStyleWideRight, 0);
    } else {
      put(0, glyph);
    }
  }
}

void DrawDocumentPage(Pc& pc, int first_line) {
  for (int col = 1; col <= pc.columns; ++col) {
    SetCellAt(pc, col, 1, col < 20 ? static_cast<uint8_t>("  Quire document   "[col - 1]) : ' ', 0x30);
    SetCellAt(pc, col, pc.rows, ' ', 0x30);
  }
  for (int row = 2; row < pc.rows; ++row) DrawDocumentRow(pc, row, first_line + row - 2);
}

// Every cell of a 200 x 60 document screen changes between two frames.
void BM_DocumentFullChange200x60(benchmark::State& state) {
  Session s(60, 200, true);
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    pc.cursor_start = 14;
    pc.cursor_end = 0;
    DrawDocumentPage(pc, 1);
    const std::vector<uint8_t> vram_a = pc.vram;
    const std::vector<quire::platform::CellText> text_a = pc.text;
    DrawDocumentPage(pc, 1000);
    const std::vector<uint8_t> vram_b = pc.vram;
    const std::vector<quire::platform::CellText> text_b = pc.text;
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    int f = 0;
    for (auto _ : state) {
      // Copied in place: no allocation in the loop.
      std::copy(f ? vram_b.begin() : vram_a.begin(), f ? vram_b.end() : vram_a.end(), pc.vram.begin());
      std::copy(f ? text_b.begin() : text_a.begin(), f ? text_b.end() : text_a.end(), pc.text.begin());
      s.term.Present(pc);
      f ^= 1;
    }
    ReportBytes(state, s, before);
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_DocumentFullChange200x60)->Unit(benchmark::kMicrosecond);

// The document pane scrolls one row: the video BIOS moves rows 2..59 up with
// their text cells, the new row is drawn, the frame is presented.
void BM_DocumentScrollOneRow200x60(benchmark::State& state) {
  Session s(60, 200, true);
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    pc.cursor_start = 14;
    pc.cursor_end = 0;
    DrawDocumentPage(pc, 1);
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    int line = 59;
    for (auto _ : state) {
      quire::platform::BiosScrollWindow(pc, quire::platform::BiosWindow{1, 0, 58, 199}, 1, 0x07,
                                        false);
      DrawDocumentRow(pc, 59, line++);
      s.term.Present(pc);
    }
    ReportBytes(state, s, before);
    state.counters["clusters_pooled"] = static_cast<double>(pc.clusters.texts.size());
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_DocumentScrollOneRow200x60)->Unit(benchmark::kMicrosecond);

// Nothing changed on a 200 x 60 document screen.
void BM_DocumentPresentUnchanged200x60(benchmark::State& state) {
  Session s(60, 200, true);
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    DrawDocumentPage(pc, 1);
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    for (auto _ : state) s.term.Present(pc);
    ReportBytes(state, s, before);
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_DocumentPresentUnchanged200x60)->Unit(benchmark::kMicrosecond);

// A page of prose on a document's screen: lines of 0 to 76 characters in the
// default look (every ninth one empty), the rest of each row blank, between
// a bar on top and one at the bottom; page k starts at line 58 k.
void DrawProsePage(Pc& pc, int page) {
  using namespace quire::platform;
  static const char kWords[] = "the reader moves through the document page by page and line by line ";
  for (int row = 1; row <= pc.rows; ++row) {
    const bool bar = row == 1 || row == pc.rows;
    const int n = page * (pc.rows - 2) + row;
    const int len = bar ? 24 : (n % 9 == 0 ? 0 : (n * 37) % 77);
    for (int col = 1; col <= pc.columns; ++col) {
      const char c = col <= len ? kWords[(n * 7 + col) % (sizeof kWords - 1)] : ' ';
      uint8_t* cell = CellPtr(pc, col, row);
      cell[0] = static_cast<uint8_t>(c);
      cell[1] = bar ? 0x30 : 0x07;
      *TextPtr(pc, col, row) = CellText{static_cast<uint32_t>(static_cast<unsigned char>(c)), 0, 0,
                                        0, 0, 0};
    }
  }
}

// A page down of prose on a 200 x 60 document screen: every pane row new,
// most of each row blank.
void BM_DocumentPageDown200x60(benchmark::State& state) {
  Session s(60, 200, true);
  if (!s.ok) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  {
    Pc pc(s.term);
    pc.cursor_start = 14;
    pc.cursor_end = 0;
    // Pages made once and copied in (no allocation in the loop); a page
    // down from each to the next.
    std::vector<std::vector<uint8_t>> vram;
    std::vector<std::vector<quire::platform::CellText>> text;
    for (int page = 0; page < 8; ++page) {
      DrawProsePage(pc, page);
      vram.push_back(pc.vram);
      text.push_back(pc.text);
    }
    s.term.Present(pc);
    const uint64_t before = s.pty.Settled();
    size_t page = 0;
    for (auto _ : state) {
      std::copy(vram[page].begin(), vram[page].end(), pc.vram.begin());
      std::copy(text[page].begin(), text[page].end(), pc.text.begin());
      page = (page + 1) % vram.size();
      s.term.Present(pc);
    }
    ReportBytes(state, s, before);
    s.term.Finish(pc);
  }
}
BENCHMARK(BM_DocumentPageDown200x60)->Unit(benchmark::kMicrosecond);

// The presenter alone on the same kind of pages (two frames made once, in
// turn, so that they stay in the cache as a frame just made does; no
// terminal): the bytes of a page down at 200 x 60 on an ANSI terminal.
void BM_PresenterPageDown200x60(benchmark::State& state) {
  namespace t = quire::platform::terminal;
  const t::Caps caps = t::AnsiCaps(true, true);
  std::vector<t::Frame> frames;
  for (int page = 0; page < 2; ++page) {
    t::Frame f = t::BlankFrame(60, 200);
    static const char kWords[] = "the reader moves through the document page by page and line by line ";
    for (int row = 0; row < 60; ++row) {
      const bool bar = row == 0 || row == 59;
      const int n = page * 58 + row + 1;
      const int len = bar ? 24 : (n % 9 == 0 ? 0 : (n * 37) % 77);
      for (int col = 0; col < 200; ++col) {
        t::Cell& c = f.at(row, col);
        c.ch = col < len ? static_cast<char32_t>(kWords[(n * 7 + col + 1) % (sizeof kWords - 1)]) : U' ';
        if (bar) c.look = t::Look{0, 6, 0};
      }
    }
    frames.push_back(std::move(f));
  }
  t::Shown shown;
  std::string out;
  t::PresentFrame(shown, frames[0], caps, out);
  size_t bytes = 0;
  size_t k = 1;
  for (auto _ : state) {
    out.clear();
    t::PresentFrame(shown, frames[k++ % frames.size()], caps, out);
    bytes += out.size();
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PresenterPageDown200x60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
