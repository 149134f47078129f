// The presenter with document cells: UTF-8 clusters, wide characters, the
// absolute cursor placement after a cell whose width a terminal may count
// otherwise, italic, strikethrough and every colour kind. The bytes are
// replayed through a model of a UTF-8 terminal that counts widths itself,
// once as the screen does and once as a terminal with another idea of
// emoji sequences (every part of a joined sequence two columns wide).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/terminal/presenter.h"

namespace quire::platform::terminal {
namespace {

struct ModelCell {
  std::string text = " ";
  Look look;
  bool continuation = false;
};

// A UTF-8 terminal: CUP, HPA, CUF, EL, ED 2, DECSTBM, IND, RI, CR, SGR with
// italic, strikethrough, 256 and direct colours; characters of width 0
// (combining marks, ZWJ and what it joins, variation selectors) go into the
// cell before, wide ones take two cells, and a character written over half
// of a wide one blanks its other half.
struct Model {
  int rows, cols;
  bool naive;  // joined emoji parts count two columns each
  std::vector<ModelCell> cells;
  int row = 0, col = 0;
  bool pending_wrap = false;
  int top = 0, bottom;
  Look look;
  bool joining = false;  // after a ZWJ
  bool last_regional = false;  // after the first of a flag's two letters

  Model(int r, int c, bool n) : rows(r), cols(c), naive(n), bottom(r - 1) {
    cells.assign(static_cast<size_t>(r * c), ModelCell{});
  }
  ModelCell& at(int r, int c) { return cells[static_cast<size_t>(r * cols + c)]; }

  int Width(char32_t ch) {
    const bool join = (ch >= 0x300 && ch <= 0x36F) || ch == 0x200D || (ch >= 0xFE00 && ch <= 0xFE0F);
    if (join) return 0;
    if (joining && !naive) return 0;
    const bool regional = ch >= 0x1F1E6 && ch <= 0x1F1FF;
    if (regional) {
      // A pair of regional indicators is one flag: the second joins.
      const bool second = last_regional && !naive;
      last_regional = !second;
      return second ? 0 : naive ? 1 : 2;
    }
    last_regional = false;
    if ((ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) ||
        (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) ||
        (ch >= 0xFF00 && ch <= 0xFF60) || (ch >= 0x1F300 && ch <= 0x1FAFF)) {
      return 2;
    }
    return 1;
  }

  void LineFeed() {
    if (row == bottom) {
      for (int r = top; r < bottom; ++r)
        for (int c = 0; c < cols; ++c) at(r, c) = at(r + 1, c);
      for (int c = 0; c < cols; ++c) at(bottom, c) = ModelCell{};
    } else if (row < rows - 1) {
      ++row;
    }
  }

  // A cell about to be written: the wide character it is half of goes.
  void Break(int r, int c) {
    if (at(r, c).continuation && c > 0) at(r, c - 1) = ModelCell{" ", at(r, c - 1).look};
    if (c + 1 < cols && at(r, c + 1).continuation) at(r, c + 1) = ModelCell{" ", at(r, c).look};
  }

  void Sgr(const std::vector<int>& p) {
    if (p.empty()) look = Look{};
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0) look = Look{};
      else if (v == 1) look.flags |= Look::kBold;
      else if (v == 3) look.flags |= Look::kItalic;
      else if (v == 4) look.flags |= Look::kUnderline;
      else if (v == 7) look.flags |= Look::kReverse;
      else if (v == 9) look.flags |= Look::kStrike;
      else if (v == 22) look.flags &= ~Look::kBold;
      else if (v == 23) look.flags &= ~Look::kItalic;
      else if (v == 24) look.flags &= ~Look::kUnderline;
      else if (v == 27) look.flags &= ~Look::kReverse;
      else if (v == 29) look.flags &= ~Look::kStrike;
      else if (v >= 30 && v <= 37) look.fg = v - 30;
      else if (v >= 40 && v <= 47) look.bg = v - 40;
      else if (v >= 90 && v <= 97) look.fg = v - 90 + 8;
      else if (v >= 100 && v <= 107) look.bg = v - 100 + 8;
      else if (v == 39) look.fg = -1;
      else if (v == 49) look.bg = -1;
      else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
        (v == 38 ? look.fg : look.bg) = p[i + 2];
        i += 2;
      } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        (v == 38 ? look.fg : look.bg) = Look::kRgb | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
        i += 4;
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
          if (row > 0) --row;
          i += 2;
          continue;
        }
        if (k == '(') {
          i += 3;
          continue;
        }
        ASSERT_EQ(k, '[');
        size_t j = i + 2;
        const bool priv = j < bytes.size() && bytes[j] == '?';
        if (priv) ++j;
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
        joining = false;
        if (priv) continue;
        auto arg = [&](size_t n, int d) { return n < p.size() && p[n] > 0 ? p[n] : d; };
        pending_wrap = false;
        switch (f) {
          case 'H':
            row = std::min(arg(0, 1), rows) - 1;
            col = std::min(arg(1, 1), cols) - 1;
            break;
          case 'G': col = std::min(arg(0, 1), cols) - 1; break;
          case 'C': col = std::min(cols - 1, col + arg(0, 1)); break;
          case 'K':
            if (col > 0) Break(row, col);
            for (int c = col; c < cols; ++c) at(row, c) = ModelCell{};
            break;
          case 'J':
            for (auto& c : cells) c = ModelCell{};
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
      if (b == '\r' || b == '\n') {
        if (b == '\r') col = 0;
        else LineFeed();
        pending_wrap = false;
        joining = false;
        ++i;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b);
      size_t next = i;
      char32_t ch = 0;
      ASSERT_TRUE(NextCodePoint(bytes, &next, &ch)) << "bad UTF-8 at " << i;
      const std::string text = bytes.substr(i, next - i);
      i = next;
      const int w = Width(ch);
      joining = ch == 0x200D;
      if (w == 0) {
        // Joins the character before the cursor.
        int c = pending_wrap ? col : col - 1;
        if (c >= 0 && at(row, c).continuation) --c;
        if (c >= 0) at(row, c).text += text;
        continue;
      }
      if (pending_wrap || (w == 2 && col == cols - 1)) {
        col = 0;
        LineFeed();
        pending_wrap = false;
      }
      Break(row, col);
      if (w == 2) Break(row, col + 1);
      at(row, col) = ModelCell{text, look, false};
      if (w == 2) at(row, col + 1) = ModelCell{"", look, true};
      col += w;
      if (col >= cols) {
        col = cols - 1;
        pending_wrap = true;
      }
    }
  }

  // What the eye sees differing from a frame, for the failure message.
  std::string Diff(const Frame& f) {
    std::string d;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const Cell& want = f.at(r, c);
        const ModelCell& got = at(r, c);
        std::string text;
        const bool cont = (want.kind & Cell::kContinuation) && c > 0 && (f.at(r, c - 1).kind & Cell::kWide);
        const bool half = (want.kind & Cell::kContinuation && !cont) ||
                          (want.kind & Cell::kWide && !(c + 1 < cols && f.at(r, c + 1).kind & Cell::kContinuation));
        // A terminal that counts a cluster otherwise shows it otherwise:
        // what matters is that every other cell is right.
        if (naive && (want.ch & Cell::kClusterCh)) continue;
        if (naive && cont && (f.at(r, c - 1).ch & Cell::kClusterCh)) continue;
        if (cont) {
          if (!got.continuation) d += "(" + std::to_string(r) + "," + std::to_string(c) + " not covered) ";
          continue;
        }
        if (half) text = " ";
        else AppendCellText(f, want, text);
        const bool blank = text == " " && !(want.look.flags & (Look::kUnderline | Look::kStrike));
        const bool same = blank ? got.text == " " && got.look.bg == want.look.bg &&
                                      !(got.look.flags & Look::kReverse)
                                : got.text == text && got.look == want.look;
        if (!same && d.size() < 400) {
          d += "(" + std::to_string(r) + "," + std::to_string(c) + " '" + got.text + "' want '" + text + "') ";
        }
      }
    }
    if (f.cursor_visible && (row != f.cursor_row || col != f.cursor_col)) d += "cursor";
    return d;
  }
};

constexpr Look kText{7, -1, 0};
constexpr Look kItalic{7, -1, Look::kItalic};
constexpr Look kStruck{-1, -1, Look::kStrike | Look::kBold};
constexpr Look kRgb{Look::kRgb | 0x102030, Look::kRgb | 0xF0E0D0, Look::kUnderline};
constexpr Look k256{208, 17, 0};

// The text of one cluster per cell, as a layout gives it: a two-column
// cluster is marked by a '\t' after it (its continuation follows).
struct Clusters {
  std::vector<std::string> pool;
};

// Puts clusters into row `row` from `col`: each entry one cluster; an entry
// ending in '\t' is wide. Clusters of several code points go into the pool.
void Put(Frame& f, Clusters& c, int row, int col, const std::vector<std::string>& items, Look look) {
  for (std::string item : items) {
    const bool wide = !item.empty() && item.back() == '\t';
    if (wide) item.pop_back();
    size_t pos = 0;
    char32_t ch = 0;
    NextCodePoint(item, &pos, &ch);
    Cell cell{ch, look};
    if (pos < item.size()) {
      c.pool.push_back(item);
      cell.ch = Cell::kClusterCh | static_cast<char32_t>(c.pool.size() - 1);
    }
    if (ch >= 0x80 || pos < item.size()) cell.kind |= Cell::kUncertain;
    if (wide) cell.kind |= Cell::kWide;
    if (col < f.cols) f.at(row, col) = cell;
    ++col;
    if (wide && col < f.cols) {
      f.at(row, col) = Cell{U' ', look, Cell::kContinuation};
      ++col;
    }
  }
}

// "ab" -> {"a", "b"}: one cluster per code point.
std::vector<std::string> Each(const std::string& s) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < s.size();) {
    const size_t from = pos;
    char32_t ch = 0;
    NextCodePoint(s, &pos, &ch);
    out.push_back(s.substr(from, pos - from));
  }
  return out;
}

std::vector<Frame> Frames(Clusters& c, int rows, int cols) {
  std::vector<Frame> s;
  Frame a = BlankFrame(rows, cols);
  a.clusters = &c.pool;
  Put(a, c, 0, 0, Each("Привет мир — Ελληνικά"), kText);
  Put(a, c, 1, 0, {"漢\t", "字\t", "テ\t", "ス\t", "ト\t", "!"}, kItalic);
  Put(a, c, 2, 3, {"👨‍👩‍👧\t", "o", "k", " ", "🇩🇪\t", "e\u0301", "x"}, kText);
  Put(a, c, 3, 0, Each("struck"), kStruck);
  Put(a, c, 3, 10, Each("rgb"), kRgb);
  Put(a, c, 3, 20, Each("256"), k256);
  Put(a, c, 4, cols - 2, {"宽\t"}, kText);                // wide in the last two columns
  Put(a, c, 5, cols - 1, {"宽\t"}, kText);                // no room for its second half
  a.at(6, 4) = Cell{U' ', kText, Cell::kContinuation};    // a second half alone
  s.push_back(a);
  Frame b = a;  // the wide characters change places with narrow ones
  Put(b, c, 1, 0, Each("ab"), kText);
  Put(b, c, 1, 3, {"中\t", "x"}, kText);
  Put(b, c, 2, 0, {"Ж", "😀\t"}, kItalic);
  s.push_back(b);
  Frame d = b;  // every row changes; a cluster is followed straight by text
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < cols; ++col) d.at(r, col) = Cell{U' ', kText};
    Put(d, c, r, r % 3, {"👩‍💻\t", "z", "é", "ё", "한\t", "q"}, r % 2 ? kRgb : kItalic);
  }
  s.push_back(d);
  s.push_back(a);
  return s;
}

struct UnicodeCase {
  const char* name;
  bool naive;  // the terminal counts joined emoji otherwise
  bool ansi;   // joined SGR parameters
  bool hpa;
};
void PrintTo(const UnicodeCase& c, std::ostream* os) { *os << c.name; }

class PresenterUnicode : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(PresenterUnicode, EveryFrameArrivesWhateverWidthsTheTerminalCounts) {
  const UnicodeCase& k = GetParam();
  Caps caps = AnsiCaps(true, true);
  if (!k.hpa) caps.hpa = nullptr;
  if (!k.ansi) {
    caps.ansi_sgr = false;
    caps.setaf.resize(256);
    caps.setab.resize(256);
    for (int i = 0; i < 256; ++i) {
      caps.setaf[static_cast<size_t>(i)] = "\033[38;5;" + std::to_string(i) + "m";
      caps.setab[static_cast<size_t>(i)] = "\033[48;5;" + std::to_string(i) + "m";
    }
  }
  Clusters pool;
  const int rows = 8, cols = 40;
  Model model(rows, cols, k.naive);
  Shown shown;
  int n = 0;
  for (Frame f : Frames(pool, rows, cols)) {
    if (!k.ansi) {
      // A terminal without joined parameters gets no direct colours.
      for (Cell& cell : f.cells) {
        if (cell.look.fg >= Look::kRgb) cell.look.fg = 17;
        if (cell.look.bg >= Look::kRgb) cell.look.bg = 231;
      }
    }
    std::string out;
    PresentFrame(shown, f, caps, out);
    model.Feed(out);
    EXPECT_EQ(model.Diff(f), "") << "frame " << n;
    for (unsigned char b : out) {
      EXPECT_FALSE(b < 0x20 && b != 0x1B && b != '\r' && b != '\n') << "control byte " << int(b);
    }
    std::string again;
    PresentFrame(shown, f, caps, again);
    EXPECT_EQ(again, "") << "frame " << n << " again";
    ++n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PresenterUnicode,
    ::testing::Values(UnicodeCase{"same widths", false, true, true},
                      UnicodeCase{"joined emoji counted wider", true, true, true},
                      UnicodeCase{"no HPA, plain SGR", true, false, false}),
    [](const auto& test) {
      std::string n = test.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// After a cluster whose width the terminal may count otherwise the next
// write starts at an absolute column; after ASCII and plain narrow letters
// it does not.
TEST(PresenterUnicode, TheCursorIsPlacedAbsolutelyAfterAnUncertainCluster) {
  const Caps caps = AnsiCaps(true, true);
  struct Row {
    std::vector<std::string> items;
    bool uncertain;
    const char* after;  // the bytes expected right after the first cluster
  } rows[] = {
      {{"👨‍👩‍👧\t", "o", "k"}, true, "\033[6G"},
      {{"漢\t", "o"}, true, "\033[6G"},
      {{"e\u0301", "o"}, true, "\033[5G"},
      {{"a", "o"}, false, "o"},
  };
  for (const Row& r : rows) {
    Clusters pool;
    Frame f = BlankFrame(4, 40);
    f.clusters = &pool.pool;
    Put(f, pool, 1, 3, r.items, kText);
    if (!r.uncertain) f.at(1, 3).kind = 0;
    Shown shown;
    std::string first;
    PresentFrame(shown, f, caps, first);
    std::string text;
    AppendCellText(f, f.at(1, 3), text);
    const size_t at = first.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(first.substr(at + text.size(), std::string(r.after).size()), r.after) << text;
  }
}

TEST(PresenterUnicode, StylesAndColoursOfEveryKind) {
  const Caps ansi = AnsiCaps(true, true);
  struct Step {
    Look from, to;
    const char* bytes;
  } steps[] = {
      {Look{}, Look{-1, -1, Look::kItalic}, "\033[3m"},
      {Look{7, 4, Look::kItalic}, Look{7, 4, 0}, "\033[23m"},
      {Look{}, Look{-1, -1, Look::kStrike}, "\033[9m"},
      {Look{7, -1, Look::kStrike | Look::kBold}, Look{7, -1, Look::kBold}, "\033[29m"},
      {Look{}, Look{Look::kRgb | 0x0A141E, -1, 0}, "\033[38;2;10;20;30m"},
      {Look{}, Look{-1, Look::kRgb | 0xFF8000, 0}, "\033[48;2;255;128;0m"},
      {Look{Look::kRgb | 1, 4, 0}, Look{-1, 4, 0}, "\033[39m"},
      {Look{}, Look{208, 17, Look::kUnderline}, "\033[4;38;5;208;48;5;17m"},
  };
  for (const Step& s : steps) {
    std::string out;
    ChangeLook(ansi, true, s.from, s.to, out);
    EXPECT_EQ(out, s.bytes);
  }
  // Without joined parameters: the terminal's own strings.
  Caps plain = ansi;
  plain.ansi_sgr = false;
  plain.sitm = "<it>";
  plain.smxx = "<st>";
  std::string out;
  ChangeLook(plain, true, Look{}, Look{-1, -1, Look::kItalic | Look::kStrike}, out);
  EXPECT_EQ(out, "<it><st>");
}

}  // namespace
}  // namespace quire::platform::terminal
