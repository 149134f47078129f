// A document's view: movements through the one mapping of lines to rows
// (viewer/display_rows.h), sideways moves, chopping, and the layout again
// for a new screen size.
#include "reader/document_view.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "import/document.h"
#include "import/markdown_blocks.h"
#include "import/text_lines_document.h"
#include "platform/pc.h"
#include "reader/remembered_places.h"
#include "viewer/display_rows.h"
#include "viewer/document_line_layout.h"
#include "viewer/line_number_column.h"
#include "viewer/menu_entries.h"
#include "viewer/pane.h"

namespace quire::reader {
namespace {

using viewer::RowPlace;

uint64_t PaneRows(const viewer::Viewer& vw) {
  return static_cast<uint64_t>(std::max(vw.view.ScreenRows - 2, 1));
}

// Sets the offset the sideways keys move; where that ends or begins the
// wrapping, the top line stays on the top row.
void SetOffset(viewer::Viewer& vw, uint64_t offset) {
  if (viewer::SidewaysMovesKeptLines(vw)) {
    if (offset == vw.no_wrap_offset) return;
    vw.no_wrap_offset = offset;
    viewer::RedrawPane(vw);
    return;
  }
  if (offset == vw.view.HorizontalOffset) return;
  const RowPlace top = viewer::TopPlace(vw);
  vw.view.HorizontalOffset = offset;
  viewer::SetTop(vw, {top.line, 0});
  viewer::RedrawPane(vw);
}

}  // namespace

uint64_t WidestLine(viewer::Viewer& vw) {
  if (!vw.widest_line_known) {
    uint64_t widest = 0;
    for (uint64_t n = 1; n <= vw.view.TotalLines; ++n) {
      const store::LineView line = vw.document->Line(n);
      widest = std::max(widest, viewer::DocumentLineWidth(line.text, line.runs,
                                                          vw.MarginString.size()));
    }
    vw.widest_line = widest;
    vw.widest_line_known = true;
  }
  return vw.widest_line;
}

uint64_t LastDocumentOffset(viewer::Viewer& vw) {
  const uint64_t columns = static_cast<uint64_t>(vw.view.text_columns);
  const uint64_t widest =
      viewer::SidewaysMovesKeptLines(vw) ? viewer::WidestLineOnPane(vw) : WidestLine(vw);
  return widest > columns ? widest - columns : 0;
}

void DocumentLineUp(Session& s) {
  viewer::Viewer& vw = s.viewer;
  RowPlace top = viewer::TopPlace(vw);
  if (viewer::MoveUp(vw, top, 1) == 0) return;
  viewer::ScrollPane(vw, viewer::ScrollDirection::kDown);
  viewer::SetTop(vw, top);
  viewer::DrawRow(vw, top, 2);
}

void DocumentLineDown(Session& s) {
  viewer::Viewer& vw = s.viewer;
  if (viewer::PaneShowsEnd(vw)) return;
  RowPlace top = viewer::TopPlace(vw);
  viewer::MoveDown(vw, top, 1);
  viewer::ScrollPane(vw, viewer::ScrollDirection::kUp);
  viewer::SetTop(vw, top);
  const int last = vw.view.ScreenRows - 2;
  viewer::DrawRow(vw, viewer::PaneRowPlace(vw, last), last + 1);
}

// A page is the pane less one row, so that the row at the edge stays.
void DocumentPageUp(Session& s) {
  viewer::Viewer& vw = s.viewer;
  RowPlace top = viewer::TopPlace(vw);
  if (viewer::MoveUp(vw, top, PaneRows(vw) - 1) == 0) return;
  viewer::SetTop(vw, top);
  viewer::RedrawPane(vw);
}

void DocumentPageDown(Session& s) {
  viewer::Viewer& vw = s.viewer;
  if (viewer::PaneShowsEnd(vw)) return;
  RowPlace top = viewer::TopPlace(vw);
  viewer::MoveDown(vw, top, PaneRows(vw) - 1);
  viewer::SetTop(vw, top);
  viewer::RedrawPane(vw);
}

void DocumentTop(Session& s) {
  viewer::SetTop(s.viewer, {1, 0});
  viewer::RedrawPane(s.viewer);
}

void DocumentEnd(Session& s) {
  viewer::Viewer& vw = s.viewer;
  viewer::SetTop(vw, viewer::LastTop(vw));
  viewer::RedrawPane(vw);
}

void HalfScreenLeft(Session& s) {
  viewer::Viewer& vw = s.viewer;
  const uint64_t half = static_cast<uint64_t>(vw.view.text_columns / 2);
  const uint64_t offset = viewer::SidewaysOffset(vw);
  SetOffset(vw, offset > half ? offset - half : 0);
}

void HalfScreenRight(Session& s) {
  viewer::Viewer& vw = s.viewer;
  const uint64_t half = static_cast<uint64_t>(vw.view.text_columns / 2);
  SetOffset(vw, std::min(viewer::SidewaysOffset(vw) + half, LastDocumentOffset(vw)));
}

void ToLinesEnd(Session& s) {
  viewer::Viewer& vw = s.viewer;
  const uint64_t columns = static_cast<uint64_t>(vw.view.text_columns);
  const uint64_t widest = viewer::WidestLineOnPane(vw);
  SetOffset(vw, widest > columns ? widest - columns : 0);
}

void ToLinesStart(Session& s) { SetOffset(s.viewer, 0); }

void ToggleChopping(Session& s) {
  viewer::Viewer& vw = s.viewer;
  const RowPlace top = viewer::TopPlace(vw);
  vw.chop_long_lines = !vw.chop_long_lines;
  vw.view.HorizontalOffset = 0;
  vw.no_wrap_offset = 0;
  viewer::SetTop(vw, {top.line, 0});
  viewer::RedrawPane(vw);
}

int MarkdownWidthFor(int columns, int margin) {
  return std::clamp(columns - margin, 1, kReadingWidth);
}

bool LayOutForScreen(Session& s) {
  viewer::Viewer& vw = s.viewer;
  viewer::FitTextColumns(vw);
  if (s.markdown == nullptr || s.document == nullptr) return false;
  auto* doc = dynamic_cast<store::MemoryDocument*>(s.document.get());
  if (doc == nullptr) return false;
  const int margin = import::kMarkdownMargin;
  // The text's columns, beside the line numbers where they are shown.
  const int width = MarkdownWidthFor(vw.view.text_columns, margin);
  if (width == s.markdown_width) return false;
  const uint64_t source = KeptSourceLine(vw, vw.view.CurrentLine);
  import::LaidOutMarkdown laid = import::LayOutMarkdown(*s.markdown, width, margin);
  // A first part keeps its last line for the rest still coming.
  if (s.import_whole != nullptr && !vw.source_lines.empty())
    import::AddRestLine(&laid.lines, &laid.source_lines, vw.source_lines.back());
  doc->document().lines = std::move(laid.lines);
  doc->document().sections = std::move(laid.sections);
  vw.source_lines = std::move(laid.source_lines);
  s.markdown_width = width;
  vw.view.TotalLines = doc->LineCount();
  viewer::ForgetRows(vw);
  viewer::CollectMenuEntries(vw);
  viewer::SetTop(vw, {LineOfKeptSource(vw, source), 0});
  return true;
}

namespace {

// A plain text read in place whose styled whole came (its rest held a form
// feed, an escape or a backspace): the whole takes its place wherever the
// text is kept (the named documents, the history), at the same line, its
// marks on their lines.
void ReplaceWithWhole(Session& s, import::DocumentImport whole) {
  viewer::Viewer& vw = s.viewer;
  const std::shared_ptr<store::DocumentStore> old = s.document;
  const std::shared_ptr<store::DocumentStore> next(std::move(whole.document));
  const uint64_t source = KeptSourceLine(vw, viewer::TopPlace(vw).line);
  for (LaidOutDocument& d : s.places.named_documents)
    if (d.document == old) d = LaidOutDocument{next, nullptr, 0, whole.source_lines};
  for (HistoryPlace& h : s.places.history)
    if (h.shown.document == old) h.shown = LaidOutDocument{next, nullptr, 0, whole.source_lines};
  if (s.first_document == old.get()) s.first_document = next.get();
  std::map<char, uint64_t> marks;
  for (const auto& [name, line] : s.marks) marks[name] = KeptSourceLine(vw, line);
  s.document = next;
  vw.document = next.get();
  vw.source_lines = std::move(whole.source_lines);
  for (auto& [name, line] : marks) line = LineOfKeptSource(vw, line);
  s.marks = std::move(marks);
  s.import_whole = nullptr;
  s.search.counted = false;
  s.search.count = {};
  s.search.hit_shown = false;
  s.places.has_selection = false;
  vw.view.TotalLines = vw.document->LineCount();
  vw.widest_line_known = false;
  viewer::ForgetRows(vw);
  viewer::CollectMenuEntries(vw);
  viewer::SetTop(vw, {LineOfKeptSource(vw, source), 0});
  viewer::DrawBars(vw);
  viewer::RedrawPane(vw);
}

}  // namespace

void AdoptWholeDocument(Session& s, import::DocumentImport whole, int width) {
  viewer::Viewer& vw = s.viewer;
  if (whole.document == nullptr) return;
  if (dynamic_cast<import::TextLinesDocument*>(s.document.get()) != nullptr) {
    ReplaceWithWhole(s, std::move(whole));
    return;
  }
  auto* doc = dynamic_cast<store::MemoryDocument*>(s.document.get());
  if (doc == nullptr) return;
  store::Document& next = whole.document->document();
  if (whole.markdown != nullptr && s.markdown_width != 0 && s.markdown_width != width) {
    import::LaidOutMarkdown laid =
        import::LayOutMarkdown(*whole.markdown, s.markdown_width, import::kMarkdownMargin);
    next.lines = std::move(laid.lines);
    next.sections = std::move(laid.sections);
    whole.source_lines = std::move(laid.source_lines);
    width = s.markdown_width;
  }
  // The part's lines that the pane may show (the top's and a pane below
  // it), without the one standing for the rest.
  const RowPlace top = viewer::TopPlace(vw);
  const uint64_t shown = top.line + PaneRows(vw);
  const store::Document& part = doc->document();
  bool same = shown < part.lines.size() && shown <= next.lines.size() &&
              shown <= whole.source_lines.size() && shown <= vw.source_lines.size();
  for (uint64_t n = 0; same && n < shown; ++n)
    same = part.lines[n] == next.lines[n] && vw.source_lines[n] == whole.source_lines[n];
  // Otherwise the top's source line, the how-manieth of the lines it
  // begins, and the position in its line.
  const uint64_t source = viewer::SourceLine(vw, top.line);
  const uint64_t first = viewer::LineOfSource(vw, source);
  const uint64_t nth = top.line >= first ? top.line - first : 0;
  const uint64_t position = viewer::RowStart(vw, top.line, top.row);

  doc->document() = std::move(next);
  vw.source_lines = std::move(whole.source_lines);
  s.markdown = std::move(whole.markdown);
  if (s.markdown != nullptr) s.markdown_width = width;
  s.import_whole = nullptr;
  // A search's matches are counted in the whole; a hit shown in the part
  // stays the current one where the part's lines are the whole's.
  s.search.counted = false;
  s.search.count = {};
  if (!same) s.search.hit_shown = false;
  vw.view.TotalLines = doc->LineCount();
  viewer::ForgetRows(vw);
  viewer::CollectMenuEntries(vw);
  if (same) {
    viewer::SetTop(vw, top);
  } else {
    s.places.has_selection = false;
    uint64_t line = viewer::LineOfSource(vw, source);
    for (uint64_t k = 0; k < nth && line < vw.view.TotalLines &&
                         viewer::SourceLine(vw, line + 1) == source;
         ++k)
      ++line;
    viewer::SetTop(vw, {line, viewer::RowOfPosition(vw, line, position)});
  }
  viewer::DrawBars(vw);
  viewer::RedrawPane(vw);
}

void DocumentResized(Session& s) {
  viewer::Viewer& vw = s.viewer;
  platform::Pc& pc = viewer::Machine(vw);
  pc.resized = false;
  // Where the top stands, by the document's own line and the position in
  // it, taken before the rows of the old width are forgotten.
  const RowPlace top = viewer::TopPlace(vw);
  const uint64_t position = top == s.resized_top ? s.resized_position
                                                 : viewer::RowStart(vw, top.line, top.row);
  vw.view.ScreenRows = static_cast<uint8_t>(pc.rows);
  vw.view.ScreenColumns = pc.columns;
  viewer::ForgetRows(vw);
  if (!LayOutForScreen(s)) {
    viewer::SetTop(vw, {top.line, viewer::RowOfPosition(vw, top.line, position)});
  }
  s.resized_top = viewer::TopPlace(vw);
  s.resized_position = position;
  viewer::DrawBars(vw);
  viewer::RedrawPane(vw);
}

}  // namespace quire::reader
