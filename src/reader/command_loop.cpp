// The command loop: the first screen, then one key at a time moving the
// view or handing over to a command, with the position indicators
// refreshed after every key.
#include "reader/command_loop.h"

#include <cstdint>

#include "console/keyboard.h"
#include "console/screen.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "search/search.h"
#include "viewer/info_window.h"
#include "viewer/key_summary.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"
#include "viewer/section_menu.h"
#include "viewer/startup.h"

namespace quire::reader {
namespace {

namespace key = platform::key;
using viewer::ViewState;

// Right and Tab act while the offset is at most this, so Tab can reach the
// widest offset, 193, and Right stops at 186.
constexpr uint8_t kLastOffsetThatScrolls = 185;
constexpr uint8_t kTabWidth = 8;

// Sets the view so that line `current` stands on the first pane row.
void MoveViewTo(Session& s, uint16_t current) {
  s.viewer.view.CurrentLine = current;
  s.viewer.view.TopLine = static_cast<uint16_t>(current - 1);
}

void LineUp(Session& s) {
  if (s.viewer.view.TopLine == 0) return;
  viewer::ScrollPane(s.viewer, viewer::ScrollDirection::kDown);
  --s.viewer.view.TopLine;
  --s.viewer.view.CurrentLine;
  viewer::DrawLine(s.viewer, static_cast<uint16_t>(s.viewer.view.TopLine + 1), 2);
}

void PageUp(Session& s) {
  ViewState& v = s.viewer.view;
  if (v.TopLine == 0) return;
  if (v.CurrentLine < v.ScreenRows - 2) {
    MoveViewTo(s, 1);
  } else {
    const int page = v.ScreenRows - 3;
    v.TopLine = static_cast<uint16_t>(v.TopLine - page);
    v.CurrentLine = static_cast<uint16_t>(v.CurrentLine - page);
  }
  viewer::RedrawPane(s.viewer);
}

void GoToTop(Session& s) {
  MoveViewTo(s, 1);
  viewer::RedrawPane(s.viewer);
}

// The last line on the last pane row, when the manuscript is longer than
// the pane.
void GoToEnd(Session& s) {
  ViewState& v = s.viewer.view;
  if (v.ScreenRows - 2 < v.TotalLines) {
    MoveViewTo(s, static_cast<uint16_t>(v.TotalLines - (v.ScreenRows - 3)));
    viewer::RedrawPane(s.viewer);
  }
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
  if (s.search.SearchText.empty()) return;
  s.search.RepeatSearch = true;
  Search(s);
  s.search.RepeatSearch = false;
}

void HandleExtended(Session& s, uint8_t code) {
  ViewState& v = s.viewer.view;
  const int page = v.ScreenRows - 3;
  switch (code) {
    case key::kUp:
      LineUp(s);
      break;
    case key::kDown:
      LineDown(s);
      break;
    case key::kPgDn:
      if (v.CurrentLine + page < v.TotalLines) {
        v.TopLine = static_cast<uint16_t>(v.TopLine + page);
        v.CurrentLine = static_cast<uint16_t>(v.CurrentLine + page);
        viewer::RedrawPane(s.viewer);
      }
      break;
    case key::kPgUp:
      PageUp(s);
      break;
    case key::kHome:
    case key::kCtrlPgUp:
      GoToTop(s);
      break;
    case key::kEnd:
    case key::UpperCode(key::kCtrlPgDn):  // 118 reads as "v" and is upper-cased
      GoToEnd(s);
      break;
    case key::kLeft:
      if (v.HorizontalOffset > 0) {
        --v.HorizontalOffset;
        viewer::RedrawPane(s.viewer);
      }
      break;
    case key::kRight:
      if (v.HorizontalOffset <= kLastOffsetThatScrolls) {
        ++v.HorizontalOffset;
        viewer::RedrawPane(s.viewer);
      }
      break;
    case key::kShiftTab:
      v.HorizontalOffset = v.HorizontalOffset < kTabWidth
                               ? 0
                               : static_cast<uint8_t>(v.HorizontalOffset - kTabWidth);
      viewer::RedrawPane(s.viewer);
      break;
    case key::kAltC:
      if (console::IsColourScreen(s.viewer.services)) {
        s.viewer.CurrentScheme = s.viewer.CurrentScheme >= viewer::kSchemeCount - 1
                              ? 0
                              : static_cast<uint8_t>(s.viewer.CurrentScheme + 1);
        viewer::ApplyColourScheme(s.viewer, s.viewer.CurrentScheme);
        viewer::SetPromptAttr(s.viewer);
        viewer::DrawBars(s.viewer);
        viewer::RedrawPane(s.viewer);
      }
      break;
    default:
      break;
  }
}

void HandleOrdinary(Session& s, uint8_t code) {
  const uint8_t permission = store::OutputPermission(s.viewer.store);
  switch (code) {
    case key::kTab:
      if (s.viewer.view.HorizontalOffset <= kLastOffsetThatScrolls) {
        s.viewer.view.HorizontalOffset = static_cast<uint8_t>(s.viewer.view.HorizontalOffset + kTabWidth);
        viewer::RedrawPane(s.viewer);
      }
      break;
    case key::kSpace:
      LineDown(s);
      break;
    case key::kEsc:
      QuitPrompt(s);
      break;
    case 'F':
      Find(s);
      break;
    case 'R':
      RepeatFind(s);
      break;
    case 'M':
      if (store::MenuTitleCount(s.viewer.store) >= 2) viewer::SectionMenu(s.viewer);
      break;
    case 'I':
      viewer::InfoWindow(s.viewer);
      break;
    case 'P':
      if (permission == 1 || permission == 3) output::PrintRange(s.viewer, s.output);
      break;
    case 'T':
      if (permission == 2 || permission == 3) output::SendToFile(s.viewer, s.output);
      break;
    // The keys pager users type by habit, on codes that had no command:
    // they only reach the commands above.
    case 'J':
    case key::kEnter:
      LineDown(s);
      break;
    case 'K':
      LineUp(s);
      break;
    case 'B':
      PageUp(s);
      break;
    case '<':
      GoToTop(s);
      break;
    case '>':
      GoToEnd(s);
      break;
    case '/':
      Find(s);
      break;
    case 'N':
      RepeatFind(s);
      break;
    case 'H':
    case '?':
      viewer::KeySummary(s.viewer);
      break;
    default:
      break;
  }
}

}  // namespace

void LineDown(Session& s) {
  ViewState& v = s.viewer.view;
  if (v.TopLine + v.ScreenRows - 2 >= v.TotalLines) return;
  viewer::ScrollPane(s.viewer, viewer::ScrollDirection::kUp);
  ++v.TopLine;
  ++v.CurrentLine;
  viewer::DrawLine(s.viewer, static_cast<uint16_t>(v.TopLine + v.ScreenRows - 2),
           static_cast<uint8_t>(v.ScreenRows - 1));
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
  if (store::MenuTitleCount(s.viewer.store) < 2 || s.start_on_text) {
    viewer::DrawBars(s.viewer);
    viewer::RedrawPane(s.viewer);
  } else {
    viewer::SectionMenu(s.viewer);
  }
  for (;;) {
    const console::KeyEvent stroke = console::ReadKeyEvent(s.viewer.services);
    const bool extended = stroke.ExtendedKey;
    // The upper-case rule applies to every code, extended ones included.
    const uint8_t code = key::UpperCode(stroke.code);
    if (extended) {
      HandleExtended(s, code);
    } else {
      HandleOrdinary(s, code);
    }
    viewer::DrawPositionIndicators(s.viewer);
    if (!extended && code == 'Q') return;
  }
}

}  // namespace quire::reader
