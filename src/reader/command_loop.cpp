// The command loop: the first screen, then one key at a time, found in the
// command table and handed to its action, with the position indicators
// refreshed after every key.
#include "reader/command_loop.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "import/content_format.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "reader/document_view.h"
#include "reader/open_document.h"
#include "reader/remembered_places.h"
#include "reader/whole_document.h"
#include "reader/work_wait.h"
#include "search/pattern_search.h"
#include "search/search.h"
#include "search/text_pattern.h"
#include "viewer/commands.h"
#include "viewer/display_rows.h"
#include "viewer/document_line_layout.h"
#include "viewer/info_window.h"
#include "viewer/key_summary.h"
#include "viewer/line_number_column.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"
#include "viewer/section_menu.h"
#include "viewer/startup.h"

namespace quire::reader {
namespace {

namespace key = platform::key;
using viewer::CommandId;
using viewer::ViewState;

// Right and Tab act while the offset is at most this, so Tab can reach the
// widest offset, 193, and Right stops at 186.
constexpr uint8_t kLastOffsetThatScrolls = 185;
constexpr uint8_t kTabWidth = 8;

bool WaitForCount(Session& s);

// Sets the view so that line `current` stands on the first pane row.
void MoveViewTo(Session& s, uint64_t current) {
  s.viewer.view.CurrentLine = current;
  s.viewer.view.TopLine = current - 1;
}

void LineUp(Session& s) {
  if (s.viewer.document != nullptr) return DocumentLineUp(s);
  if (s.viewer.view.TopLine == 0) return;
  viewer::ScrollPane(s.viewer, viewer::ScrollDirection::kDown);
  --s.viewer.view.TopLine;
  --s.viewer.view.CurrentLine;
  viewer::DrawLine(s.viewer, s.viewer.view.TopLine + 1, 2);
}

void PageUp(Session& s) {
  if (s.viewer.document != nullptr) return DocumentPageUp(s);
  ViewState& v = s.viewer.view;
  if (v.TopLine == 0) return;
  if (v.CurrentLine < static_cast<uint64_t>(v.ScreenRows - 2)) {
    MoveViewTo(s, 1);
  } else {
    const uint64_t page = static_cast<uint64_t>(v.ScreenRows - 3);
    v.TopLine -= page;
    v.CurrentLine -= page;
  }
  viewer::RedrawPane(s.viewer);
}

void PageDown(Session& s) {
  if (s.viewer.document != nullptr) return DocumentPageDown(s);
  ViewState& v = s.viewer.view;
  const uint64_t page = static_cast<uint64_t>(v.ScreenRows - 3);
  if (v.CurrentLine + page < v.TotalLines) {
    v.TopLine += page;
    v.CurrentLine += page;
    viewer::RedrawPane(s.viewer);
  }
}

void GoToTop(Session& s) {
  if (s.viewer.document != nullptr) return DocumentTop(s);
  MoveViewTo(s, 1);
  viewer::RedrawPane(s.viewer);
}

// The last line on the last pane row, when the manuscript is longer than
// the pane.
void GoToEnd(Session& s) {
  if (s.viewer.document != nullptr) return DocumentEnd(s);
  ViewState& v = s.viewer.view;
  if (static_cast<uint64_t>(v.ScreenRows - 2) < v.TotalLines) {
    MoveViewTo(s, v.TotalLines - static_cast<uint64_t>(v.ScreenRows - 3));
    viewer::RedrawPane(s.viewer);
  }
}

void ColumnLeft(Session& s) {
  uint64_t& offset = viewer::SidewaysOffset(s.viewer);
  if (offset > 0) {
    --offset;
    viewer::RedrawPane(s.viewer);
  }
}

void ColumnRight(Session& s) {
  uint64_t& offset = viewer::SidewaysOffset(s.viewer);
  const bool scrolls = s.viewer.document != nullptr ? offset < LastDocumentOffset(s.viewer)
                                                    : offset <= kLastOffsetThatScrolls;
  if (scrolls) {
    ++offset;
    viewer::RedrawPane(s.viewer);
  }
}

void TabRight(Session& s) {
  if (SelectLink(s, true)) return;
  uint64_t& offset = viewer::SidewaysOffset(s.viewer);
  if (s.viewer.document != nullptr) {
    const uint64_t last = LastDocumentOffset(s.viewer);
    if (offset < last) {
      offset = std::min<uint64_t>(offset + kTabWidth, last);
      viewer::RedrawPane(s.viewer);
    }
    return;
  }
  if (offset <= kLastOffsetThatScrolls) {
    offset += kTabWidth;
    viewer::RedrawPane(s.viewer);
  }
}

void TabLeft(Session& s) {
  if (s.viewer.document != nullptr && SelectLink(s, false)) return;
  uint64_t& offset = viewer::SidewaysOffset(s.viewer);
  offset = offset < kTabWidth ? 0 : offset - kTabWidth;
  viewer::RedrawPane(s.viewer);
}

// d and u: half the pane forward or back, row by row where lines wrap.
// Forward stops once the document's last row stands on the pane's last row;
// back at the first row.
void HalfPageDown(Session& s) {
  viewer::Viewer& vw = s.viewer;
  if (viewer::PaneShowsEnd(vw)) return;
  const uint64_t half = std::max<uint64_t>(static_cast<uint64_t>(vw.view.ScreenRows - 2) / 2, 1);
  viewer::RowPlace p = viewer::TopPlace(vw);
  const viewer::RowPlace last = viewer::LastTop(vw);
  viewer::MoveDown(vw, p, half);
  if (p.line > last.line || (p.line == last.line && p.row > last.row)) p = last;
  viewer::SetTop(vw, p);
  viewer::RedrawPane(vw);
}

void HalfPageUp(Session& s) {
  viewer::Viewer& vw = s.viewer;
  const uint64_t half = std::max<uint64_t>(static_cast<uint64_t>(vw.view.ScreenRows - 2) / 2, 1);
  viewer::RowPlace p = viewer::TopPlace(vw);
  if (viewer::MoveUp(vw, p, half) == 0) return;
  viewer::SetTop(vw, p);
  viewer::RedrawPane(vw);
}

// A document line's place at the top of the pane, its first row there.
void ShowLineAtTop(Session& s, uint64_t line) {
  viewer::SetTop(s.viewer, {line, 0});
}

// The letter after m or ': a..z or A..Z, or 0 for any other key.
char MarkLetter(Session& s) {
  const console::KeyEvent stroke = console::ReadKeyEvent(s.viewer.services);
  if (stroke.ExtendedKey) return 0;
  const uint8_t c = stroke.code;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<char>(c);
  if (c == '\'' ) return '\'';
  return 0;
}

// m and a letter: the mark holds the document's own line (as an editor
// counts it) on the pane's first row, so that it stays where it was under
// another layout. The mark ' is the place before the last jump to a mark.
void SetMark(Session& s) {
  const char letter = MarkLetter(s);
  if (letter != 0 && letter != '\'')
    s.marks[letter] = KeptSourceLine(s.viewer, s.viewer.view.CurrentLine);
}

void GoToMark(Session& s) {
  const char letter = MarkLetter(s);
  const auto found = s.marks.find(letter);
  if (letter == 0 || found == s.marks.end()) return;
  const uint64_t source = found->second;
  s.marks['\''] = KeptSourceLine(s.viewer, s.viewer.view.CurrentLine);
  ShowLineAtTop(s, LineOfKeptSource(s.viewer, std::max<uint64_t>(source, 1)));
  viewer::RedrawPane(s.viewer);
}

void NextScheme(Session& s) {
  viewer::Viewer& vw = s.viewer;
  vw.CurrentScheme = vw.CurrentScheme >= viewer::SchemeCount(vw) - 1
                         ? 0
                         : static_cast<uint8_t>(vw.CurrentScheme + 1);
  viewer::ApplyColourScheme(vw, vw.CurrentScheme);
  viewer::SetPromptAttr(vw);
  viewer::DrawBars(vw);
  viewer::RedrawPane(vw);
}

// The output's range follows the last find as well as the last range
// question, so that it always holds the last range chosen; the search keeps
// its own for R.
void Search(Session& s) {
  const search::SearchOutcome outcome = search::RunSearch(s.viewer, s.search);
  if (outcome.range_set) {
    s.output.range = {outcome.range.RangeFirst, outcome.range.RangeLast};
  }
}

void Find(Session& s) {
  s.search.RepeatSearch = false;
  Search(s);
}

void RepeatFind(Session& s) {
  s.search.RepeatSearch = true;
  Search(s);
  s.search.RepeatSearch = false;
}

// Counting a plain text's lines beside the reader, and waiting for it.

// The lines known grew from `before` (the rest of a text counted, more of
// a pipe come): the view keeps its top, the bars and the pane show them,
// and the ranges that reached the old end reach the new one.
void LinesGrew(Session& s, uint64_t before) {
  viewer::Viewer& vw = s.viewer;
  const viewer::RowPlace top = viewer::TopPlace(vw);
  // A pane that ends above the last line known before shows nothing new,
  // unless the line numbers' column widened with the count.
  bool pane_changes = viewer::BottomLine(vw) >= before;
  const int numbers = viewer::NumberColumnWidth(vw);
  vw.view.TotalLines = s.document->LineCount();
  if (s.search.range.RangeLast == before) s.search.range.RangeLast = vw.view.TotalLines;
  // The matches are counted again over the lines there are now.
  s.search.counted = false;
  if (s.output.range.RangeLast == before) s.output.range.RangeLast = vw.view.TotalLines;
  viewer::ForgetRows(vw);
  if (viewer::NumberColumnWidth(vw) != numbers) pane_changes = true;
  viewer::SetTop(vw, top);
  viewer::DrawBars(vw);
  if (pane_changes) viewer::RedrawPane(vw);
}

void StartMeasuring(Session& s, import::TextLinesDocument* text);

// Starts counting the rest of the document's lines beside the reader, when
// it opened with only its start indexed.
void StartCounting(Session& s) {
  auto* text = dynamic_cast<import::TextLinesDocument*>(s.document.get());
  s.counting = 0;
  if (text == nullptr || text->LineCountFinal()) return;
  // A document left while its count ran and shown again waits for the
  // same count.
  const std::weak_ptr<store::DocumentStore> kept = s.document;
  if (const auto it = s.counts.find(kept); it != s.counts.end()) {
    s.counting = it->second;
    return;
  }
  auto result = std::make_shared<import::TextLinesDocument::RestIndex>();
  auto job = [index = text->RestIndexJob(), total = text->RestBytes(), hold = s.count_hold,
              result](WorkProgress& p) {
    p.total = total;
    if (hold) hold();
    *result = index(&p.done, &p.cancel);
  };
  // The document may have been left for another meanwhile: it takes its
  // count all the same, wherever it is kept.
  auto adopt = [&s, kept, text, result] {
    s.counts.erase(kept);
    if (s.document.get() == text) s.counting = 0;
    const std::shared_ptr<store::DocumentStore> doc = kept.lock();
    if (doc == nullptr || text->LineCountFinal()) return;
    const uint64_t before = text->LineCount();
    const bool styled = result->styled && !result->cancelled;
    text->AdoptRestIndex(std::move(*result));
    if (s.document == doc && s.viewer.document == doc.get()) {
      LinesGrew(s, before);
      viewer::DrawPositionIndicators(s.viewer);
      if (s.measure_when_counted) StartMeasuring(s, text);
      s.measure_when_counted = false;
    }
    if (styled)
      ImportStyledWhole(s, doc);
    else
      s.styled_wholes.erase(doc);
  };
  s.counting = s.work.Start("Counting the lines", std::move(job), std::move(adopt));
  s.counts[kept] = s.counting;
}

// Once the first screen is drawn: sends it to the terminal, then starts the
// count, whose threads would otherwise hold the first screen up.
void CountBesideReader(Session& s) {
  if (s.viewer.document == nullptr || s.viewer.document->LineCountFinal() || s.counting != 0)
    return;
  platform::Pc& pc = viewer::Machine(s.viewer);
  pc.backend->Present(pc);
  StartCounting(s);
}

// Waits until the document's lines are counted, with a note of how far the
// count has come on the bottom row; Esc stops waiting (the count goes on).
// True once the count is final.
bool WaitForCount(Session& s) {
  viewer::Viewer& vw = s.viewer;
  if (vw.document == nullptr || vw.document->LineCountFinal()) return true;
  StartCounting(s);
  return WaitForWork(s, s.counting, [&vw] { return !vw.document->LineCountFinal(); });
}

// A long plain text's widest line, which the first sideways key needs: the
// lines up to kWidestAtOnce and those on the pane are measured at once, the
// whole text beside the reader, which widens the widest when it is done.
constexpr uint64_t kWidestAtOnce = 20000;

void StartMeasuring(Session& s, import::TextLinesDocument* text) {
  if (s.measuring != 0) return;
  auto whole = std::make_shared<const import::TextLinesDocument>(*text);
  auto widest = std::make_shared<std::atomic<uint64_t>>(0);
  const int margin = static_cast<int>(s.viewer.MarginString.size());
  auto job = [whole, widest, margin](WorkProgress& p) {
    const uint64_t total = whole->LineCount();
    p.total = total;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // Each thread reads its share of the lines through a copy of its own
    // (a line read keeps its place in the copy).
    auto measure = [&](uint64_t first, uint64_t last) {
      import::TextLinesDocument mine(*whole);
      uint64_t w = 0;
      for (uint64_t n = first; n <= last; ++n) {
        if ((n & 4095) == 0) {
          if (p.cancel.load(std::memory_order_relaxed)) return;
          p.done.fetch_add(4096, std::memory_order_relaxed);
        }
        const store::LineView line = mine.Line(n);
        w = std::max(w, viewer::DocumentLineWidth(line.text, line.runs, margin));
      }
      for (uint64_t seen = widest->load(); w > seen && !widest->compare_exchange_weak(seen, w);) {
      }
    };
    std::vector<std::thread> pool;
    const uint64_t share = total / threads + 1;
    try {
      for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(measure, t * share + 1, std::min(total, (t + 1) * share));
    } catch (const std::system_error&) {
      // No more threads to be had: this one measures what is left.
    }
    measure(1, std::min(total, share));
    const uint64_t covered = (pool.size() + 1) * share;
    if (covered < total) measure(covered + 1, total);
    for (std::thread& t : pool) t.join();
  };
  auto adopt = [&s, text, widest] {
    s.measuring = 0;
    if (s.viewer.document != text) return;
    s.viewer.widest_line = std::max(s.viewer.widest_line, widest->load());
    s.viewer.widest_line_known = true;
  };
  s.measuring = s.work.Start("Measuring the lines", std::move(job), std::move(adopt));
}

// Before a sideways key that needs the widest line of a long plain text.
void MeasureWidest(Session& s) {
  viewer::Viewer& vw = s.viewer;
  auto* text = dynamic_cast<import::TextLinesDocument*>(s.document.get());
  if (vw.widest_line_known || text == nullptr || vw.document != text || s.input != nullptr ||
      (text->LineCountFinal() && text->LineCount() <= kWidestAtOnce))
    return;
  const uint64_t last = std::min<uint64_t>(vw.view.TotalLines, kWidestAtOnce);
  uint64_t widest = viewer::WidestLineOnPane(vw);
  for (uint64_t n = 1; n <= last; ++n) {
    const store::LineView line = text->Line(n);
    widest = std::max(widest, viewer::DocumentLineWidth(line.text, line.runs,
                                                        static_cast<int>(vw.MarginString.size())));
  }
  vw.widest_line = widest;
  vw.widest_line_known = true;
  // The whole is measured once its lines are counted.
  if (text->LineCountFinal())
    StartMeasuring(s, text);
  else
    s.measure_when_counted = true;
}

// Whether the command reaches past the lines counted so far: the end, the
// output of a range, a mark, and a move forward that would pass them. The
// searches wait for the rest themselves, only when their scan forward
// passes the lines counted without a hit (SearchState::wait_for_lines); a
// search backward goes from the view to the top, inside them.
bool NeedsWholeCount(Session& s, CommandId id) {
  viewer::Viewer& vw = s.viewer;
  if (vw.document == nullptr || vw.document->LineCountFinal()) return false;
  switch (id) {
    case CommandId::kEnd:
    case CommandId::kPrint:
    case CommandId::kToFile:
      return true;
    case CommandId::kGoToMark:
      for (const auto& [letter, line] : s.marks)
        if (line > vw.view.TotalLines) return true;
      return false;
    case CommandId::kLineDown:
    case CommandId::kPageDown:
    case CommandId::kHalfPageDown:
    case CommandId::kFollowLink:
      return viewer::BottomLine(vw) + static_cast<uint64_t>(vw.view.ScreenRows) >=
             vw.view.TotalLines;
    default:
      return false;
  }
}

// Runs the command of the table's row `id`. The switch names every id, so a
// row added to the table without an action here is a compiler warning.
void Run(Session& s, CommandId id) {
  if (NeedsWholeCount(s, id) && !WaitForCount(s)) return;
  if (id == CommandId::kRight || id == CommandId::kTabRight) MeasureWidest(s);
  switch (id) {
    case CommandId::kLineUp: return LineUp(s);
    case CommandId::kFollowLink:
      if (!FollowSelectedLink(s)) LineDown(s);
      return;
    case CommandId::kLineDown: return LineDown(s);
    case CommandId::kPageUp: return PageUp(s);
    case CommandId::kPageDown: return PageDown(s);
    case CommandId::kTop: return GoToTop(s);
    case CommandId::kEnd: return GoToEnd(s);
    case CommandId::kLeft: return ColumnLeft(s);
    case CommandId::kRight: return ColumnRight(s);
    case CommandId::kTabRight: return TabRight(s);
    case CommandId::kTabLeft: return TabLeft(s);
    case CommandId::kHalfPageDown: return HalfPageDown(s);
    case CommandId::kHalfPageUp: return HalfPageUp(s);
    case CommandId::kHalfLeft: return HalfScreenLeft(s);
    case CommandId::kHalfRight: return HalfScreenRight(s);
    case CommandId::kLinesEnd: return ToLinesEnd(s);
    case CommandId::kLinesStart: return ToLinesStart(s);
    case CommandId::kChopLines: return ToggleChopping(s);
    case CommandId::kFind: return Find(s);
    case CommandId::kRepeatFind: return RepeatFind(s);
    case CommandId::kSearchForward: return search::AskPatternSearch(s.viewer, s.search, false);
    case CommandId::kSearchBackward: return search::AskPatternSearch(s.viewer, s.search, true);
    case CommandId::kNextHit: return search::NextPatternHit(s.viewer, s.search, false);
    case CommandId::kOtherHit: return search::NextPatternHit(s.viewer, s.search, true);
    case CommandId::kSetMark: return SetMark(s);
    case CommandId::kGoToMark: return GoToMark(s);
    case CommandId::kMenu: viewer::SectionMenu(s.viewer); return;
    case CommandId::kInfo: return viewer::InfoWindow(s.viewer);
    case CommandId::kPrint: return output::PrintRange(s.viewer, s.output);
    case CommandId::kToFile: return output::SendToFile(s.viewer, s.output);
    case CommandId::kNextScheme: return NextScheme(s);
    case CommandId::kKeySummary: return viewer::KeySummary(s.viewer);
    case CommandId::kQuitPrompt:
      if (!CancelSelection(s)) QuitPrompt(s);
      return;
    case CommandId::kBack: return GoBack(s);
    case CommandId::kDocumentCommand: return DocumentCommand(s);
    case CommandId::kFollow: return;  // the loop starts following before any command runs
    case CommandId::kQuit: return;  // the loop ends once the indicators are drawn
  }
}

// Whether the command acts now: offered for this viewer, R only once there
// is a text to repeat, n and N once there is a pattern.
bool Allowed(const Session& s, const viewer::CommandRow& row) {
  if (!viewer::Offered(s.viewer, row)) return false;
  if (row.when != viewer::Condition::kAfterFind) return true;
  if (row.id == CommandId::kNextHit || row.id == CommandId::kOtherHit)
    return search::HasPattern(s.search);
  return !s.search.SearchText.empty();
}

// The searches, which wait for the whole of a document shown in part
// themselves: F, / and ? ask for their text at once and wait only once it
// is entered, and a pattern search only when it passes the part's lines.
bool WaitsForTheWholeItself(CommandId id) {
  return id == CommandId::kFind || id == CommandId::kSearchForward ||
         id == CommandId::kSearchBackward || id == CommandId::kNextHit ||
         id == CommandId::kOtherHit;
}

bool IsPatternSearch(CommandId id) {
  return id == CommandId::kSearchForward || id == CommandId::kSearchBackward ||
         id == CommandId::kNextHit || id == CommandId::kOtherHit;
}

// Lines counted between two looks at the keyboard.
constexpr uint64_t kCountPiece = 4096;

// "match K of M" at the right end of the bottom row, while the view stands
// at the hit just shown; true when it was written. The matches are counted
// in pieces while no key waits ("match ... of ..." until then), so a long
// document never holds up the next key; a key leaves the count for later.
bool ShowMatchCount(Session& s) {
  viewer::Viewer& vw = s.viewer;
  if (!search::HitInView(vw, s.search)) return false;
  const auto write = [&] {
    const std::string text = " " + search::MatchCountText(vw, s.search) + " ";
    const int columns = vw.view.ScreenColumns;
    if (static_cast<int>(text.size()) >= columns) return false;
    const auto col = static_cast<uint8_t>(columns - static_cast<int>(text.size()) + 1);
    viewer::DrawBars(vw);
    console::PutText(vw.services, col, vw.view.ScreenRows, vw.palette.PromptAttr, text);
    return true;
  };
  if (!write()) return false;
  // The matches of a document whose lines are still being counted, or whose
  // whole is still being read, are not counted yet ("match ... of ...").
  if (s.search.counted || !vw.document->LineCountFinal() || WholeDocumentComing(s)) return true;
  while (!console::KeyWaiting(vw.services)) {
    if (search::CountMatches(vw, s.search, kCountPiece)) return write();
  }
  return true;
}

// The start command of a document: a line, the end, or the first match of
// a pattern (from the top when there is none).
void GoToStart(Session& s) {
  ViewState& v = s.viewer.view;
  const StartPlace& start = s.start;
  switch (start.kind) {
    case StartKind::kLine:
      // The document's own line N (a reflowed paragraph counts from the
      // line it starts on).
      if (start.line > v.TotalLines && !WaitForCount(s)) break;
      if (v.TotalLines > 0)
        ShowLineAtTop(s, LineOfKeptSource(s.viewer, std::max<uint64_t>(start.line, 1)));
      break;
    case StartKind::kEnd:
    case StartKind::kFollow:
      if (WaitForCount(s)) viewer::SetTop(s.viewer, viewer::LastTop(s.viewer));
      break;
    case StartKind::kPattern:
      if (search::SetPattern(s.search, start.pattern, nullptr)) {
        // A hit among the lines counted so far needs no wait for the rest;
        // Esc in a long scan leaves the view at the top.
        const uint64_t known = v.TotalLines;
        bool stopped = false;
        if (!search::ShowFirstHitFrom(s.viewer, s.search, 1, &stopped) && !stopped &&
            !s.document->LineCountFinal() && WaitForCount(s))
          search::ShowFirstHitFrom(s.viewer, s.search, known + 1, &stopped);
        s.search.history.push_back(start.pattern);
      }
      break;
    case StartKind::kTop:
      break;
  }
}

}  // namespace

void LineDown(Session& s) {
  if (s.viewer.document != nullptr) return DocumentLineDown(s);
  ViewState& v = s.viewer.view;
  if (v.TopLine + static_cast<uint64_t>(v.ScreenRows - 2) >= v.TotalLines) return;
  viewer::ScrollPane(s.viewer, viewer::ScrollDirection::kUp);
  ++v.TopLine;
  ++v.CurrentLine;
  viewer::DrawLine(s.viewer, v.TopLine + static_cast<uint64_t>(v.ScreenRows - 2),
                   v.ScreenRows - 1);
}

void QuitPrompt(Session& s) {
  const uint8_t answer = viewer::ChoicePrompt(s.viewer, "  Quit? (Y/N) Y  ", 0x07, 3, "\r\x1bNY");
  if (answer == key::kEnter || answer == 'Y') {
    viewer::ShutDownViewer(s.viewer);
    platform::Halt(viewer::Machine(s.viewer), 0);
  }
  console::HideCursor(s.viewer.services);
  viewer::DrawBars(s.viewer);
}

// More of a document's input came: the lines are added, the bars and the
// pane show them.
// Follows the end of the input as it grows: a pipe still coming, or the
// file the document was read from, from its end as shown. A document that
// cannot grow (a pipe that has ended, Markdown, a manual page) is shown at
// its end, as End shows it.
static void StartFollowing(Session& s) {
  if (!WaitForCount(s)) return;
  // The text may move as it grows: the lines are not measured beside it.
  if (s.measuring != 0) s.work.Cancel(s.measuring);
  s.measuring = 0;
  if (s.input == nullptr) {
    auto* text = dynamic_cast<import::TextLinesDocument*>(s.document.get());
    if (text != nullptr) s.input = FollowFile(s.path, text->TextSize());
    if (s.input == nullptr) {
      if (!NeedsWholeDocument(s, CommandId::kEnd) || WaitForWholeDocument(s)) GoToEnd(s);
      return;
    }
    s.growing = text;
  }
  s.input->SetFollow(true);
  s.following = true;
  GoToEnd(s);
}

// Standard input's first block came after the reader had started on it
// empty: binary data asks first, as it does before the reader starts (only
// Y shows it, anything else ends the reader); input that ended with nothing
// is an empty document, said once the terminal is back. A block not whole
// yet is checked as far as it has come, a character cut at its end left
// out, so binary data is asked about before any of it shows.
static void FirstBlockCame(Session& s, import::TextLinesDocument& text) {
  const std::string_view got = text.ContiguousLines().text;
  const bool whole = got.size() >= import::kFormatBlock || s.input == nullptr;
  if (got.empty() && whole) {
    s.input_error = std::string(text.InfoLine(0)) + ": the document is empty";
    platform::Halt(viewer::Machine(s.viewer), 1);
  }
  std::string_view block = got.substr(0, import::kFormatBlock);
  for (int cut = 0; !whole && cut < 3 && !block.empty() &&
                    static_cast<uint8_t>(block.back()) >= 0x80;
       ++cut)
    block.remove_suffix(1);
  if (s.binary_asked_later &&
      import::LooksBinary(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()))) {
    s.first_block_coming = false;
    const uint8_t answer = viewer::ChoicePrompt(s.viewer, "binary file: show anyway? (Y/N) ",
                                                s.viewer.palette.PromptAttr, 0, "\r\x1bNY");
    if (answer != 'Y') {
      viewer::ShutDownViewer(s.viewer);
      platform::Halt(viewer::Machine(s.viewer), 0);
    }
    text.AddNote("binary data, shown as plain text");
    viewer::DrawBars(s.viewer);
    return;
  }
  if (whole) s.first_block_coming = false;
}

static void InputCame(Session& s) {
  viewer::Viewer& vw = s.viewer;
  viewer::Machine(vw).source_ready = false;
  import::TextLinesDocument* const growing = s.growing;
  if (!TakeComingInput(&s.input, s.growing, &s.input_error)) s.growing = nullptr;
  // Memory ran out: the reader ends, and says why once the terminal is back.
  if (!s.input_error.empty()) platform::Halt(viewer::Machine(vw), 1);
  if (s.first_block_coming && growing != nullptr) FirstBlockCame(s, *growing);
  LinesGrew(s, vw.view.TotalLines);
  if (s.following) GoToEnd(s);
  viewer::DrawPositionIndicators(vw);
}

void CommandLoop(Session& s) {
  // The searches wait for lines still to come once their text is entered.
  s.search.part_shown = [&s] { return WholeDocumentComing(s); };
  s.search.wait_for_lines = [&s] { return WaitForWholeDocument(s) && WaitForCount(s); };
  LayOutForScreen(s);
  StartWholeDocument(s);
  if (!viewer::Holds(s.viewer, viewer::Condition::kMenu) || s.viewer.opened_document) {
    if (s.viewer.document != nullptr) GoToStart(s);
    viewer::DrawBars(s.viewer);
    viewer::RedrawPane(s.viewer);
  } else {
    viewer::SectionMenu(s.viewer);
  }
  // The matches of a pattern search stay marked on every screen; its count
  // stands on the bottom row until the next key.
  search::MarkVisibleMatches(s.viewer, s.search);
  bool count_shown = s.start.kind == StartKind::kPattern && ShowMatchCount(s);
  if (s.follow_at_start && s.viewer.document != nullptr) {
    StartFollowing(s);
    viewer::DrawPositionIndicators(s.viewer);
  }
  ImportWholeBesideReader(s);
  CountBesideReader(s);
  for (;;) {
    // The key wait also wakes for a document's input that is still coming.
    platform::Pc& pc = viewer::Machine(s.viewer);
    // A scripted run finds the work beside the reader done before each key.
    if (pc.backend->FinishesWorkBeforeKeys()) s.work.FinishAll();
    pc.source_fd = s.input != nullptr ? s.input->WaitFd() : -1;
    pc.work_fd = s.work.WaitFd();
    const console::KeyEvent stroke = console::ReadKeyEvent(s.viewer.services);
    pc.source_fd = -1;
    pc.work_fd = -1;
    if (stroke.ExtendedKey && stroke.code == key::kSourceReady) {
      InputCame(s);
      continue;
    }
    if (stroke.ExtendedKey && stroke.code == key::kWorkDone) {
      pc.work_ready = false;
      s.work.AdoptEnded();
      // The lines counted or the whole taken in: the matches on the pane are
      // marked again, and a search's hit shown before gets its match count.
      search::MarkVisibleMatches(s.viewer, s.search);
      if (count_shown) count_shown = ShowMatchCount(s);
      continue;
    }
    if (stroke.ExtendedKey && stroke.code == key::kResize) {
      if (s.viewer.document != nullptr) DocumentResized(s);
      search::MarkVisibleMatches(s.viewer, s.search);
      continue;
    }
    // The table applies the upper-case rule where it holds (every code of a
    // described manuscript, extended codes of a document).
    const viewer::CommandRow* row =
        viewer::FindCommand(s.viewer, stroke.code, stroke.ExtendedKey);
    if (count_shown) {
      viewer::DrawBars(s.viewer);
      count_shown = false;
    }
    if (row != nullptr && row->id == CommandId::kFollow) {
      StartFollowing(s);
      viewer::DrawPositionIndicators(s.viewer);
      continue;
    }
    // Any key stops following; Esc does only that, before it asks anything.
    if (s.following) {
      s.following = false;
      if (row != nullptr && row->id == CommandId::kQuitPrompt) continue;
    }
    // While only a document's first part is shown, what needs the whole
    // waits for it; Esc stops the wait and the command with it.
    if (row != nullptr && Allowed(s, *row) &&
        (WaitsForTheWholeItself(row->id) || !NeedsWholeDocument(s, row->id) ||
         WaitForWholeDocument(s)))
      Run(s, row->id);
    // A resize that came while a window or a question had the keys (and
    // closed it) is laid out now.
    if (s.viewer.document != nullptr && viewer::Machine(s.viewer).resized) DocumentResized(s);
    search::MarkVisibleMatches(s.viewer, s.search);
    ShowSelection(s);
    viewer::DrawPositionIndicators(s.viewer);
    if (row != nullptr && IsPatternSearch(row->id)) count_shown = ShowMatchCount(s);
    if (row != nullptr && row->id == CommandId::kQuit) return;
  }
}

void CountLinesBeside(Session& s) { StartCounting(s); }

}  // namespace quire::reader
