// The mapping between a document's lines and the pane's rows: wrapped rows
// measured by the pane's own layout walker, the view's top as a place, and
// the drawing, placing and painting that go through it.
#include "viewer/display_rows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "store/document.h"
#include "viewer/document_cells.h"
#include "viewer/document_line_layout.h"
#include "viewer/line_number_column.h"
#include "viewer/pane.h"

namespace quire::viewer {
namespace {

// Past this many measured lines the record starts again, so that reading a
// document of any length keeps a bounded record.
constexpr size_t kMeasuredLinesKept = 1u << 16;

int Margin(const Viewer& vw) { return vw.MarginString.size(); }

uint64_t PaneRows(const Viewer& vw) {
  return static_cast<uint64_t>(std::max(vw.view.ScreenRows - 2, 1));
}

// Where each row of a line begins, at `columns` positions a row: a cluster
// that would pass the row's end goes to the next row whole when it is a wide
// character, and is split at the edge otherwise (a tab's blanks, a visible
// form's characters).
std::vector<uint64_t> MeasureRows(std::string_view text, std::span<const store::StyleRun> runs,
                                  int margin, int columns, std::vector<LayoutResume>& resume) {
  std::vector<uint64_t> starts{0};
  resume.assign(1, LayoutResume{});
  const uint64_t w = static_cast<uint64_t>(std::max(columns, 1));
  // Printable ASCII is a position a byte: a line of it that fits the row
  // needs no walk.
  if (runs.empty() && static_cast<uint64_t>(std::max(margin, 0)) + text.size() <= w &&
      IsPrintableAscii(text))
    return starts;
  uint64_t row_start = 0;
  uint64_t pos = static_cast<uint64_t>(std::max(margin, 0));
  const uint64_t text_start = pos;
  size_t r = 0;
  ClusterWalker walker(text);
  Cluster c;
  while (walker.Next(c)) {
    while (r < runs.size() && runs[r].end() <= c.begin) ++r;
    if (r < runs.size() && runs[r].begin <= c.begin && (runs[r].flags & store::kHidden)) continue;
    const uint64_t n = static_cast<uint64_t>(ClusterColumns(c, pos - text_start));
    if (n == 0) continue;
    const bool whole = (c.kind == ClusterKind::kText || c.kind == ClusterKind::kLoneMark) && n > 1;
    while (pos + n > row_start + w) {
      row_start = whole && pos > row_start && pos < row_start + w ? pos : row_start + w;
      // The row starts in or at this cluster: its walk may start here.
      if (starts.size() % WrappedRows::kResumeRows == 0) resume.push_back({c.begin, pos});
      starts.push_back(row_start);
    }
    pos += n;
  }
  return starts;
}

bool KeptOnOneRow(std::span<const store::StyleRun> runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const store::StyleRun& r) { return (r.flags & store::kNoWrap) != 0; });
}

const std::vector<uint64_t>& Starts(Viewer& vw, uint64_t n) {
  WrappedRows& w = vw.wrapped;
  if (w.columns != vw.view.text_columns) {
    w.starts.clear();
    w.kept.clear();
    w.resume.clear();
    w.columns = vw.view.text_columns;
  }
  if (auto it = w.starts.find(n); it != w.starts.end()) return it->second;
  if (w.starts.size() >= kMeasuredLinesKept) {
    w.starts.clear();
    w.kept.clear();
    w.resume.clear();
  }
  const store::LineView line = vw.document->Line(n);
  if (KeptOnOneRow(line.runs)) {
    w.kept.insert(n);
    w.resume.erase(n);
    return w.starts[n] = {0};
  }
  // Only a line of several rows keeps where its rows' walks may start; a
  // line with nothing kept is walked from its start.
  std::vector<LayoutResume> resume;
  std::vector<uint64_t>& starts = w.starts[n] =
      MeasureRows(line.text, line.runs, Margin(vw), vw.view.text_columns, resume);
  if (resume.size() > 1) w.resume[n] = std::move(resume);
  else w.resume.erase(n);
  return starts;
}

// Where the walk for row j of line n may start (measured already).
LayoutResume ResumeFor(Viewer& vw, uint64_t n, uint64_t j) {
  const auto it = vw.wrapped.resume.find(n);
  if (it == vw.wrapped.resume.end() || it->second.empty()) return {};
  return it->second[std::min<uint64_t>(j / WrappedRows::kResumeRows, it->second.size() - 1)];
}

bool IsLastRow(Viewer& vw, const RowPlace& p) {
  return p.line >= vw.view.TotalLines && p.row + 1 >= RowCount(vw, p.line);
}

// The widest of the lines kept on one row among those the pane shows.
uint64_t WidestKeptLineOnPane(Viewer& vw) {
  uint64_t widest = 0;
  const uint64_t last = std::min(PaneRowPlace(vw, vw.view.ScreenRows - 2).line, vw.view.TotalLines);
  for (uint64_t n = vw.view.CurrentLine; n <= last; ++n) {
    const store::LineView line = vw.document->Line(n);
    if (KeptOnOneRow(line.runs))
      widest = std::max(widest, DocumentLineWidth(line.text, line.runs, Margin(vw)));
  }
  return widest;
}

}  // namespace

bool WrapsLines(const Viewer& vw) {
  return vw.document != nullptr && !vw.chop_long_lines && vw.view.HorizontalOffset == 0;
}

uint64_t RowCount(Viewer& vw, uint64_t n) {
  if (!WrapsLines(vw) || n < 1 || n > vw.view.TotalLines) return 1;
  return Starts(vw, n).size();
}

uint64_t RowStart(Viewer& vw, uint64_t n, uint64_t j) {
  if (!WrapsLines(vw) || n < 1 || n > vw.view.TotalLines) return 0;
  const std::vector<uint64_t>& starts = Starts(vw, n);
  return starts[std::min<uint64_t>(j, starts.size() - 1)];
}

uint64_t RowOfPosition(Viewer& vw, uint64_t n, uint64_t pos) {
  if (!WrapsLines(vw) || n < 1 || n > vw.view.TotalLines) return 0;
  const std::vector<uint64_t>& starts = Starts(vw, n);
  return static_cast<uint64_t>(std::upper_bound(starts.begin(), starts.end(), pos) -
                               starts.begin()) -
         1;
}

uint64_t PositionOfByte(Viewer& vw, uint64_t n, uint64_t byte) {
  if (vw.document == nullptr || n < 1 || n > vw.view.TotalLines) return 0;
  const store::LineView line = vw.document->Line(n);
  uint64_t pos = static_cast<uint64_t>(std::max(Margin(vw), 0));
  const uint64_t text_start = pos;
  size_t r = 0;
  ClusterWalker walker(line.text);
  Cluster c;
  while (walker.Next(c)) {
    if (c.end > byte) return pos;
    while (r < line.runs.size() && line.runs[r].end() <= c.begin) ++r;
    if (r < line.runs.size() && line.runs[r].begin <= c.begin &&
        (line.runs[r].flags & store::kHidden)) {
      continue;
    }
    pos += static_cast<uint64_t>(ClusterColumns(c, pos - text_start));
  }
  return pos;
}

bool KeptOnOneRow(Viewer& vw, uint64_t n) {
  if (!WrapsLines(vw) || n < 1 || n > vw.view.TotalLines) return false;
  // Measured once with the line's rows.
  return Starts(vw, n).size() == 1 && vw.wrapped.kept.contains(n);
}

bool SidewaysMovesKeptLines(Viewer& vw) {
  return WrapsLines(vw) &&
         WidestKeptLineOnPane(vw) > static_cast<uint64_t>(vw.view.text_columns);
}

uint64_t& SidewaysOffset(Viewer& vw) {
  const uint64_t columns = static_cast<uint64_t>(vw.view.text_columns);
  const uint64_t widest = WrapsLines(vw) ? WidestKeptLineOnPane(vw) : 0;
  if (widest <= columns) return vw.view.HorizontalOffset;
  // Moved further for a wider table, or before a resize: from the end of
  // those on the pane.
  vw.no_wrap_offset = std::min(vw.no_wrap_offset, widest - columns);
  return vw.no_wrap_offset;
}

uint64_t KeptLineOffset(Viewer& vw, uint64_t n) {
  const store::LineView line = vw.document->Line(n);
  const uint64_t width = DocumentLineWidth(line.text, line.runs, Margin(vw));
  const uint64_t columns = static_cast<uint64_t>(vw.view.text_columns);
  return std::min(vw.no_wrap_offset, width > columns ? width - columns : 0);
}

RowPlace TopPlace(const Viewer& vw) { return {vw.view.CurrentLine, vw.view.TopRow}; }

void SetTop(Viewer& vw, RowPlace p) {
  if (p.line < 1) p = {1, 0};
  vw.view.CurrentLine = p.line;
  vw.view.TopLine = p.line - 1;
  vw.view.TopRow = WrapsLines(vw) ? std::min(p.row, RowCount(vw, p.line) - 1) : 0;
}

uint64_t MoveDown(Viewer& vw, RowPlace& p, uint64_t k) {
  uint64_t moved = 0;
  while (moved < k) {
    if (p.row + 1 < RowCount(vw, p.line)) {
      ++p.row;
    } else if (p.line < vw.view.TotalLines) {
      ++p.line;
      p.row = 0;
    } else {
      break;
    }
    ++moved;
  }
  return moved;
}

uint64_t MoveUp(Viewer& vw, RowPlace& p, uint64_t k) {
  uint64_t moved = 0;
  while (moved < k) {
    if (p.row > 0) {
      --p.row;
    } else if (p.line > 1) {
      --p.line;
      p.row = RowCount(vw, p.line) - 1;
    } else {
      break;
    }
    ++moved;
  }
  return moved;
}

RowPlace LastTop(Viewer& vw) {
  const uint64_t total = std::max<uint64_t>(vw.view.TotalLines, 1);
  RowPlace p{total, RowCount(vw, total) - 1};
  const uint64_t rows = PaneRows(vw);
  if (MoveUp(vw, p, rows - 1) < rows - 1) return {1, 0};
  return p;
}

bool PaneShowsEnd(Viewer& vw) {
  RowPlace p = TopPlace(vw);
  MoveDown(vw, p, PaneRows(vw) - 1);
  return IsLastRow(vw, p);
}

RowPlace PaneRowPlace(Viewer& vw, int k) {
  RowPlace p = TopPlace(vw);
  const uint64_t want = static_cast<uint64_t>(std::max(k - 1, 0));
  const uint64_t moved = MoveDown(vw, p, want);
  if (moved < want) p = {vw.view.TotalLines + 1 + (want - moved - 1), 0};
  return p;
}

uint64_t BottomLine(Viewer& vw) {
  RowPlace p = TopPlace(vw);
  MoveDown(vw, p, PaneRows(vw) - 1);
  return std::min(p.line, vw.view.TotalLines);
}

uint64_t SourceLine(const Viewer& vw, uint64_t n) {
  if (vw.source_lines.empty() || n < 1) return n;
  return vw.source_lines[std::min<uint64_t>(n, vw.source_lines.size()) - 1];
}

uint64_t LastSourceLine(const Viewer& vw) { return SourceLine(vw, vw.view.TotalLines); }

uint64_t LastSourceLineGuess(const Viewer& vw) {
  const uint64_t last = LastSourceLine(vw);
  if (vw.document == nullptr || vw.document->LineCountFinal()) return last;
  return std::max(last, vw.document->LineCountGuess());
}

uint64_t LineOfSource(const Viewer& vw, uint64_t s) {
  const uint64_t total = std::max<uint64_t>(vw.view.TotalLines, 1);
  if (vw.source_lines.empty()) return std::clamp<uint64_t>(s, 1, total);
  uint64_t best = 1;
  for (uint64_t n = 1; n <= vw.source_lines.size(); ++n) {
    const uint64_t at = vw.source_lines[n - 1];
    if (at == s) return n;
    if (at < s) best = n;
  }
  return best;
}

void DrawRow(Viewer& vw, RowPlace p, int screen_row) {
  if (vw.document == nullptr) {
    DrawLine(vw, p.line, screen_row);
    return;
  }
  std::vector<console::DocumentCell> cells;
  if (!WrapsLines(vw)) {
    DocumentRowCells(vw, p.line, cells);
  } else if (KeptOnOneRow(vw, p.line)) {
    DocumentRowCellsAt(vw, p.line, KeptLineOffset(vw, p.line), vw.view.text_columns, cells);
  } else {
    const uint64_t start = RowStart(vw, p.line, p.row);
    const uint64_t next = p.row + 1 < RowCount(vw, p.line) ? RowStart(vw, p.line, p.row + 1)
                                                           : start + vw.view.text_columns;
    DocumentRowCellsAt(vw, p.line, start, static_cast<int>(next - start), cells,
                       ResumeFor(vw, p.line, p.row));
  }
  if (vw.view.text_column > 1) {
    std::vector<console::DocumentCell> number;
    AppendNumberCells(vw, p.line, p.row, number);
    console::PutCells(vw.services, 1, screen_row, number);
  }
  console::PutCells(vw.services, vw.view.text_column, screen_row, cells);
}

void ForgetRows(Viewer& vw) {
  // The number column follows the line count, and the text's columns it.
  FitTextColumns(vw);
  vw.wrapped.starts.clear();
  vw.wrapped.kept.clear();
  vw.wrapped.resume.clear();
  vw.wrapped.columns = vw.view.text_columns;
  vw.widest_line_known = false;
}

void PlaceBytes(Viewer& vw, uint64_t n, uint64_t byte, uint64_t end, uint64_t above) {
  ViewState& v = vw.view;
  const bool kept = KeptOnOneRow(vw, n);
  if (vw.document != nullptr && (!WrapsLines(vw) || kept)) {
    // A chopped line whose hit ends beyond the right edge, or lies wholly
    // left of the left one, scrolls sideways: the hit's
    // start half a screen from the left edge, or the edge itself where the
    // hit shows from there. A line kept on one row among wrapped ones
    // scrolls alone, as the sideways keys move it.
    uint64_t& offset = kept ? vw.no_wrap_offset : v.HorizontalOffset;
    const uint64_t columns = static_cast<uint64_t>(v.text_columns);
    const uint64_t first = PositionOfByte(vw, n, byte);
    const uint64_t last = std::max(PositionOfByte(vw, n, end), first + 1);
    if (last <= offset || last > offset + columns) {
      const uint64_t half = columns / 2;
      offset = last <= columns ? 0 : first > half ? first - half : 0;
    }
  }
  RowPlace p{n, RowOfPosition(vw, n, PositionOfByte(vw, n, byte))};
  // The place `above` rows before the hit is the view's TopLine: the pane
  // begins one row after it.
  MoveUp(vw, p, above > 0 ? above - 1 : 0);
  SetTop(vw, p);
}

// Whether bytes [begin, end) of wrapped line n lie wholly above or below
// the pane, told from the places the line's measuring kept (without reading
// the line): so that marking every match of a long line costs nothing for
// the many off the pane. False where that cannot be told.
static bool OffThePane(Viewer& vw, uint64_t n, uint64_t begin, uint64_t end) {
  if (!WrapsLines(vw) || KeptOnOneRow(vw, n)) return false;
  const uint64_t rows = RowCount(vw, n);
  const auto it = vw.wrapped.resume.find(n);
  if (it == vw.wrapped.resume.end()) return false;
  const std::vector<LayoutResume>& resume = it->second;
  const RowPlace top = TopPlace(vw);
  const RowPlace bottom = PaneRowPlace(vw, static_cast<int>(PaneRows(vw)));
  if (top.line > n || bottom.line < n) return true;
  const uint64_t first = top.line == n ? top.row : 0;
  const uint64_t last = bottom.line == n ? bottom.row : rows - 1;
  constexpr uint64_t kStep = WrappedRows::kResumeRows;
  // The cluster kept for row k x kStep starts in that row or the one before.
  const uint64_t below = (last + 2 + kStep - 1) / kStep;
  if (below < resume.size() && begin >= resume[below].byte) return true;
  // Bytes before the cluster kept for a row at or above the pane's first
  // end before that row.
  const uint64_t above = first / kStep;
  return above > 0 && above < resume.size() && end <= resume[above].byte;
}

void PaintBytes(Viewer& vw, uint64_t n, uint64_t begin, uint64_t end, uint8_t attr) {
  if (OffThePane(vw, n, begin, end)) return;
  struct Row {
    int k;
    uint64_t offset;
    int width;
    LayoutResume from;
  };
  std::vector<Row> shown;
  const int rows = vw.view.ScreenRows - 2;
  for (int k = 1; k <= rows; ++k) {
    const RowPlace p = PaneRowPlace(vw, k);
    if (p.line < n) continue;
    if (p.line > n) break;
    Row r{k, vw.view.HorizontalOffset, vw.view.text_columns, {}};
    if (KeptOnOneRow(vw, n)) {
      r.offset = KeptLineOffset(vw, n);
    } else if (WrapsLines(vw)) {
      r.offset = RowStart(vw, n, p.row);
      const uint64_t next =
          p.row + 1 < RowCount(vw, n) ? RowStart(vw, n, p.row + 1) : r.offset + r.width;
      r.width = static_cast<int>(next - r.offset);
      r.from = ResumeFor(vw, n, p.row);
    }
    shown.push_back(r);
  }
  if (shown.empty()) return;
  // Fetched after the rows are measured, which may read other lines.
  const store::LineView line = vw.document->Line(n);
  for (const Row& r : shown) {
    const DocumentLayoutView view{Margin(vw), r.offset, r.width};
    LayOutDocumentLine(
        line.text, line.runs, view,
        [&](const DocumentPiece& piece) {
          if (piece.kind == PieceKind::kMargin) return;
          if (piece.begin >= end || piece.end <= begin) return;
          const int column = piece.column + vw.view.text_column - 1;
          console::PaintAttr(vw.services, static_cast<uint8_t>(column),
                             static_cast<uint8_t>(r.k + 1), attr,
                             static_cast<uint16_t>(piece.count));
        },
        r.from);
  }
}

uint64_t WidestLineOnPane(Viewer& vw) {
  if (const uint64_t kept = WrapsLines(vw) ? WidestKeptLineOnPane(vw) : 0;
      kept > static_cast<uint64_t>(vw.view.text_columns)) {
    return kept;
  }
  uint64_t widest = 0;
  const uint64_t top = vw.view.CurrentLine;
  const uint64_t last = std::min(top + PaneRows(vw) - 1, vw.view.TotalLines);
  for (uint64_t n = top; n <= last; ++n) {
    const store::LineView line = vw.document->Line(n);
    widest = std::max(widest, DocumentLineWidth(line.text, line.runs, Margin(vw)));
  }
  return widest;
}

}  // namespace quire::viewer
