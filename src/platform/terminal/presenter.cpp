// Turns the frame the terminal shows into the next one with as few bytes as
// the terminal's capabilities allow.
#include "platform/terminal/presenter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "platform/terminal/byte_compare.h"

namespace quire::platform::terminal {
namespace {

void AppendNumber(std::string& out, int n) {
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// The background a blank shows: the foreground under reverse. The second
// value tells a default foreground from a default background.
std::pair<int, bool> VisibleBackground(const Look& l) {
  if (l.flags & Look::kReverse) return {l.fg, true};
  return {l.bg, false};
}

// A blank shows its background only: no line through or under it.
bool IsBlank(const Cell& c) {
  return c.ch == U' ' && c.kind == 0 && !(c.look.flags & (Look::kUnderline | Look::kStrike));
}

// The UTF-8 bytes of a code point, stored at out (room for 4); AppendUtf8's
// encoding.
inline size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  std::string bytes;
  AppendUtf8(bytes, c);
  std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

// Equal in every byte (cells have no padding bytes).
inline bool Identical(const Cell& a, const Cell& b) {
  return std::memcmp(&a, &b, sizeof(Cell)) == 0;
}

// SameOnScreen, inline for the presenter's scans: most cells compared are
// equal, and the byte comparison decides them at once.
inline bool LooksSame(const Cell& a, const Cell& b) {
  if (Identical(a, b)) return true;
  return IsBlank(a) && IsBlank(b) && VisibleBackground(a.look) == VisibleBackground(b.look);
}

// Blanks that EL can produce: no underline, no reverse.
bool ErasableBlank(const Cell& c) {
  return IsBlank(c) && !(c.look.flags & Look::kReverse);
}

// A cell written together with the cells before it where that is shorter
// than a cursor move: one column, certainly.
bool PlainCell(const Cell& c) { return c.kind == 0 && !(c.ch & Cell::kClusterCh); }

void AnsiColour(std::string& out, int c, bool background) {
  if (c >= Look::kRgb) {
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, (c >> 16) & 0xFF);
    out.push_back(';');
    AppendNumber(out, (c >> 8) & 0xFF);
    out.push_back(';');
    AppendNumber(out, c & 0xFF);
  } else if (c < 0) {
    out += background ? "49" : "39";
  } else if (c < 8) {
    out.push_back(background ? '4' : '3');
    out.push_back(static_cast<char>('0' + c));
  } else if (c < 16) {
    out += background ? "10" : "9";
    out.push_back(static_cast<char>('0' + c - 8));
  } else {
    out += background ? "48;5;" : "38;5;";
    AppendNumber(out, c);
  }
}

struct FlagCode {
  uint8_t flag;
  const char* on;
  const char* off;
};
constexpr FlagCode kFlagCodes[] = {{Look::kBold, "1", "22"},
                                   {Look::kUnderline, "4", "24"},
                                   {Look::kBlink, "5", "25"},
                                   {Look::kReverse, "7", "27"},
                                   {Look::kItalic, "3", "23"},
                                   {Look::kStrike, "9", "29"}};

// One CSI ... m from the parameters; empty parameters are a reset.
void AnsiSgr(std::string& out, const std::string& params) {
  out += "\033[";
  out += params;
  out.push_back('m');
}

void AddParam(std::string& params, const char* p) {
  if (!params.empty()) params.push_back(';');
  params += p;
}

const std::string& ColourString(const std::vector<std::string>& table, int c) {
  static const std::string kNone;
  if (c < 0 || static_cast<size_t>(c) >= table.size()) return kNone;
  return table[static_cast<size_t>(c)];
}

// The state of the terminal while a frame is written.
struct Writer {
  Shown& shown;
  const Caps& caps;
  std::string& out;
  const Frame& next;

  bool CursorKnown() const { return shown.cursor_row >= 0 && shown.cursor_col >= 0; }

  void SetLook(const Look& to) {
    if (shown.look_known && shown.look == to) return;
    ChangeLook(caps, shown.look_known, shown.look, to, out);
    shown.look = to;
    shown.look_known = true;
  }

  // Line feeds from row `from` down to row `to` stay inside the screen and
  // never scroll: they do not pass the bottom of the scroll region.
  bool LineFeedsSafe(int from, int to) const {
    if (shown.region_top < 0) return false;
    return !(shown.region_bottom >= from && shown.region_bottom < to);
  }

  // The cheapest bytes that move the cursor to (row, col).
  void MoveBytes(int row, int col, std::string& best) const {
    best.clear();
    const bool known = CursorKnown();
    if (known && shown.cursor_row == row && shown.cursor_col == col) return;
    bool have = false;
    std::string cand;
    auto offer = [&](std::string& s) {
      if (!have || s.size() < best.size()) {
        best = s;
        have = true;
      }
    };
    if (caps.has_cup) {
      cand.clear();
      caps.cup(cand, row, col);
      offer(cand);
    }
    // The row is known but not the column (after a cell of uncertain
    // width): an absolute column on this row.
    if (caps.hpa && shown.cursor_row == row && shown.cursor_col < 0) {
      cand.clear();
      caps.hpa(cand, col);
      offer(cand);
    }
    if (known && row == shown.cursor_row && col > shown.cursor_col) {
      const int n = col - shown.cursor_col;
      cand.clear();
      if (n == 1 && !caps.cuf1.empty()) cand = caps.cuf1;
      else if (caps.has_cuf) caps.cuf(cand, n);
      if (!cand.empty()) offer(cand);
    }
    if (known && row >= shown.cursor_row && row - shown.cursor_row <= 4 &&
        (row == shown.cursor_row || LineFeedsSafe(shown.cursor_row, row))) {
      const int down = row - shown.cursor_row;
      if (col == shown.cursor_col && down > 0) {
        cand.assign(static_cast<size_t>(down), '\n');
        offer(cand);
      }
      if (!caps.cr.empty()) {
        cand = caps.cr;
        cand.append(static_cast<size_t>(down), '\n');
        if (col == 1 && !caps.cuf1.empty()) cand += caps.cuf1;
        else if (col > 0 && caps.has_cuf) caps.cuf(cand, col);
        if (col == 0 || col == 1 || caps.has_cuf) offer(cand);
      }
    }
  }

  // The fewest bytes any move right along the row the cursor is on takes
  // (MoveBytes's choices with the smallest numbers), worked out once.
  size_t shortest_right = 0;
  size_t ShortestMoveRight() {
    if (shortest_right != 0) return shortest_right;
    std::string s;
    size_t best = SIZE_MAX;
    auto offer = [&] {
      if (!s.empty()) best = std::min(best, s.size());
      s.clear();
    };
    if (caps.has_cup && caps.cup) caps.cup(s, 0, 0);
    offer();
    size_t forward = SIZE_MAX;
    if (!caps.cuf1.empty()) forward = caps.cuf1.size();
    if (caps.has_cuf && caps.cuf) {
      caps.cuf(s, 1);
      if (!s.empty()) forward = std::min(forward, s.size());
      s.clear();
    }
    best = std::min(best, forward);
    if (!caps.cr.empty() && forward != SIZE_MAX) best = std::min(best, caps.cr.size() + forward);
    shortest_right = best == SIZE_MAX ? 1 : best;
    return shortest_right;
  }

  // The hyperlink the bytes written are inside, 0 for none. Every frame
  // ends outside one, and a link is ended before the cursor moves, a row
  // is erased or the screen scrolls, so that nothing else joins it.
  uint16_t open_link = 0;

  // A number the frame has no address for is no link.
  uint16_t LinkOf(uint16_t link) const {
    return next.links == nullptr || link > next.links->size() ? 0 : link;
  }

  void SetLink(uint16_t link) {
    link = LinkOf(link);
    if (!caps.hyperlinks || link == open_link) return;
    out += "\033]8;;";
    if (link != 0) out += (*next.links)[link - 1u];
    out += "\033\\";
    open_link = link;
  }

  void MoveTo(int row, int col) {
    if (shown.cursor_row == row && shown.cursor_col == col && row >= 0 && col >= 0) return;
    if (open_link != 0 && (row != shown.cursor_row || col != shown.cursor_col)) SetLink(0);
    std::string bytes;
    MoveBytes(row, col, bytes);
    out += bytes;
    shown.cursor_row = row;
    shown.cursor_col = col;
  }

  // True when the cell at col is the first of a wide character whose second
  // cell follows it in the wanted frame.
  bool WideAt(int row, int col) const {
    return (next.at(row, col).kind & Cell::kWide) && col + 1 < next.cols &&
           (next.at(row, col + 1).kind & Cell::kContinuation);
  }

  // Writes the wanted cell at (row, col); a wide character covers the next
  // cell too. Returns the columns written.
  int PutCell(int row, int col, const Cell& c) {
    Frame& f = shown.frame;
    const bool wide = WideAt(row, col) && &c == &next.at(row, col);
    const int width = wide ? 2 : 1;
    const bool last_cell = row == f.rows - 1 && col + width - 1 == f.cols - 1;
    if (last_cell && caps.am && !caps.xenl) return width;  // it would scroll the screen
    MoveTo(row, col);
    SetLook(c.look);
    SetLink(c.link);
    // A second half without its first, or a wide character without its
    // second half, shows a blank.
    const bool blank = (c.kind & Cell::kContinuation) || ((c.kind & Cell::kWide) && !wide);
    if (blank) {
      out.push_back(' ');
    } else if (c.ch < 0x80) {
      out.push_back(static_cast<char>(c.ch));
    } else {
      AppendCellText(next, c, out);
    }
    f.at(row, col) = c;
    if (wide) f.at(row, col + 1) = next.at(row, col + 1);
    const bool uncertain = !blank && (c.kind & (Cell::kUncertain | Cell::kWide));
    if (col + width >= f.cols || (uncertain && col + width + 8 >= f.cols)) {
      // Waiting to wrap, or perhaps wrapped by a terminal that counts the
      // character wider.
      shown.cursor_row = shown.cursor_col = -1;
    } else if (uncertain) {
      shown.cursor_col = -1;  // the row stays; the column is the terminal's
    } else {
      shown.cursor_col = col + width;
    }
    return width;
  }

  // The look a line erase fills with now.
  Look FillLook() const {
    Look fill;
    if (caps.bce && shown.look_known) fill.bg = shown.look.bg;
    return fill;
  }

  void DrawRow(int row) {
    if (RowShownAsWanted(row)) return;
    DrawChanges(row);
  }

  // A cell that looks as wanted takes the wanted form, so that rows compare
  // exactly from then on (a scroll is found by exact comparison). True when
  // it looked as wanted.
  bool Settle(Cell& have, const Cell& want) {
    if (Identical(have, want)) return true;
    if (!LooksSame(have, want)) return false;
    have = want;
    return true;
  }

  // Draws the changed cells of a row. Every cell of the row ends in its
  // wanted form, or in a form that looks otherwise (a cell the terminal
  // could not be given).
  void DrawChanges(int row) {
    Frame& f = shown.frame;
    const int cols = f.cols;
    Cell* have = &f.at(row, 0);
    const Cell* want = &next.at(row, 0);
    // The first and last cells that do not look as wanted; the byte
    // comparison passes over equal cells a word at a time.
    int first = 0;
    for (;;) {
      const size_t rest = sizeof(Cell) * static_cast<size_t>(cols - first);
      const size_t d = FirstDifferentByte(have + first, want + first, rest);
      if (d == rest) return;  // the whole row looks as wanted
      first += static_cast<int>(d / sizeof(Cell));
      if (!Settle(have[first], want[first])) break;
      ++first;
    }
    int last = cols - 1;
    for (;;) {
      // Cell first differs, so a difference is found at or after it.
      const size_t d = LastDifferentByte(have, want, sizeof(Cell) * static_cast<size_t>(last + 1));
      last = static_cast<int>(d / sizeof(Cell));
      if (!Settle(have[last], want[last])) break;
      --last;
    }

    // The blank tail: from tail to the end, blanks of one background.
    int tail = cols;
    if (!caps.el.empty() && ErasableBlank(want[cols - 1])) {
      const int bg = want[cols - 1].look.bg;
      tail = cols - 1;
      // Most of a tail is cells equal to its last one.
      while (tail > 0 && (Identical(want[tail - 1], want[cols - 1]) ||
                          (ErasableBlank(want[tail - 1]) && want[tail - 1].look.bg == bg))) {
        --tail;
      }
      const bool erasable = caps.bce || bg == -1;
      // Worth it when it replaces more blanks than its own bytes.
      if (!erasable || last < tail || cols - std::max(tail, first) < 4) tail = cols;
    }

    const int stop = tail < cols ? std::min(tail, last + 1) : last + 1;
    std::string move, gap;
    int col = first;
    while (col < stop) {
      if (Settle(have[col], want[col])) {
        ++col;
        continue;
      }
      // A run of changed plain cells in the look and link the terminal has
      // now, the cursor on the first: only their text is sent (what PutCell
      // would do for each). The last column is left to PutCell, which knows
      // how the terminal waits there.
      if (shown.cursor_row == row && shown.cursor_col == col && shown.look_known) {
        const int run_end = std::min(stop, cols - 1);
        int k = col;
        char text[256];  // gathered, and appended a piece at a time
        size_t used = 0;
        auto in_run = [&](int at) {
          return PlainCell(want[at]) && want[at].look == shown.look &&
                 (!caps.hyperlinks || LinkOf(want[at].link) == open_link);
        };
        auto put = [&](int at) {
          if (used > sizeof text - 4) {
            out.append(text, used);
            used = 0;
          }
          used += EncodeUtf8(want[at].ch, text + used);
          have[at] = want[at];
        };
        while (k < run_end && in_run(k)) {
          if (!LooksSame(have[k], want[k])) {
            put(k++);
            continue;
          }
          // Cells that look as wanted already, then a changed one (the
          // blank between two words): written again when their text is
          // shorter than any move past them, which is what the moves below
          // would choose; the run goes on after them. A longer stretch, or
          // one with the end of the changes in it, is left to the moves.
          const size_t shortest = ShortestMoveRight();
          size_t bytes = 0;
          int g = k;
          char unused[4];
          while (g < stop && bytes < shortest && in_run(g) && LooksSame(have[g], want[g])) {
            bytes += EncodeUtf8(want[g].ch, unused);
            ++g;
          }
          if (g >= stop || bytes >= shortest || LooksSame(have[g], want[g])) break;
          while (k < g) put(k++);
        }
        out.append(text, used);
        if (k > col) {
          col = k;
          shown.cursor_col = col;
          continue;
        }
      }
      // The second half of a wide character is drawn with its first.
      if (col > 0 && (next.at(row, col).kind & Cell::kContinuation) && WideAt(row, col - 1)) {
        --col;
      }
      // Reach col: a cursor move, or writing the unchanged cells between
      // when that is shorter.
      if (CursorKnown() && shown.cursor_row == row && shown.cursor_col < col) {
        // The unchanged cells between, as bytes, until they reach `limit`
        // bytes (or cannot be written again: a cell that is not plain).
        auto gap_bytes = [&](size_t limit) {
          gap.clear();
          Look look = shown.look;
          bool known = shown.look_known;
          for (int k = shown.cursor_col; k < col && gap.size() <= limit; ++k) {
            const Cell& c = next.at(row, k);
            if (!PlainCell(c)) {
              gap.assign(limit + 1, ' ');  // not worth it: a move
              break;
            }
            ChangeLook(caps, known, look, c.look, gap);
            look = c.look;
            known = true;
            AppendUtf8(gap, c.ch);
          }
        };
        // A gap shorter than any move along the row (a blank between two
        // words) is written again without weighing the moves.
        const size_t shortest = ShortestMoveRight();
        gap_bytes(shortest);
        if (gap.size() >= shortest) {
          MoveBytes(row, col, move);
          gap_bytes(move.size());
        } else {
          move.assign(gap.size() + 1, ' ');
        }
        if (gap.size() < move.size()) {
          for (int k = shown.cursor_col; k < col; ++k) PutCell(row, k, next.at(row, k));
        }
      }
      col += PutCell(row, col, next.at(row, col));
    }
    if (tail < cols) {
      const Look tail_look = next.at(row, cols - 1).look;
      const int from = std::max(tail, first);
      // Cells before the tail that the screen holds already, fewer bytes
      // than any move, in the look and link the terminal has: written again.
      if (CursorKnown() && shown.look_known && shown.cursor_row == row &&
          shown.cursor_col < from &&
          static_cast<size_t>(from - shown.cursor_col) < ShortestMoveRight()) {
        bool plain = true;
        for (int k = shown.cursor_col; k < from && plain; ++k) {
          const Cell& c = next.at(row, k);
          plain = PlainCell(c) && c.ch < 0x80 && c.look == shown.look &&
                  (!caps.hyperlinks || LinkOf(c.link) == open_link);
        }
        if (plain)
          for (int k = shown.cursor_col; k < from; ++k) PutCell(row, k, next.at(row, k));
      }
      MoveTo(row, from);
      if (caps.bce) {
        if (!shown.look_known || shown.look.bg != tail_look.bg ||
            (shown.look.flags & Look::kReverse)) {
          SetLook(tail_look);
        }
      }
      SetLink(0);
      out += caps.el;
      // The erased cells take the wanted form where they look as wanted.
      // Every cell of the tail is an erasable blank of the last one's
      // background, so one comparison decides them all; the cells after
      // `last` were settled in their wanted form already.
      const Cell fill{U' ', FillLook()};
      if (LooksSame(fill, want[cols - 1])) {
        for (int k = from; k <= last; ++k) have[k] = want[k];
      } else {
        for (int k = from; k < cols; ++k) have[k] = fill;
      }
    }
  }

  // The changed rows top to bottom, except that a row whose first change is
  // in the look the terminal has now goes first: a status row left in its
  // own look by the last frame is drawn before the pane rather than after
  // it, which saves one change of look each way.
  void DrawRows() {
    const int rows = next.rows;
    int first = -1;
    if (shown.look_known) {
      for (int row = 0; row < rows && first < 0; ++row) {
        if (RowShownAsWanted(row)) continue;
        int col = 0;
        while (col < next.cols && LooksSame(shown.frame.at(row, col), next.at(row, col))) ++col;
        if (col < next.cols && next.at(row, col).look == shown.look) first = row;
        else if (col < next.cols) break;  // the top row needs another look: keep the order
      }
      if (first < 0) {
        // The top changed row needs another look: is there a row that
        // does not, below it?
        for (int row = rows - 1; row >= 0; --row) {
          if (RowShownAsWanted(row)) continue;
          int col = 0;
          while (col < next.cols && LooksSame(shown.frame.at(row, col), next.at(row, col))) {
            ++col;
          }
          if (col < next.cols && next.at(row, col).look == shown.look) first = row;
          break;  // only the last changed row is worth moving
        }
      }
    }
    if (first >= 0) DrawRow(first);
    for (int row = 0; row < rows; ++row) {
      if (row != first) DrawRow(row);
    }
  }

  // Per row, whether the terminal's row is known to equal the wanted one
  // exactly (1), known not to (2) or not yet compared (0): the row order,
  // the drawing and a scroll would otherwise compare the same rows again.
  std::vector<uint8_t> row_state = {};

  bool RowShownAsWanted(int row) {
    if (row_state.empty()) row_state.assign(static_cast<size_t>(next.rows), 0);
    uint8_t& state = row_state[static_cast<size_t>(row)];
    if (state == 0) state = RowIdentical(shown.frame, row, next, row) ? 1 : 2;
    return state == 1;
  }

  static bool RowIdentical(const Frame& a, int ra, const Frame& b, int rb) {
    return std::memcmp(&a.at(ra, 0), &b.at(rb, 0), sizeof(Cell) * static_cast<size_t>(a.cols)) == 0;
  }

  // A band of rows that moved up (or down) by one: scrolled in place, so
  // that only the row that came in is drawn.
  void Scroll() {
    if (!caps.has_csr) return;
    const Frame& f = shown.frame;
    const int rows = f.rows;
    if (rows < 4) return;
    for (int dir : {1, -1}) {
      if (dir == 1 && caps.ind.empty()) continue;
      if (dir == -1 && caps.ri.empty()) continue;
      // Rows r of next equal to rows r + dir shown; the run saving most rows.
      int best_a = -1, best_b = -1, best_gain = 0;
      int a = -1, gain = 0;
      for (int r = 0; r <= rows; ++r) {
        const int from = r + dir;
        // Rows compare exactly here: a scroll moves cells as they are.
        const bool moved =
            r < rows && from >= 0 && from < rows && RowIdentical(next, r, f, from);
        if (moved) {
          if (a < 0) {
            a = r;
            gain = 0;
          }
          if (!RowIdentical(next, r, f, r)) ++gain;
        } else if (a >= 0) {
          if (gain > best_gain) {
            best_gain = gain;
            best_a = a;
            best_b = r - 1;
          }
          a = -1;
        }
      }
      if (best_gain < 3) continue;
      const int top = dir == 1 ? best_a : best_a - 1;
      const int bottom = dir == 1 ? best_b + 1 : best_b;
      if (shown.region_top != top || shown.region_bottom != bottom) {
        caps.csr(out, top, bottom);
        shown.region_top = top;
        shown.region_bottom = bottom;
        shown.cursor_row = shown.cursor_col = -1;  // it moves the cursor home
      }
      const int edge = dir == 1 ? bottom : top;
      // With back-colour erase the new row fills with the current
      // background. Setting the background the new row's blanks want first
      // pays when it spares writing more blanks than the change costs.
      const Cell& incoming = next.at(edge, f.cols - 1);
      if (caps.bce && ErasableBlank(incoming) &&
          (!shown.look_known || shown.look.bg != incoming.look.bg ||
           (shown.look.flags & Look::kReverse))) {
        size_t blanks = 0;
        for (int c = 0; c < f.cols; ++c) {
          const Cell& cell = next.at(edge, c);
          if (ErasableBlank(cell) && cell.look.bg == incoming.look.bg) ++blanks;
        }
        std::string change;
        ChangeLook(caps, shown.look_known, shown.look, incoming.look, change);
        // The tail is erased anyway: only the blanks inside the row count.
        int tail = f.cols;
        while (tail > 0 && ErasableBlank(next.at(edge, tail - 1)) &&
               next.at(edge, tail - 1).look.bg == incoming.look.bg) {
          --tail;
        }
        if (blanks - static_cast<size_t>(f.cols - tail) > change.size()) SetLook(incoming.look);
      }
      MoveTo(edge, 0);  // where the row that comes in is drawn from
      out += dir == 1 ? caps.ind : caps.ri;
      Frame& g = shown.frame;
      const auto row_begin = [&](int r) { return g.cells.begin() + r * g.cols; };
      if (dir == 1) {
        std::move(row_begin(top + 1), row_begin(bottom + 1), row_begin(top));
      } else {
        std::move_backward(row_begin(top), row_begin(bottom), row_begin(bottom + 1));
      }
      const Look fill = FillLook();
      std::fill(row_begin(edge), row_begin(edge + 1), Cell{U' ', fill});
      // The rows of the band now hold what they were found equal to.
      row_state.assign(static_cast<size_t>(next.rows), 0);
      for (int r = best_a; r <= best_b; ++r) row_state[static_cast<size_t>(r)] = 1;
      return;  // one scroll a frame
    }
  }
};

}  // namespace

bool SameOnScreen(const Cell& a, const Cell& b) { return LooksSame(a, b); }

void AppendCellText(const Frame& frame, const Cell& cell, std::string& out) {
  if (!(cell.ch & Cell::kClusterCh)) {
    AppendUtf8(out, cell.ch);
    return;
  }
  const uint32_t id = cell.ch & ~Cell::kClusterCh;
  if (frame.clusters != nullptr && id < frame.clusters->size()) {
    out += (*frame.clusters)[id];
  } else {
    out.push_back('?');
  }
}

Frame BlankFrame(int rows, int cols) {
  Frame f;
  f.rows = rows;
  f.cols = cols;
  f.cells.assign(static_cast<size_t>(rows * cols), Cell{});
  return f;
}

void ChangeLook(const Caps& caps, bool from_known, const Look& from, const Look& to,
                std::string& out) {
  if (from_known && from == to) return;
  if (!from_known) {
    out += caps.sgr0;
    ChangeLook(caps, true, Look{}, to, out);
    return;
  }
  if (caps.ansi_sgr) {
    // The shorter of a change from here and a change from a reset.
    std::string step;
    for (const FlagCode& f : kFlagCodes) {
      if ((to.flags & f.flag) && !(from.flags & f.flag)) AddParam(step, f.on);
      if (!(to.flags & f.flag) && (from.flags & f.flag)) {
        // 22 also ends faint; bold is the only intensity we set.
        AddParam(step, f.off);
      }
    }
    if (to.fg != from.fg) {
      if (!step.empty()) step.push_back(';');
      AnsiColour(step, to.fg, false);
    }
    if (to.bg != from.bg) {
      if (!step.empty()) step.push_back(';');
      AnsiColour(step, to.bg, true);
    }
    std::string reset;
    for (const FlagCode& f : kFlagCodes) {
      if (to.flags & f.flag) AddParam(reset, f.on);
    }
    if (to.fg >= 0) {
      if (!reset.empty()) reset.push_back(';');
      AnsiColour(reset, to.fg, false);
    }
    if (to.bg >= 0) {
      if (!reset.empty()) reset.push_back(';');
      AnsiColour(reset, to.bg, true);
    }
    reset.insert(0, reset.empty() ? "" : "0;");
    AnsiSgr(out, reset.size() < step.size() ? reset : step);
    return;
  }
  const bool reset = (from.flags & ~to.flags) != 0 || (to.fg < 0 && from.fg >= 0) ||
                     (to.bg < 0 && from.bg >= 0);
  const Look base = reset ? Look{} : from;
  if (reset) out += caps.sgr0;
  const std::string* flag_strings[] = {&caps.bold, &caps.smul, &caps.blink,
                                       &caps.rev,  &caps.sitm, &caps.smxx};
  for (size_t i = 0; i < std::size(kFlagCodes); ++i) {
    if ((to.flags & kFlagCodes[i].flag) && !(base.flags & kFlagCodes[i].flag)) {
      out += *flag_strings[i];
    }
  }
  if (to.fg >= 0 && to.fg != base.fg) out += ColourString(caps.setaf, to.fg);
  if (to.bg >= 0 && to.bg != base.bg) out += ColourString(caps.setab, to.bg);
}

Caps AnsiCaps(bool bce, bool csr) {
  Caps c;
  c.clear = "\033[H\033[2J";
  c.el = "\033[K";
  c.ind = "\n";
  c.ri = "\033M";
  c.cr = "\r";
  c.cuf1 = "\033[C";
  c.civis = "\033[?25l";
  c.cnorm = "\033[?12l\033[?25h";
  c.sgr0 = "\033(B\033[m";
  c.bold = "\033[1m";
  c.smul = "\033[4m";
  c.rev = "\033[7m";
  c.blink = "\033[5m";
  c.sitm = "\033[3m";
  c.smxx = "\033[9m";
  c.has_cup = c.has_cuf = true;
  c.has_csr = csr;
  c.bce = bce;
  c.ansi_sgr = true;
  c.cup = [](std::string& out, int row, int col) {
    out += "\033[";
    if (row > 0 || col > 0) AppendNumber(out, row + 1);
    if (col > 0) {
      out.push_back(';');
      AppendNumber(out, col + 1);
    }
    out.push_back('H');
  };
  c.cuf = [](std::string& out, int n) {
    out += "\033[";
    AppendNumber(out, n);
    out.push_back('C');
  };
  c.hpa = [](std::string& out, int col) {
    out += "\033[";
    AppendNumber(out, col + 1);
    out.push_back('G');
  };
  c.csr = [](std::string& out, int top, int bottom) {
    out += "\033[";
    AppendNumber(out, top + 1);
    out.push_back(';');
    AppendNumber(out, bottom + 1);
    out.push_back('r');
  };
  return c;
}

void PresentFrame(Shown& shown, const Frame& next, const Caps& caps, std::string& out) {
  Writer w{shown, caps, out, next};
  if (!shown.valid || shown.frame.rows != next.rows || shown.frame.cols != next.cols) {
    w.SetLook(Look{});
    if (caps.has_csr) {
      caps.csr(out, 0, next.rows - 1);
      shown.region_top = 0;
      shown.region_bottom = next.rows - 1;
    } else {
      shown.region_top = shown.region_bottom = -1;
    }
    out += caps.clear;
    if (!caps.has_csr) {
      // Without a region the whole screen scrolls at its bottom.
      shown.region_top = 0;
      shown.region_bottom = next.rows - 1;
    }
    shown.frame = BlankFrame(next.rows, next.cols);
    shown.cursor_row = shown.cursor_col = 0;
    shown.valid = true;
  }
  w.Scroll();
  w.DrawRows();
  w.SetLink(0);
  if (next.cursor_visible) {
    w.MoveTo(next.cursor_row, next.cursor_col);
    if (shown.cursor_visible != 1) out += caps.cnorm;
    shown.cursor_visible = 1;
  } else {
    if (shown.cursor_visible != 0) out += caps.civis;
    shown.cursor_visible = 0;
  }
  shown.frame.cursor_row = next.cursor_row;
  shown.frame.cursor_col = next.cursor_col;
  shown.frame.cursor_visible = next.cursor_visible;
}

}  // namespace quire::platform::terminal
