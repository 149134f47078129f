// The presenter on frame pairs: the bytes it sends, and those bytes replayed
// through a small model of an ANSI terminal giving the new frame, for
// terminals with and without back-colour erase, scroll regions and joined
// SGR parameters.
#include "platform/terminal/presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quire::platform::terminal {
namespace {

// A terminal that understands the sequences the presenter can send with the
// ANSI capabilities: CUP, CUF, EL, ED 2, DECSTBM, IND (LF), RI, CR, SGR, the
// cursor visibility, UTF-8 text with the pending wrap in the last column.
struct Model {
  int rows, cols;
  bool bce;
  std::vector<Cell> cells;
  int row = 0, col = 0;
  bool pending_wrap = false;
  int top = 0, bottom;
  Look look;
  bool visible = true;
  int scrolls = 0;  // rows moved by index or reverse index

  Model(int r, int c, bool b) : rows(r), cols(c), bce(b), bottom(r - 1) {
    cells.assign(static_cast<size_t>(r * c), Cell{});
  }
  Cell& at(int r, int c) { return cells[static_cast<size_t>(r * cols + c)]; }
  Cell Fill() const { return Cell{U' ', Look{-1, bce ? look.bg : int16_t{-1}, 0}}; }

  void ScrollUp() {
    for (int r = top; r < bottom; ++r)
      for (int c = 0; c < cols; ++c) at(r, c) = at(r + 1, c);
    for (int c = 0; c < cols; ++c) at(bottom, c) = Fill();
    ++scrolls;
  }
  void ScrollDown() {
    for (int r = bottom; r > top; --r)
      for (int c = 0; c < cols; ++c) at(r, c) = at(r - 1, c);
    for (int c = 0; c < cols; ++c) at(top, c) = Fill();
    ++scrolls;
  }
  void LineFeed() {
    if (row == bottom) ScrollUp();
    else if (row < rows - 1) ++row;
  }

  void Sgr(const std::vector<int>& p) {
    if (p.empty()) {
      look = Look{};
      return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0) look = Look{};
      else if (v == 1) look.flags |= Look::kBold;
      else if (v == 4) look.flags |= Look::kUnderline;
      else if (v == 5) look.flags |= Look::kBlink;
      else if (v == 7) look.flags |= Look::kReverse;
      else if (v == 22) look.flags &= ~Look::kBold;
      else if (v == 24) look.flags &= ~Look::kUnderline;
      else if (v == 25) look.flags &= ~Look::kBlink;
      else if (v == 27) look.flags &= ~Look::kReverse;
      else if (v >= 30 && v <= 37) look.fg = static_cast<int16_t>(v - 30);
      else if (v >= 40 && v <= 47) look.bg = static_cast<int16_t>(v - 40);
      else if (v >= 90 && v <= 97) look.fg = static_cast<int16_t>(v - 90 + 8);
      else if (v >= 100 && v <= 107) look.bg = static_cast<int16_t>(v - 100 + 8);
      else if (v == 39) look.fg = -1;
      else if (v == 49) look.bg = -1;
      else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
        (v == 38 ? look.fg : look.bg) = static_cast<int16_t>(p[i + 2]);
        i += 2;
      } else {
        ADD_FAILURE() << "unknown SGR " << v;
      }
    }
  }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        const char k = bytes[i + 1];
        if (k == 'M') {
          if (row == top) ScrollDown();
          else if (row > 0) --row;
          pending_wrap = false;
          i += 2;
          continue;
        }
        if (k == '(') {  // character set: ignored
          i += 3;
          continue;
        }
        ASSERT_EQ(k, '[') << "at " << i;
        size_t j = i + 2;
        bool priv = false;
        if (j < bytes.size() && bytes[j] == '?') {
          priv = true;
          ++j;
        }
        std::vector<int> p;
        std::string num;
        bool any = false;
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
          if (bytes[j] == ';') {
            p.push_back(num.empty() ? 0 : std::stoi(num));
            num.clear();
          } else {
            num.push_back(bytes[j]);
          }
          any = true;
          ++j;
        }
        if (any) p.push_back(num.empty() ? 0 : std::stoi(num));
        ASSERT_LT(j, bytes.size());
        const char f = bytes[j];
        i = j + 1;
        auto arg = [&](size_t n, int d) { return n < p.size() && p[n] > 0 ? p[n] : d; };
        if (priv) {
          ASSERT_TRUE(f == 'h' || f == 'l');
          if (!p.empty() && p.back() == 25) visible = f == 'h';
          continue;
        }
        pending_wrap = false;
        switch (f) {
          case 'H':
            row = std::min(arg(0, 1), rows) - 1;
            col = std::min(arg(1, 1), cols) - 1;
            break;
          case 'C': col = std::min(cols - 1, col + arg(0, 1)); break;
          case 'K':
            ASSERT_TRUE(p.empty());
            for (int c = col; c < cols; ++c) at(row, c) = Fill();
            break;
          case 'J':
            ASSERT_EQ(arg(0, 0), 2);
            for (auto& c : cells) c = Fill();
            break;
          case 'r':
            top = arg(0, 1) - 1;
            bottom = arg(1, rows) - 1;
            row = col = 0;
            break;
          case 'm': Sgr(p); break;
          default: ADD_FAILURE() << "unknown CSI final " << f;
        }
        continue;
      }
      if (b == '\r') {
        col = 0;
        pending_wrap = false;
        ++i;
        continue;
      }
      if (b == '\n') {
        LineFeed();
        pending_wrap = false;
        ++i;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
      char32_t ch = b;
      int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      if (extra) ch = b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += 1 + extra;
      if (pending_wrap) {
        col = 0;
        LineFeed();
        pending_wrap = false;
      }
      at(row, col) = Cell{ch, look};
      if (col == cols - 1) pending_wrap = true;
      else ++col;
    }
  }

  // What the eye sees of a cell: the glyph, the colours after reverse (the
  // default foreground and background told apart), the other styles; a
  // blank without underline shows its background only.
  static std::vector<int> Seen(const Cell& c) {
    const Look& l = c.look;
    const bool rev = (l.flags & Look::kReverse) != 0;
    const int fg = l.fg < 0 ? -1 : l.fg, bg = l.bg < 0 ? -2 : l.bg;
    const int shown_fg = rev ? bg : fg, shown_bg = rev ? fg : bg;
    if (c.ch == U' ' && !(l.flags & Look::kUnderline)) return {shown_bg};
    return {static_cast<int>(c.ch), shown_fg, shown_bg, l.flags & ~Look::kReverse};
  }

  // Differences from a frame, as text for the failure message.
  std::string Diff(const Frame& f) {
    std::string d;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (Seen(at(r, c)) != Seen(f.at(r, c)) && d.size() < 400)
          d += "(" + std::to_string(r) + "," + std::to_string(c) + ") ";
    if (f.cursor_visible && (row != f.cursor_row || col != f.cursor_col || pending_wrap))
      d += "cursor at " + std::to_string(row) + "," + std::to_string(col);
    if (visible != f.cursor_visible) d += "cursor visibility";
    return d;
  }
};

constexpr Look kText{7, 1, 0};        // grey on blue: the pane
constexpr Look kBar{0, 3, 0};         // black on cyan: the bars
constexpr Look kMark{15, 4, Look::kBold};
constexpr Look kRev{-1, -1, Look::kReverse};

void PutText(Frame& f, int row, int col, const std::string& s, Look look) {
  for (size_t i = 0; i < s.size() && col + static_cast<int>(i) < f.cols; ++i)
    f.at(row, col + static_cast<int>(i)) = Cell{static_cast<unsigned char>(s[i]), look};
}

// A reader-like screen: a bar on top and bottom, text lines from `first`.
Frame Screen(int rows, int first, Look text = kText) {
  Frame f = BlankFrame(rows, 80);
  for (int c = 0; c < 80; ++c) {
    f.at(0, c) = Cell{U' ', kBar};
    f.at(rows - 1, c) = Cell{U' ', kBar};
  }
  PutText(f, 0, 2, "Title", kBar);
  PutText(f, rows - 1, 60, "L: " + std::to_string(first), kBar);
  for (int r = 1; r < rows - 1; ++r) {
    for (int c = 0; c < 80; ++c) f.at(r, c) = Cell{U' ', text};
    PutText(f, r, 0, "Line " + std::to_string(first + r) + " of the text", text);
    f.at(r, 40) = Cell{U'\u2192', text};  // a glyph beyond ASCII
  }
  return f;
}

struct CapsCase {
  const char* name;
  bool bce, csr, ansi;
};

Caps MakeCaps(const CapsCase& k) {
  Caps c = AnsiCaps(k.bce, k.csr);
  if (!k.ansi) {
    // The same terminal described without joined parameters.
    c.ansi_sgr = false;
    c.setaf.resize(256);
    c.setab.resize(256);
    for (int i = 0; i < 256; ++i) {
      c.setaf[static_cast<size_t>(i)] = "\033[38;5;" + std::to_string(i) + "m";
      c.setab[static_cast<size_t>(i)] = "\033[48;5;" + std::to_string(i) + "m";
    }
  }
  return c;
}

const CapsCase kCapsCases[] = {
    {"bce+csr", true, true, true},
    {"no-bce", false, true, true},
    {"no-csr", true, false, true},
    {"plain-sgr", false, true, false},
    {"bare", false, false, false},
};

// Presents each frame in turn, replaying the bytes through the model.
struct Replay {
  Caps caps;
  Model model;
  Shown shown;
  std::string last;
  Replay(const CapsCase& k, int rows) : caps(MakeCaps(k)), model(rows, 80, k.bce) {}
  void Show(const Frame& f) {
    last.clear();
    PresentFrame(shown, f, caps, last);
    model.Feed(last);
  }
};

std::vector<Frame> Sequence(int rows) {
  std::vector<Frame> s;
  s.push_back(Screen(rows, 1));
  s.push_back(Screen(rows, 2));                // one line down
  s.push_back(Screen(rows, 3));
  s.push_back(Screen(rows, 2));                // one line up
  s.push_back(Screen(rows, 2 + rows - 2));     // a page down
  Frame f = Screen(rows, 2 + rows - 2);
  PutText(f, 5, 10, "needle", kMark);          // a marked hit
  f.cursor_visible = true;
  f.cursor_row = 5;
  f.cursor_col = 16;
  s.push_back(f);
  Frame prompt = f;
  for (int c = 0; c < 80; ++c) prompt.at(rows - 1, c) = Cell{U' ', kRev};
  PutText(prompt, rows - 1, 1, "Text to find:", kRev);
  prompt.cursor_row = rows - 1;
  prompt.cursor_col = 15;
  s.push_back(prompt);
  Frame clean = BlankFrame(rows, 80);           // all default blanks
  PutText(clean, rows / 2, 30, "Goodbye", Look{});
  s.push_back(clean);
  s.push_back(Screen(rows, 100, Look{7, -1, 0}));  // a pane on the default background
  s.push_back(Screen(rows, 101, Look{7, -1, 0}));
  Frame corner = Screen(rows, 101, Look{7, -1, 0});
  corner.at(rows - 1, 79) = Cell{U'X', kBar};   // the bottom right cell
  s.push_back(corner);
  return s;
}

TEST(Presenter, ReplayedBytesGiveEveryFrameOnEveryKindOfTerminal) {
  for (const CapsCase& k : kCapsCases) {
    for (int rows : {25, 50}) {
      Replay run(k, rows);
      const std::vector<Frame> frames = Sequence(rows);
      for (size_t i = 0; i < frames.size(); ++i) {
        run.Show(frames[i]);
        EXPECT_EQ(run.model.Diff(frames[i]), "") << k.name << " rows " << rows << " frame " << i;
      }
      // The same frame again: nothing to send.
      run.Show(frames.back());
      EXPECT_EQ(run.last, "") << k.name;
    }
  }
}

TEST(Presenter, OneLineDownIsAScrollOfThePaneAndOneNewRow) {
  for (const CapsCase& k : kCapsCases) {
    Replay run(k, 25);
    run.Show(Screen(25, 1));
    run.model.scrolls = 0;
    run.Show(Screen(25, 2));
    EXPECT_EQ(run.model.Diff(Screen(25, 2)), "") << k.name;
    if (k.csr) {
      EXPECT_EQ(run.model.scrolls, 1) << k.name;
      EXPECT_NE(run.last.find("\033[2;24r"), std::string::npos) << k.name;
      // The new row with EL where blanks may be erased, written out otherwise;
      // no more than the row, the region and the bar's number.
      EXPECT_LT(run.last.size(), k.bce ? 80u : 160u) << k.name;
      EXPECT_EQ(run.last.find(std::string(10, ' ')) == std::string::npos, k.bce) << k.name;
      // The region stays set: the next line costs no second region.
      run.Show(Screen(25, 3));
      EXPECT_EQ(run.last.find('r'), std::string::npos) << k.name;
      EXPECT_EQ(run.model.scrolls, 2) << k.name;
    } else {
      EXPECT_EQ(run.model.scrolls, 0) << k.name;
    }
    run.Show(Screen(25, 2));  // and back up: a reverse index
    EXPECT_EQ(run.model.Diff(Screen(25, 2)), "") << k.name;
    if (k.csr) {
      EXPECT_NE(run.last.find("\033M"), std::string::npos) << k.name;
    }
  }
}

TEST(Presenter, FirstFrameClearsOnceAndSendsEachCellOnce) {
  Replay run(kCapsCases[1], 25);  // no back-colour erase
  run.Show(Screen(25, 1));
  size_t clears = 0;
  for (size_t at = run.last.find("\033[2J"); at != std::string::npos;
       at = run.last.find("\033[2J", at + 1)) {
    ++clears;
  }
  EXPECT_EQ(clears, 1u);
  // 25 rows of coloured cells: at least 2000 glyph bytes, little more.
  EXPECT_GE(run.last.size(), 2000u);
  EXPECT_LT(run.last.size(), 2300u);
}

TEST(Presenter, SmallChangesCostFewBytes) {
  Replay run(kCapsCases[0], 25);
  Frame f = Screen(25, 1);
  run.Show(f);
  f.at(10, 20) = Cell{U'Z', kText};
  run.Show(f);
  EXPECT_EQ(run.last, "\033[11;21H\033[37;41mZ");
  f.at(10, 22) = Cell{U'Y', kText};  // two columns on: rewriting one cell beats a move
  run.Show(f);
  EXPECT_EQ(run.last, " Y");
  f.at(10, 23) = Cell{U'W', kText};
  f.at(10, 26) = Cell{U'V', kText};
  run.Show(f);
  EXPECT_EQ(run.model.Diff(f), "");
  EXPECT_LE(run.last.size(), 14u);
  // A look change: only the parameters that changed.
  f.at(10, 30) = Cell{U'x', Look{7, 4, 0}};
  run.Show(f);
  EXPECT_NE(run.last.find("\033[44mx"), std::string::npos) << run.last;
}

// The status row, left in its look by the last frame, is drawn first: one
// change of look a frame, not two (without back-colour erase).
TEST(Presenter, OneLookChangeForAPaneRowAndTheStatusRow) {
  for (const CapsCase& k : kCapsCases) {
    Replay run(k, 25);
    run.Show(Screen(25, 1));
    for (int first = 2; first < 6; ++first) {
      const Frame f = Screen(25, first);
      run.Show(f);
      EXPECT_EQ(run.model.Diff(f), "") << k.name;
      size_t looks = 0;
      for (size_t at = run.last.find("\033["); at != std::string::npos;
           at = run.last.find("\033[", at + 1)) {
        const size_t end = run.last.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && run.last[end] == 'm') ++looks;
      }
      // Joined parameters: one sequence a change, two (foreground and
      // background) otherwise. With back-colour erase a change before the
      // scroll may spare writing the new row's blanks: one more at most.
      const size_t per_change = k.ansi ? 1 : 2;
      EXPECT_LE(looks, per_change * (k.bce && k.csr ? 2 : 1)) << k.name << " line " << first;
    }
  }
}

TEST(Presenter, LookChangesAreIncrementalOrAReset) {
  const Caps ansi = AnsiCaps(true, true);
  struct Step {
    Look from, to;
    const char* bytes;
  } steps[] = {
      {Look{7, 1, 0}, Look{7, 4, 0}, "\033[44m"},
      {Look{7, 1, 0}, Look{15, 1, Look::kBold}, "\033[1;97m"},
      {Look{7, 1, Look::kBold}, Look{7, 1, 0}, "\033[22m"},
      {Look{7, 1, Look::kReverse | Look::kBold}, Look{}, "\033[m"},
      {Look{}, Look{19, 248, 0}, "\033[38;5;19;48;5;248m"},
      {Look{7, 1, 0}, Look{-1, 1, 0}, "\033[39m"},
  };
  for (const Step& s : steps) {
    std::string out;
    ChangeLook(ansi, true, s.from, s.to, out);
    EXPECT_EQ(out, s.bytes);
  }
  std::string out;
  ChangeLook(ansi, false, Look{}, Look{7, 1, 0}, out);
  EXPECT_EQ(out, "\033(B\033[m\033[37;41m");
}

TEST(Presenter, ABlankTailIsErasedOnlyWhereTheTerminalFillsItRight) {
  for (const CapsCase& k : kCapsCases) {
    Replay run(k, 25);
    Frame f = Screen(25, 1, Look{7, -1, 0});
    run.Show(f);
    Frame g = f;
    PutText(g, 5, 0, "Short", Look{7, -1, 0});
    for (int c = 5; c < 80; ++c) g.at(5, c) = Cell{U' ', Look{7, -1, 0}};
    run.Show(g);
    EXPECT_EQ(run.model.Diff(g), "") << k.name;
    // The default background: EL everywhere.
    EXPECT_NE(run.last.find("\033[K"), std::string::npos) << k.name;
    Frame h = Screen(25, 1);  // a coloured pane
    run.Show(h);
    Frame i = h;
    PutText(i, 5, 0, "Short", kText);
    for (int c = 5; c < 80; ++c) i.at(5, c) = Cell{U' ', kText};
    run.Show(i);
    EXPECT_EQ(run.model.Diff(i), "") << k.name;
    EXPECT_EQ(run.last.find("\033[K") != std::string::npos, k.bce) << k.name << ": " << run.last;
  }
}

// A cell the screen holds already just before a blank tail is written
// again rather than stepped over, when that is shorter: the row's text
// goes out whole ("ABCx" then the erase, not "ABC", a move and the erase).
TEST(Presenter, AHeldCellBeforeTheTailIsWrittenAgainWhenShorter) {
  for (const CapsCase& k : kCapsCases) {
    Replay run(k, 25);
    Frame f = Screen(25, 1, Look{7, -1, 0});
    PutText(f, 5, 0, "abcxyyyy", Look{7, -1, 0});
    run.Show(f);
    Frame g = f;
    PutText(g, 5, 0, "ABC", Look{7, -1, 0});
    for (int c = 4; c < 80; ++c) g.at(5, c) = Cell{U' ', Look{7, -1, 0}};
    run.Show(g);
    EXPECT_EQ(run.model.Diff(g), "") << k.name;
    EXPECT_NE(run.last.find("ABCx"), std::string::npos) << k.name << ": " << run.last;
  }
}

// Words on a cleared row: the blanks between two of them, already on the
// screen, are written again while that is shorter than any move ("\033[C",
// three bytes); past that, the row moves over them, and blanks after the last
// word are left as they are.
TEST(Presenter, BlanksBetweenWordsAreWrittenWhileShorterThanAMove) {
  const struct {
    const char* text;
    const char* sent;
  } cases[] = {
      {"ab cd", "ab cd"},
      {"ab  cd ef", "ab  cd ef"},
      {"ab   cd", "ab   cd"},         // a move of three would take "\033[3C"
      {"ab      cd", "ab\033[6Ccd"},
      {"ab  \u2192 cd", "ab  \u2192 cd"},
      {"ab cd     ", "ab cd"},
  };
  for (const CapsCase& k : kCapsCases) {
    for (const auto& c : cases) {
      Replay run(k, 25);
      Frame f = BlankFrame(25, 80);
      run.Show(f);
      size_t col = 0;
      for (size_t i = 0; c.text[i] != '\0';) {
        char32_t ch = static_cast<unsigned char>(c.text[i]);
        size_t n = 1;
        if (ch >= 0x80) {  // the one glyph beyond ASCII in the table
          ch = U'\u2192';
          n = 3;
        }
        f.at(3, static_cast<int>(col++)) = Cell{ch, Look{}};
        i += n;
      }
      run.Show(f);
      EXPECT_EQ(run.model.Diff(f), "") << k.name << ": " << c.text;
      // After the way down to the row (three line feeds, the shortest).
      EXPECT_EQ(run.last, std::string("\n\n\n") + c.sent) << k.name << ": " << c.text;
    }
  }
}

}  // namespace
}  // namespace quire::platform::terminal
