// The bytes the presenter and the terminal back end send, pinned: sequences
// of frames (wide characters, combining clusters, colours of every kind,
// styles, links, scrolls both ways, cursor moves, blank tails, the last
// cell) presented on several kinds of terminal, and the length and a hash of
// all their bytes compared with what they were when the presenter was last
// known right. The other presenter tests say what the bytes must do; these
// say that a change made for speed sends exactly what was sent before.
//
// When a change of the bytes is meant, QUIRE_PRINT_GOLDEN=1 prints the new
// table rows.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pc.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/terminal_backend.h"

namespace quire::platform::terminal {
namespace {

// Add can be called with the bytes in pieces of any size: the length and the hash come out as for
// one long string. The length is kept beside the hash so that a failure also tells how many bytes
// came or went.
struct Digest {
  uint64_t length = 0;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
  void Add(const std::string& bytes) {
    length += bytes.size();
    // Read as unsigned: a signed char of 0x80 or more would be sign-extended and flip the upper 56
    // bits in the XOR, so the hash would depend on the platform's char.
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  }
};

struct Golden {
  const char* name;
  uint64_t length;
  uint64_t hash;
};

// Looks the name up in the table and compares both numbers. In printing mode nothing is compared,
// so such a run passes whatever the bytes are.
void Check(const Golden* table, size_t count, const std::string& name, const Digest& d) {
  // Only the variable's presence counts: an empty value or 0 turns printing on as well.
  if (std::getenv("QUIRE_PRINT_GOLDEN") != nullptr) {
    std::printf("    {\"%s\", %llu, 0x%016llxull},\n", name.c_str(),
                static_cast<unsigned long long>(d.length), static_cast<unsigned long long>(d.hash));
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (name == table[i].name) {
      // EXPECT rather than ASSERT, so that both numbers are reported and the remaining cases still
      // run.
      EXPECT_EQ(d.length, table[i].length) << name;
      EXPECT_EQ(d.hash, table[i].hash) << name;
      return;
    }
  }
  // A case added without its table row fails here instead of passing unchecked.
  ADD_FAILURE() << "no golden row for " << name;
}

// A small deterministic generator, the same on every machine.
struct Lcg {
  uint64_t s;
  explicit Lcg(uint64_t seed) : s(seed) {}
  uint32_t Next() {
    // The state wraps modulo 2^64. The low bits of such a generator repeat after short periods, so
    // the upper 31 are returned, which also keeps the result below 2^31.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  // Gives 0 to n - 1; n must be above zero, since the remainder divides by it.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// The pools the frames' clusters and links stand for.
const std::vector<std::string> kClusters = {"e\u0301", "a\u0308\u0323", "\U0001F44D\U0001F3FD",
                                            "\u0915\u094D\u0937"};
// Cells number these from 1, with 0 for no link, so 1 to 3 are the numbers that have an address.
const std::vector<std::string> kLinks = {"https://example.org/a", "file:///tmp/b.txt",
                                         "https://example.org/c?d=1"};

// Pages choose a look by line number modulo the table's size and the random frames by index, so
// adding, removing or moving an entry changes the pinned hashes of both.
const Look kLooks[] = {
    Look{},                                     // the terminal's own
    Look{2, -1, 0},                             // one of 8
    Look{12, 4, Look::kBold},                   // bright on one of 8
    Look{208, 17, Look::kUnderline},            // 256 colours
    Look{Look::kRgb | 0x102030, Look::kRgb | 0xF0E0D0, Look::kItalic},  // direct
    Look{-1, 7, Look::kReverse},                // reverse
    Look{3, -1, Look::kStrike | Look::kBlink},  // strike, blink
    Look{-1, 4, 0},                             // a background only
    Look{-1, -1, Look::kBold | Look::kUnderline | Look::kReverse | Look::kItalic},
};

// The frame only points at the two pools. They live at namespace scope, so the many copies made of
// a frame stay valid.
Frame NewFrame(int rows, int cols) {
  Frame f = BlankFrame(rows, cols);
  f.clusters = &kClusters;
  f.links = &kLinks;
  return f;
}

// One cell per character, cut off at the right edge and never wrapped. It suits narrow characters
// only, as no second half is written.
void Text(Frame& f, int row, int col, const std::u32string& text, const Look& look,
          uint16_t link = 0) {
  for (char32_t c : text) {
    if (col >= f.cols) return;
    f.at(row, col++) = Cell{c, look, 0, link};
  }
}

// Writes both halves of a wide character. In the last column there is room for the first half
// alone: with 40 columns, col 39 gets a kWide cell and no continuation.
void Wide(Frame& f, int row, int col, char32_t c, const Look& look, uint16_t link = 0) {
  f.at(row, col) = Cell{c, look, Cell::kWide | Cell::kUncertain, link};
  if (col + 1 < f.cols) f.at(row, col + 1) = Cell{U' ', look, Cell::kContinuation, link};
}

// The cell holds the cluster's index in kClusters, marked with kClusterCh, in place of a code
// point; id must stay below the pool's size of 4.
void Cluster(Frame& f, int row, int col, uint32_t id, const Look& look, bool wide) {
  f.at(row, col) = Cell{Cell::kClusterCh | id, look,
                        static_cast<uint8_t>(Cell::kUncertain | (wide ? Cell::kWide : 0)), 0};
  if (wide && col + 1 < f.cols) f.at(row, col + 1) = Cell{U' ', look, Cell::kContinuation, 0};
}

// A reader's screen: a bar on top and bottom, lines of text from `first`,
// some of them with wide characters, clusters, colours and links.
Frame Page(int rows, int cols, int first) {
  // Everything between the bars depends on the line number first + r and not on the row. Page(2)
  // is therefore Page(1) moved up by one row, which makes consecutive pages true scrolls.
  Frame f = NewFrame(rows, cols);
  const Look bar{0, 6, 0};
  for (int c = 0; c < cols; ++c) {
    f.at(0, c) = Cell{U' ', bar};
    f.at(rows - 1, c) = Cell{U' ', bar};
  }
  Text(f, 0, 1, U"Document", bar);
  Text(f, rows - 1, cols - 12, U"Line " + std::u32string(1, U'0' + first % 10), bar);
  for (int r = 1; r < rows - 1; ++r) {
    const int n = first + r;
    const Look& look = kLooks[static_cast<size_t>(n) % std::size(kLooks)];
    // Such a row keeps the blanks of NewFrame and skips every later step, even where its number
    // would also match one of them.
    if (n % 5 == 4) continue;  // an empty line
    // This text is 20 characters long, so the next one joins it at column 20. The steps below may
    // overwrite each other, so their order counts: at n = 17 on a wide frame the coloured tail
    // covers the word at the right edge.
    Text(f, r, 0, U"line of text number ", Look{});
    Text(f, r, 20, std::u32string(1, U'a' + n % 26) + U" \u00e9t\u00e9 \u0416", look);
    if (n % 3 == 0) Wide(f, r, 30, U'\u6f22', look);
    if (n % 3 == 1) Cluster(f, r, 31, static_cast<uint32_t>(n % 4), look, n % 2 == 0);
    if (n % 4 == 2) Text(f, r, 34, U"a link", Look{-1, -1, Look::kUnderline}, 1 + n % 3);
    if (n % 7 == 3) Text(f, r, cols - 6, U"right.", look);
    // Coloured blanks up to the edge are where bce matters: a terminal that has it erases in the
    // current background, one without it needs the spaces themselves. A frame of 40 columns has no
    // such tail.
    if (n % 6 == 5) {
      for (int c = 40; c < cols; ++c) f.at(r, c) = Cell{U' ', Look{-1, 4, 0}};  // a coloured tail
    }
  }
  return f;
}

// Each frame is presented over the one before it, so the order is part of what is pinned: putting
// a frame in the middle changes the bytes of its successor too.
std::vector<Frame> Handmade(int rows, int cols) {
  std::vector<Frame> s;
  s.push_back(Page(rows, cols, 1));
  s.push_back(Page(rows, cols, 2));  // one line down
  s.push_back(Page(rows, cols, 3));
  s.push_back(Page(rows, cols, 2));  // one line up
  s.push_back(Page(rows, cols, 2 + rows - 2));  // a page down
  Frame f = Page(rows, cols, 2 + rows - 2);
  // The six letters fill columns 3 to 8, and the cursor set below stands right after them in
  // column 9.
  Text(f, 4, 3, U"needle", Look{0, 3, 0});  // a marked hit
  f.cursor_visible = true;
  f.cursor_row = 4;
  f.cursor_col = 9;
  s.push_back(f);
  Frame edge = f;
  Wide(edge, 2, cols - 2, U'\u5b57', kLooks[3]);  // a wide character in the last two columns
  Wide(edge, 3, cols - 1, U'\u5b57', kLooks[4]);  // half of one: a blank
  // On a terminal that wraps at once, a character put in the bottom right corner scrolls the
  // screen, so am and xenl bear on how this cell can be sent.
  Text(edge, rows - 1, cols - 1, U"Z", kLooks[2]);  // the last cell
  edge.at(5, 7) = Cell{U' ', kLooks[1], Cell::kContinuation, 0};  // a lone second half
  edge.cursor_visible = false;
  s.push_back(edge);
  Frame links = edge;
  // One link runs through twelve cells while the look changes at every cell, so link and look do
  // not begin and end together.
  for (int c = 0; c < 12; ++c) links.at(6, c) = Cell{U'x', kLooks[c % 3], 0, 2};
  links.at(6, 12) = Cell{U'y', Look{}, 0, 9};  // a number without an address
  s.push_back(links);
  Frame blank = NewFrame(rows, cols);
  Text(blank, rows / 2, cols / 3, U"Goodbye", Look{});
  s.push_back(blank);
  s.push_back(Page(rows, cols, 7));
  s.push_back(NewFrame(rows + 1, cols));  // another size: cleared
  return s;
}

// Frames changed at random: cells, runs, a band of rows moved by one either
// way, whole new pages, the cursor.
std::vector<Frame> Random(int rows, int cols, uint64_t seed, int count) {
  // The frame f is carried from step to step, so each frame is the previous one with one change.
  // The hashes rest on the sequence of draws: one more or one fewer shifts all that follow.
  Lcg g(seed);
  std::vector<Frame> s;
  Frame f = Page(rows, cols, 1);
  for (int i = 0; i < count; ++i) {
    switch (g.Below(6)) {
      case 0: {  // scattered cells
        const int n = 1 + g.Below(20);
        for (int k = 0; k < n; ++k) {
          const int r = g.Below(rows), c = g.Below(cols);
          const Look& look = kLooks[static_cast<size_t>(g.Below(std::size(kLooks)))];
          switch (g.Below(5)) {
            // The place is arbitrary, so this may cover one half of an older wide character and
            // leave the other alone, or start in the last column and have no second half.
            case 0: Wide(f, r, c, U'\u4e00' + static_cast<char32_t>(g.Below(50)), look); break;
            case 1: Cluster(f, r, c, static_cast<uint32_t>(g.Below(4)), look, g.Below(2) == 0); break;
            case 2: f.at(r, c) = Cell{U' ', look}; break;
            case 3: f.at(r, c) = Cell{U'\u00e9', look, Cell::kUncertain,
                                      static_cast<uint16_t>(g.Below(4))};
              break;
            default: f.at(r, c) = Cell{U'a' + static_cast<char32_t>(g.Below(26)), look}; break;
          }
        }
        break;
      }
      case 1: {  // a band moved up or down by one, a new row come in
        // The two ranges cannot meet, so top is always above bottom: with 24 rows, top is 0 to 11
        // and bottom 12 to 23. Both rows belong to the band.
        const int top = g.Below(rows / 2), bottom = rows / 2 + g.Below(rows / 2);
        const bool up = g.Below(2) == 0;
        const Frame page = Page(rows, cols, g.Below(100));
        if (up) {
          // Copied from the top down, so that each row is read before it is overwritten.
          for (int r = top; r < bottom; ++r)
            for (int c = 0; c < cols; ++c) f.at(r, c) = f.at(r + 1, c);
          for (int c = 0; c < cols; ++c) f.at(bottom, c) = page.at(bottom, c);
        } else {
          // Copied from the bottom up for the same reason; the other direction would repeat the
          // top row through the whole band.
          for (int r = bottom; r > top; --r)
            for (int c = 0; c < cols; ++c) f.at(r, c) = f.at(r - 1, c);
          for (int c = 0; c < cols; ++c) f.at(top, c) = page.at(top, c);
        }
        break;
      }
      case 2: f = Page(rows, cols, g.Below(200)); break;
      case 3: {  // a run of one look, as a highlighted hit or a prompt
        const int r = g.Below(rows), c = g.Below(cols), n = 1 + g.Below(cols);
        const Look& look = kLooks[static_cast<size_t>(g.Below(std::size(kLooks)))];
        // Only the look changes; characters, flags and links stay. The run stops at the right edge
        // and may end between the two halves of a wide character, which then differ in look.
        for (int k = c; k < cols && k < c + n; ++k) f.at(r, k).look = look;
        break;
      }
      case 4: {  // a row blanked in one look
        const int r = g.Below(rows);
        const Look& look = kLooks[static_cast<size_t>(g.Below(std::size(kLooks)))];
        for (int c = 0; c < cols; ++c) f.at(r, c) = Cell{U' ', look};
        break;
      }
      default:
        f.cursor_visible = g.Below(2) == 0;
        f.cursor_row = g.Below(rows);
        f.cursor_col = g.Below(cols);
        break;
    }
    // Stores a copy, so later changes to f do not reach the frames already in the list.
    s.push_back(f);
  }
  return s;
}

struct CapsCase {
  const char* name;
  bool bce, csr, ansi, hpa, xenl, am, hyperlinks;
};

// Starts from AnsiCaps and overrides the rest. Without ansi, colours come from one string per
// number: 12 as a foreground is ESC[38;5;12m. Both tables are sized before they are indexed.
Caps MakeCaps(const CapsCase& k) {
  Caps c = AnsiCaps(k.bce, k.csr);
  if (!k.ansi) {
    c.ansi_sgr = false;
    c.setaf.resize(256);
    c.setab.resize(256);
    for (int i = 0; i < 256; ++i) {
      c.setaf[static_cast<size_t>(i)] = "\033[38;5;" + std::to_string(i) + "m";
      c.setab[static_cast<size_t>(i)] = "\033[48;5;" + std::to_string(i) + "m";
    }
  }
  if (!k.hpa) c.hpa = nullptr;
  c.xenl = k.xenl;
  c.am = k.am;
  c.hyperlinks = k.hyperlinks;
  return c;
}

// Several rows differ from another in a single flag, which helps to place a changed hash: links
// from xterm by hyperlinks, no-xenl from xterm by xenl, and no-bce from links by bce. The others
// differ in two or more.
const CapsCase kCapsCases[] = {
    {"xterm", true, true, true, true, true, true, false},
    {"links", true, true, true, true, true, true, true},
    {"no-bce", false, true, true, true, true, true, true},
    {"no-csr", true, false, true, false, true, true, false},
    {"plain-sgr", false, true, false, true, true, true, false},
    {"no-xenl", true, true, true, true, false, true, false},
    {"bare", false, false, false, false, false, false, false},
};

const Golden kPresenterGolden[] = {
    {"xterm/handmade-40x12", 2292, 0xff1e668173c80615ull},
    {"xterm/handmade-200x60", 9894, 0x13f725d961316057ull},
    {"xterm/random-80x24", 89192, 0xec35c52cae5e51e7ull},
    {"xterm/random-200x60", 93245, 0xfdeb9cb2f9cc348cull},
    {"xterm/random-41x10", 50280, 0x979e356f679805fbull},
    {"links/handmade-40x12", 2463, 0x488f10a6b3b2004full},
    {"links/handmade-200x60", 11150, 0xef33d54e36420925ull},
    {"links/random-80x24", 102184, 0x3694b75ec64531beull},
    {"links/random-200x60", 105341, 0xa42c435e6a1eb871ull},
    {"links/random-41x10", 58849, 0x9a9af9fe1e675e38ull},
    {"no-bce/handmade-40x12", 2472, 0x1f47d55459a27ed3ull},
    {"no-bce/handmade-200x60", 15162, 0xb9bcb5621ebfa5b6ull},
    {"no-bce/random-80x24", 110902, 0xfceae0405582c31cull},
    {"no-bce/random-200x60", 137932, 0x7f6780bcaee99501ull},
    {"no-bce/random-41x10", 60676, 0x09a871a00f14287dull},
    {"no-csr/handmade-40x12", 3196, 0x27b5b4da9fe5bce3ull},
    {"no-csr/handmade-200x60", 18046, 0x4528b4f1f746df3full},
    {"no-csr/random-80x24", 133761, 0xbacccfba6363656dull},
    {"no-csr/random-200x60", 138591, 0xcd71e5aee25e855aull},
    {"no-csr/random-41x10", 70422, 0xc05144998ec1122dull},
    {"plain-sgr/handmade-40x12", 2543, 0x5f60d9c3ca51b01eull},
    {"plain-sgr/handmade-200x60", 15046, 0xeef4d7ddbf5bb579ull},
    {"plain-sgr/random-80x24", 109227, 0xd3680ef8864aaa87ull},
    {"plain-sgr/random-200x60", 136499, 0x681040fd97e40ee6ull},
    {"plain-sgr/random-41x10", 60291, 0x897de6b1d90c3a92ull},
    {"no-xenl/handmade-40x12", 2271, 0x097f052e192023f6ull},
    {"no-xenl/handmade-200x60", 9872, 0x162e1bc1e61c65cfull},
    {"no-xenl/random-80x24", 89204, 0xbccba16f8d0aac60ull},
    {"no-xenl/random-200x60", 93244, 0x49daeeae72cd9af0ull},
    {"no-xenl/random-41x10", 50299, 0xeff96758b36a949eull},
    {"bare/handmade-40x12", 3693, 0x6874d49b47cc4030ull},
    {"bare/handmade-200x60", 28020, 0xe9b1ad69caefcefdull},
    {"bare/random-80x24", 163009, 0xf6bb46ad8dc61b79ull},
    {"bare/random-200x60", 202625, 0x2da4ac12d4de76f2ull},
    {"bare/random-41x10", 83669, 0x351f57071c087c86ull},
};

// Shown lives through the whole loop, so each frame is sent against what the earlier ones left on
// the screen. A frame cannot be measured alone or out of order.
Digest Present(const Caps& caps, const std::vector<Frame>& frames) {
  Digest d;
  Shown shown;
  std::string out;
  for (const Frame& f : frames) {
    out.clear();
    PresentFrame(shown, f, caps, out);
    d.Add(out);
    // The mark is part of the pinned length: a sequence of 400 frames has 400 of these bytes in
    // it. A byte moved from one frame to the next changes the hash although the stream itself is
    // the same.
    d.Add("|");  // frame boundaries count too
  }
  return d;
}

TEST(PresenterGolden, EveryFrameSendsTheBytesItSentBefore) {
  struct Sequence {
    const char* name;
    std::vector<Frame> frames;
  };
  // The names give columns first, the calls rows first. The frames are built once and shared by
  // all the terminals, so the rows of one sequence can be compared with each other.
  const Sequence sequences[] = {
      {"handmade-40x12", Handmade(12, 40)},
      {"handmade-200x60", Handmade(60, 200)},
      {"random-80x24", Random(24, 80, 1, 400)},
      {"random-200x60", Random(60, 200, 2, 200)},
      {"random-41x10", Random(10, 41, 3, 400)},
  };
  for (const CapsCase& k : kCapsCases) {
    const Caps caps = MakeCaps(k);
    for (const Sequence& s : sequences) {
      Check(kPresenterGolden, std::size(kPresenterGolden),
            std::string(k.name) + "/" + s.name, Present(caps, s.frames));
    }
  }
}

}  // namespace
}  // namespace quire::platform::terminal

namespace quire::platform {
namespace {

using terminal::Digest;

// A pseudo-terminal whose other side is read while the back end writes, so
// that a large frame never waits for room.
struct DrainedPty {
  // The thread alone appends to bytes, and they are read only after it is joined, so no lock is
  // needed; stop is the one member both sides use while it runs. A descriptor of -1 was never
  // opened and is not closed.
  int master = -1, slave = -1;
  std::string bytes;
  std::atomic<bool> stop{false};
  std::thread reader;
  DrainedPty(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      ADD_FAILURE() << "openpty";
      return;
    }
    reader = std::thread([this] {
      char buf[65536];
      for (;;) {
        pollfd p{master, POLLIN, 0};
        // The wait ends after 20 ms so that stop is noticed when nothing arrives.
        const int ready = poll(&p, 1, 20);
        if (ready <= 0) {
          // Looked at only when nothing is waiting, so bytes written before stop was set are still
          // read.
          if (stop) return;
          continue;
        }
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        bytes.append(buf, static_cast<size_t>(n));
      }
    });
  }
  // Everything written so far, once nothing more comes.
  std::string Take() {
    // To be called after the last write: once the thread has ended nobody empties the terminal,
    // and a large write could block. A second call returns the same bytes.
    stop = true;
    if (reader.joinable()) reader.join();
    return bytes;
  }
  // Joins before closing, so the thread never polls a closed descriptor. It is also needed when a
  // test returns early, since destroying a thread that is still joinable ends the program.
  ~DrainedPty() {
    stop = true;
    if (reader.joinable()) reader.join();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// A tab at the end marks a wide item and is removed before the text is interned. One entry is
// itself an escape sequence, put in a cell as text.
const char* const kItems[] = {"T", "h", "e", " ", "П", "р", "и", " ", "λ", "ό", " ", "漢\t",
                              "字\t", " ", "😀\t", " ", "e\u0301", "!", "\x1b[2J", "\u00a0",
                              "é", "→", "x", " ", " ", "c", "o", "d", "e", " "};

// A document row for line n: glyphs, clusters, wide characters (halves
// missing now and then), styles, colours of each kind, links.
void DocumentRow(Pc& pc, int row, int n) {
  // All that a cell shows follows from k, which starts at n * 3, and not from the row, so a line
  // looks the same wherever it is drawn.
  const int count = static_cast<int>(std::size(kItems));
  int col = 1;
  for (int k = n * 3; col <= pc.columns; ++k) {
    std::string item = kItems[k % count];
    const bool wide = item.back() == '\t';
    if (wide) item.pop_back();
    const uint32_t glyph = InternCluster(pc, item);
    // Bold goes before italic, so k = 35 is bold only. Underline and strike are added on their
    // own: k = 55 is bold and underlined.
    uint8_t style = static_cast<uint8_t>(k % 5 == 0 ? kStyleBold : k % 7 == 0 ? kStyleItalic : 0);
    if (k % 11 == 0) style |= kStyleUnderline;
    if (k % 13 == 0) style |= kStyleStrike;
    const uint32_t fgs[] = {0, kColourDefault, kColourIndexed | 3, kColourIndexed | 12,
                            kColourIndexed | 208, kColourRgb | 0x336699};
    // The foreground changes every 3 items and the background every 17, so their borders mostly
    // fall in different places.
    const uint32_t fg = fgs[(k / 3) % std::size(fgs)];
    const uint32_t bgs[] = {0, kColourIndexed | 236, kColourRgb | 0x202000, kColourDefault};
    const uint32_t bg = bgs[(k / 17) % std::size(bgs)];
    // Nine items in a row share a link while styles and colours change within it: k = 9 to 17 has
    // the address ending in 1, k = 36 to 44 the one ending in 4.
    const uint16_t link = (k / 9) % 3 == 1 ? InternLink(pc, "https://example.org/" + std::to_string(k / 9)) : 0;
    auto put = [&](uint8_t extra, uint32_t g) {
      uint8_t* cell = CellPtr(pc, col, row);
      cell[0] = g < 0x80 ? static_cast<uint8_t>(g) : '?';
      // 0x8E has the blink bit, 0x80, set, so these cells are the ones that switching the bit
      // concerns.
      cell[1] = static_cast<uint8_t>(k % 19 == 0 ? 0x8E : 0x07);
      *TextPtr(pc, col, row) = CellText{g, static_cast<uint8_t>(style | extra), 0, link, fg, bg};
      ++col;
    };
    if (wide && col < pc.columns) {
      // Either half may be left out, and the item then takes one column: k = 161 is a wide item
      // whose right half stands alone, as 161 is 7 * 23.
      if (k % 23 != 0) put(kStyleWideLeft, glyph);
      if (k % 29 != 0) put(kStyleWideRight, 0);
    } else {
      // In the last column a wide item has no room and a blank takes its place.
      put(0, wide ? InternCluster(pc, " ") : glyph);
    }
  }
}

void DescribedRow(Pc& pc, int row, int n) {
  for (int col = 1; col <= pc.columns; ++col) {
    uint8_t* cell = CellPtr(pc, col, row);
    // Characters run from 0x20 to 0xFF, with every fifth cell blank. For n = 1, column 3 is blank,
    // since 7 + 3 divides by 5, and column 4 is 0x20 + 17, the digit 1.
    cell[0] = static_cast<uint8_t>((n * 7 + col) % 5 == 0 ? ' ' : 0x20 + (n * 13 + col) % 224);
    // One group of columns in six is 0x1E: for n = 5 that is columns 9 to 17. The rest of the line
    // is 0x70 where n divides by 4 and 0x17 elsewhere.
    cell[1] = static_cast<uint8_t>((n + col / 9) % 6 == 0 ? 0x1E : (n % 4 == 0 ? 0x70 : 0x17));
    *TextPtr(pc, col, row) = CellText{};
  }
}

void DrawAll(Pc& pc, int first, bool document) {
  for (int row = 1; row <= pc.rows; ++row) {
    if (document) DocumentRow(pc, row, first + row);
    else DescribedRow(pc, row, first + row);
  }
}

struct BackendCase {
  const char* name;
  const char* term;
  const char* locale;
  const char* colorterm;
  const char* hyperlinks;  // QUIRE_HYPERLINKS
  bool document;
  int rows, cols;
};

const BackendCase kBackendCases[] = {
    {"xterm-256color/utf8/document", "xterm-256color", "C.UTF-8", nullptr, nullptr, true, 30, 100},
    {"xterm-256color/utf8/document/rgb/links", "xterm-256color", "C.UTF-8", "truecolor", "1", true,
     30, 100},
    {"xterm-256color/C/document", "xterm-256color", "C", nullptr, nullptr, true, 24, 80},
    {"xterm-256color/utf8/described", "xterm-256color", "C.UTF-8", nullptr, nullptr, false, 25, 80},
    {"xterm-256color/utf8/described/wide", "xterm-256color", "C.UTF-8", nullptr, nullptr, false, 30,
     120},
    {"xterm-256color/utf8/document/wide", "xterm-256color", "C.UTF-8", nullptr, nullptr, true, 60,
     200},
    {"xterm/utf8/document", "xterm", "C.UTF-8", nullptr, nullptr, true, 24, 80},  // 8 colours
    {"vt100/utf8/document", "vt100", "C.UTF-8", nullptr, nullptr, true, 24, 80},  // none
};

// Both tests below look their rows up here; the last row belongs to the whole-screen test.
const terminal::Golden kBackendGolden[] = {
    {"xterm-256color/utf8/document", 60421, 0xfe2a22ee343972c9ull},
    {"xterm-256color/utf8/document/rgb/links", 80195, 0xb9e9dc1d5179c289ull},
    {"xterm-256color/C/document", 34914, 0x1f37c4e94952d860ull},
    {"xterm-256color/utf8/described", 11408, 0x86c36d9061479830ull},
    {"xterm-256color/utf8/described/wide", 16113, 0x5cfa23a515e5ed31ull},
    {"xterm-256color/utf8/document/wide", 220582, 0x114059232bd87e64ull},
    {"xterm/utf8/document", 32910, 0xc7c9099a6bf97cd8ull},
    {"vt100/utf8/document", 20287, 0xa3ba28a5523c8de5ull},
    {"xterm-256color/utf8/described/whole", 165497, 0x13e109f404e5dec7ull},
};

// A document or a described screen on a pseudo-terminal: pages, a pane
// scrolled by the video BIOS each way, a line changed, the blink bit
// switched, unchanged presents, a cursor shown.
TEST(BackendGolden, EveryFrameSendsTheBytesItSentBefore) {
  for (const BackendCase& k : kBackendCases) {
    // The environment is set before the back end exists, so the case's values are in place
    // whichever step reads them. Variables inherited from the shell that runs the tests are
    // removed.
    setenv("TERM", k.term, 1);
    setenv("LC_ALL", k.locale, 1);
    unsetenv("NO_COLOR");
    if (k.colorterm) setenv("COLORTERM", k.colorterm, 1);
    else unsetenv("COLORTERM");
    if (k.hyperlinks) setenv("QUIRE_HYPERLINKS", k.hyperlinks, 1);
    else unsetenv("QUIRE_HYPERLINKS");
    unsetenv("TMUX");
    unsetenv("STY");
    // Declared before the back end and so destroyed after it: the descriptors are still open when
    // the back end's destructor runs.
    DrainedPty pty(k.rows, k.cols);
    TerminalBackend term;
    std::string error;
    ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
    term.UseDocumentScreen(k.document);
    {
      Pc pc(term);
      pc.cursor_start = 14;
      pc.cursor_end = 0;
      DrawAll(pc, 1, k.document);
      term.Present(pc);
      term.Present(pc);  // nothing changed
      // The window counts from 0 and the row functions from 1. With 24 rows the pane is 1 to 22,
      // which is rows 2 to 23 there, so new lines go to row rows - 1 or to row 2.
      const BiosWindow pane{1, 0, static_cast<uint8_t>(pc.rows - 2),
                            static_cast<uint8_t>(pc.columns - 1)};
      for (int i = 0; i < 6; ++i) {  // down a line at a time
        BiosScrollWindow(pc, pane, 1, 0x07, false);
        if (k.document) DocumentRow(pc, pc.rows - 1, 40 + i);
        else DescribedRow(pc, pc.rows - 1, 40 + i);
        term.Present(pc);
      }
      for (int i = 0; i < 3; ++i) {  // and up
        BiosScrollWindow(pc, pane, 1, 0x07, true);
        if (k.document) DocumentRow(pc, 2, 80 + i);
        else DescribedRow(pc, 2, 80 + i);
        term.Present(pc);
      }
      DrawAll(pc, 100, k.document);  // a page
      term.Present(pc);
      if (k.document) DocumentRow(pc, 5, 7);
      else DescribedRow(pc, 5, 7);
      pc.cursor_start = 6;
      pc.cursor_end = 7;
      pc.cursor_row = 4;
      pc.cursor_col = 10;
      term.Present(pc);
      if (k.document) {
        // One half of a wide character changed alone: the other half shows
        // otherwise too.
        for (const auto& [row, half] : {std::pair{3, kStyleWideRight}, std::pair{4, kStyleWideLeft},
                                        std::pair{3, kStyleWideLeft}}) {
          // Takes the first cell in the row that has this half, clears the flag, presents, and
          // puts it back, so the row ends as it began. The glyph is not touched.
          for (int col = 1; col <= pc.columns; ++col) {
            CellText* t = TextPtr(pc, col, row);
            if (!(t->style & half)) continue;
            t->style = static_cast<uint8_t>(t->style & ~half);
            term.Present(pc);
            t->style = static_cast<uint8_t>(t->style | half);
            term.Present(pc);
            break;
          }
        }
      }
      BiosSetBlink(pc, false);
      term.Present(pc);
      // A count of 0 clears the whole window instead of moving it, as in the video BIOS.
      BiosScrollWindow(pc, pane, 0, 0x1F, false);  // the pane blanked
      term.Present(pc);
      term.Finish(pc);
    }
    Digest d;
    // One digest covers the whole session, from Start to Finish, with no marks between frames, so
    // a mismatch does not tell which step changed.
    d.Add(pty.Take());
    terminal::Check(kBackendGolden, std::size(kBackendGolden), k.name, d);
  }
  unsetenv("COLORTERM");
  unsetenv("QUIRE_HYPERLINKS");
}

// Every cell changing its character and attribute, frame after frame, on a
// described screen (letters in one colour, shades in another).
TEST(BackendGolden, WholeScreenChangesSendTheBytesTheySentBefore) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("NO_COLOR");
  unsetenv("COLORTERM");
  unsetenv("QUIRE_HYPERLINKS");
  DrainedPty pty(25, 80);
  TerminalBackend term;
  std::string error;
  ASSERT_TRUE(term.Start(&error, pty.slave, pty.slave)) << error;
  {
    Pc pc(term);
    for (int f = 0; f < 40; ++f) {
      for (int i = 0; i < kColumns * 25; ++i) {
        const bool b = f % 2 == 1;
        // Each cell is two bytes, character then attribute. Both differ between even and odd
        // frames in every cell, so no cell can be kept from one frame to the next.
        pc.vram[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(b ? 0xB0 + i % 3 : 'A' + i % 26);
        pc.vram[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(b ? 0x4E : 0x1F);
      }
      term.Present(pc);
    }
    term.Finish(pc);
  }
  Digest d;
  d.Add(pty.Take());
  terminal::Check(kBackendGolden, std::size(kBackendGolden), "xterm-256color/utf8/described/whole",
                  d);
}

}  // namespace
}  // namespace quire::platform
