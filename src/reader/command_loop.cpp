// The command loop: the first screen, then one key at a time, found in the
// command table and handed to its action, with the position indicators
// refreshed after every key.
#include "reader/command_loop.h"

#include <algorithm>
#include <cstdint>

#include "console/keyboard.h"
#include "console/screen.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "reader/document_view.h"
#include "search/search.h"
#include "viewer/commands.h"
#include "viewer/document_line_layout.h"
#include "viewer/info_window.h"
#include "viewer/key_summary.h"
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
  ViewState& v = s.viewer.view;
  if (v.HorizontalOffset > 0) {
    --v.HorizontalOffset;
    viewer::RedrawPane(s.viewer);
  }
}

void ColumnRight(Session& s) {
  ViewState& v = s.viewer.view;
  const bool scrolls = s.viewer.document != nullptr
                           ? v.HorizontalOffset < LastDocumentOffset(s.viewer)
                           : v.HorizontalOffset <= kLastOffsetThatScrolls;
  if (scrolls) {
    ++v.HorizontalOffset;
    viewer::RedrawPane(s.viewer);
  }
}

void TabRight(Session& s) {
  if (SelectLink(s, true)) return;
  ViewState& v = s.viewer.view;
  if (s.viewer.document != nullptr) {
    const uint64_t last = LastDocumentOffset(s.viewer);
    if (v.HorizontalOffset < last) {
      v.HorizontalOffset = std::min<uint64_t>(v.HorizontalOffset + kTabWidth, last);
      viewer::RedrawPane(s.viewer);
    }
    return;
  }
  if (v.HorizontalOffset <= kLastOffsetThatScrolls) {
    v.HorizontalOffset += kTabWidth;
    viewer::RedrawPane(s.viewer);
  }
}

void TabLeft(Session& s) {
  if (s.viewer.document != nullptr && SelectLink(s, false)) return;
  ViewState& v = s.viewer.view;
  v.HorizontalOffset =
      v.HorizontalOffset < kTabWidth ? 0 : v.HorizontalOffset - kTabWidth;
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

// Runs the command of the table's row `id`. The switch names every id, so a
// row added to the table without an action here is a compiler warning.
void Run(Session& s, CommandId id) {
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
    case CommandId::kHalfLeft: return HalfScreenLeft(s);
    case CommandId::kHalfRight: return HalfScreenRight(s);
    case CommandId::kLinesEnd: return ToLinesEnd(s);
    case CommandId::kLinesStart: return ToLinesStart(s);
    case CommandId::kChopLines: return ToggleChopping(s);
    case CommandId::kFind: return Find(s);
    case CommandId::kRepeatFind: return RepeatFind(s);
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
    case CommandId::kQuit: return;  // the loop ends once the indicators are drawn
  }
}

// Whether the command acts now: offered for this viewer, and R only once
// there is a text to repeat.
bool Allowed(const Session& s, const viewer::CommandRow& row) {
  if (!viewer::Offered(s.viewer, row)) return false;
  if (row.when == viewer::Condition::kAfterFind) return !s.search.SearchText.empty();
  return true;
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

void CommandLoop(Session& s) {
  LayOutForScreen(s);
  if (!viewer::Holds(s.viewer, viewer::Condition::kMenu) || s.viewer.opened_document) {
    viewer::DrawBars(s.viewer);
    viewer::RedrawPane(s.viewer);
  } else {
    viewer::SectionMenu(s.viewer);
  }
  for (;;) {
    const console::KeyEvent stroke = console::ReadKeyEvent(s.viewer.services);
    // The upper-case rule applies to every code, extended ones included.
    const uint8_t code = key::UpperCode(stroke.code);
    if (stroke.ExtendedKey && stroke.code == key::kResize) {
      if (s.viewer.document != nullptr) DocumentResized(s);
      continue;
    }
    const viewer::CommandRow* row = viewer::FindCommand(s.viewer, code, stroke.ExtendedKey);
    if (row != nullptr && Allowed(s, *row)) Run(s, row->id);
    // A resize that came while a window or a question had the keys (and
    // closed it) is laid out now.
    if (s.viewer.document != nullptr && viewer::Machine(s.viewer).resized) DocumentResized(s);
    ShowSelection(s);
    viewer::DrawPositionIndicators(s.viewer);
    if (row != nullptr && row->id == CommandId::kQuit) return;
  }
}

}  // namespace quire::reader
