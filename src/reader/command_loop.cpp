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
using viewer::Reader;
using viewer::ViewState;

// Right and Tab act while the offset is at most this, so Tab can reach the
// widest offset, 193, and Right stops at 186.
constexpr uint8_t kLastOffsetThatScrolls = 185;
constexpr uint8_t kTabWidth = 8;

// Sets the view so that line `current` stands on the first pane row.
void MoveViewTo(Reader& r, uint16_t current) {
  r.view.CurrentLine = current;
  r.view.TopLine = static_cast<uint16_t>(current - 1);
}

void LineUp(Reader& r) {
  if (r.view.TopLine == 0) return;
  viewer::ScrollPane(r, viewer::ScrollDirection::kDown);
  --r.view.TopLine;
  --r.view.CurrentLine;
  viewer::DrawLine(r, static_cast<uint16_t>(r.view.TopLine + 1), 2);
}

void PageUp(Reader& r) {
  ViewState& v = r.view;
  if (v.TopLine == 0) return;
  if (v.CurrentLine < v.ScreenRows - 2) {
    MoveViewTo(r, 1);
  } else {
    const int page = v.ScreenRows - 3;
    v.TopLine = static_cast<uint16_t>(v.TopLine - page);
    v.CurrentLine = static_cast<uint16_t>(v.CurrentLine - page);
  }
  viewer::RedrawPane(r);
}

void GoToTop(Reader& r) {
  MoveViewTo(r, 1);
  viewer::RedrawPane(r);
}

// The last line on the last pane row, when the manuscript is longer than
// the pane.
void GoToEnd(Reader& r) {
  ViewState& v = r.view;
  if (v.ScreenRows - 2 < v.TotalLines) {
    MoveViewTo(r, static_cast<uint16_t>(v.TotalLines - (v.ScreenRows - 3)));
    viewer::RedrawPane(r);
  }
}

void Find(Reader& r) {
  r.search.RepeatSearch = false;
  search::RunSearch(r);
}

void RepeatFind(Reader& r) {
  if (r.search.SearchText.empty()) return;
  r.search.RepeatSearch = true;
  search::RunSearch(r);
  r.search.RepeatSearch = false;
}

void HandleExtended(Reader& r, uint8_t code) {
  ViewState& v = r.view;
  const int page = v.ScreenRows - 3;
  switch (code) {
    case key::kUp:
      LineUp(r);
      break;
    case key::kDown:
      LineDown(r);
      break;
    case key::kPgDn:
      if (v.CurrentLine + page < v.TotalLines) {
        v.TopLine = static_cast<uint16_t>(v.TopLine + page);
        v.CurrentLine = static_cast<uint16_t>(v.CurrentLine + page);
        viewer::RedrawPane(r);
      }
      break;
    case key::kPgUp:
      PageUp(r);
      break;
    case key::kHome:
    case key::kCtrlPgUp:
      GoToTop(r);
      break;
    case key::kEnd:
    case key::UpperCode(key::kCtrlPgDn):  // 118 reads as "v" and is upper-cased
      GoToEnd(r);
      break;
    case key::kLeft:
      if (v.HorizontalOffset > 0) {
        --v.HorizontalOffset;
        viewer::RedrawPane(r);
      }
      break;
    case key::kRight:
      if (v.HorizontalOffset <= kLastOffsetThatScrolls) {
        ++v.HorizontalOffset;
        viewer::RedrawPane(r);
      }
      break;
    case key::kShiftTab:
      v.HorizontalOffset = v.HorizontalOffset < kTabWidth
                               ? 0
                               : static_cast<uint8_t>(v.HorizontalOffset - kTabWidth);
      viewer::RedrawPane(r);
      break;
    case key::kAltC:
      if (console::IsColourScreen(r.services)) {
        r.CurrentScheme = r.CurrentScheme >= viewer::kSchemeCount - 1
                              ? 0
                              : static_cast<uint8_t>(r.CurrentScheme + 1);
        viewer::ApplyColourScheme(r, r.CurrentScheme);
        viewer::SetPromptAttr(r);
        viewer::DrawBars(r);
        viewer::RedrawPane(r);
      }
      break;
    default:
      break;
  }
}

void HandleOrdinary(Reader& r, uint8_t code) {
  const uint8_t permission = store::OutputPermission(r.store);
  switch (code) {
    case key::kTab:
      if (r.view.HorizontalOffset <= kLastOffsetThatScrolls) {
        r.view.HorizontalOffset = static_cast<uint8_t>(r.view.HorizontalOffset + kTabWidth);
        viewer::RedrawPane(r);
      }
      break;
    case key::kSpace:
      LineDown(r);
      break;
    case key::kEsc:
      QuitPrompt(r);
      break;
    case 'F':
      Find(r);
      break;
    case 'R':
      RepeatFind(r);
      break;
    case 'M':
      if (store::MenuTitleCount(r.store) >= 2) viewer::SectionMenu(r);
      break;
    case 'I':
      viewer::InfoWindow(r);
      break;
    case 'P':
      if (permission == 1 || permission == 3) output::PrintRange(r);
      break;
    case 'T':
      if (permission == 2 || permission == 3) output::SendToFile(r);
      break;
    // The keys pager users type by habit, on codes that had no command:
    // they only reach the commands above.
    case 'J':
    case key::kEnter:
      LineDown(r);
      break;
    case 'K':
      LineUp(r);
      break;
    case 'B':
      PageUp(r);
      break;
    case '<':
      GoToTop(r);
      break;
    case '>':
      GoToEnd(r);
      break;
    case '/':
      Find(r);
      break;
    case 'N':
      RepeatFind(r);
      break;
    case 'H':
    case '?':
      viewer::KeySummary(r);
      break;
    default:
      break;
  }
}

}  // namespace

void LineDown(Reader& r) {
  ViewState& v = r.view;
  if (v.TopLine + v.ScreenRows - 2 >= v.TotalLines) return;
  viewer::ScrollPane(r, viewer::ScrollDirection::kUp);
  ++v.TopLine;
  ++v.CurrentLine;
  viewer::DrawLine(r, static_cast<uint16_t>(v.TopLine + v.ScreenRows - 2),
           static_cast<uint8_t>(v.ScreenRows - 1));
}

void QuitPrompt(Reader& r) {
  const uint8_t answer = viewer::ChoicePrompt(r, "  Quit? (Y/N) Y  ", 0x07, 3, "\r\x1bNY");
  if (answer == key::kEnter || answer == 'Y') {
    viewer::ShutDownViewer(r);
    platform::Halt(viewer::Machine(r), 0);
  }
  console::HideCursor(r.services);
  viewer::DrawBars(r);
}

void CommandLoop(Reader& r) {
  if (store::MenuTitleCount(r.store) < 2 || r.start_on_text) {
    viewer::DrawBars(r);
    viewer::RedrawPane(r);
  } else {
    viewer::SectionMenu(r);
  }
  for (;;) {
    uint8_t code = console::ReadKeyEvent(r.services);
    const bool extended = r.services.ExtendedKey;
    // The upper-case rule applies to every code, extended ones included.
    code = key::UpperCode(code);
    r.last_key = code;
    r.last_key_extended = extended;
    if (extended) {
      HandleExtended(r, code);
    } else {
      HandleOrdinary(r, code);
    }
    viewer::DrawPositionIndicators(r);
    if (!extended && code == 'Q') return;
  }
}

}  // namespace quire::reader
