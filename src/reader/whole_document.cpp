// The whole of a document imported beside the reader, and the wait for it.
#include "reader/whole_document.h"

#include <poll.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "reader/document_view.h"
#include "viewer/display_rows.h"
#include "viewer/pane.h"

namespace quire::reader {
namespace {

namespace key = platform::key;
using viewer::CommandId;

// As the note of a wait for a plain text's line count has it.
constexpr std::string_view kWaitNote = "Reading the whole document...   (Esc: stop waiting)";

// Whether the pane is within `rows` rows of the part's end (its last line
// stands for the rest): a move down that far would show the part's end.
bool NearPartsEnd(viewer::Viewer& vw, uint64_t rows) {
  const uint64_t bottom = viewer::BottomLine(vw);
  return bottom + rows + 1 >= vw.view.TotalLines;
}

void StartImport(Session& s) {
  const auto result = std::make_shared<import::DocumentImport>();
  const int width = s.markdown_width;
  const store::DocumentStore* part = s.document.get();
  auto import_whole = s.import_whole;
  s.whole_work = s.work.Start(
      "the whole document",
      [result, import_whole, width](WorkProgress&) {
        try {
          *result = import_whole(width);
        } catch (const std::bad_alloc&) {
          *result = {};
        }
      },
      [&s, result, part, width] {
        s.whole_work = 0;
        if (s.document.get() != part || result->document == nullptr) {
          // Memory ran out (or another document is shown): the part
          // stays, as all there is.
          s.import_whole = nullptr;
          return;
        }
        AdoptWholeDocument(s, std::move(*result), width);
      });
}

}  // namespace

void StartWholeDocument(Session& s) {
  if (s.import_whole == nullptr || s.whole_work != 0) return;
  // A start at the end, at a pattern's first match or at a line past what
  // the part shows a pane of waits for the whole, before the first screen;
  // so does a part shorter than the pane (a very tall terminal).
  viewer::Viewer& vw = s.viewer;
  const uint64_t pane = static_cast<uint64_t>(std::max(vw.view.ScreenRows - 2, 1));
  const uint64_t part_last =
      vw.view.TotalLines > pane + 1 ? viewer::SourceLine(vw, vw.view.TotalLines - pane - 1) : 0;
  const bool within =
      part_last > 0 && (s.start.kind == StartKind::kTop ||
                        (s.start.kind == StartKind::kLine && s.start.line <= part_last));
  if (within) return;
  StartImport(s);
  s.work.FinishAll();
}

void ImportWholeBesideReader(Session& s) {
  if (s.import_whole == nullptr || s.whole_work != 0) return;
  platform::Pc& pc = viewer::Machine(s.viewer);
  pc.backend->Present(pc);
  StartImport(s);
}

bool NeedsWholeDocument(Session& s, CommandId id) {
  if (!WholeDocumentComing(s)) return false;
  viewer::Viewer& vw = s.viewer;
  const uint64_t pane = static_cast<uint64_t>(std::max(vw.view.ScreenRows - 2, 1));
  switch (id) {
    case CommandId::kLineUp:
    case CommandId::kPageUp:
    case CommandId::kTop:
    case CommandId::kLeft:
    case CommandId::kHalfPageUp:
    case CommandId::kHalfLeft:
    case CommandId::kLinesEnd:
    case CommandId::kLinesStart:
    case CommandId::kChopLines:
    case CommandId::kSetMark:
    case CommandId::kNextScheme:
    case CommandId::kKeySummary:
    case CommandId::kQuitPrompt:
    case CommandId::kQuit:
    case CommandId::kFollow:
      return false;
    case CommandId::kLineDown: return NearPartsEnd(vw, 1);
    case CommandId::kPageDown: return NearPartsEnd(vw, pane);
    case CommandId::kHalfPageDown: return NearPartsEnd(vw, pane / 2 + 1);
    default: return true;
  }
}

bool WaitForWholeDocument(Session& s) {
  if (!WholeDocumentComing(s)) return true;
  viewer::Viewer& vw = s.viewer;
  platform::Pc& pc = viewer::Machine(vw);
  if (s.whole_work == 0) StartImport(s);
  if (pc.backend->FinishesWorkBeforeKeys()) {
    s.work.FinishAll();
    return !WholeDocumentComing(s);
  }
  const auto note = [&] {
    viewer::BlankBottomRow(vw);
    const std::string_view text = kWaitNote.substr(
        0, std::min<size_t>(kWaitNote.size(), static_cast<size_t>(std::max(vw.view.ScreenColumns - 1, 0))));
    console::PutText(vw.services, 2, vw.view.ScreenRows, vw.palette.PromptAttr, text);
  };
  note();
  while (WholeDocumentComing(s)) {
    // The piece may have ended while the note was drawn.
    struct pollfd p {s.work.WaitFd(), POLLIN, 0};
    if (p.fd >= 0 && ::poll(&p, 1, 0) == 1) {
      s.work.AdoptEnded();
      continue;
    }
    pc.work_fd = s.work.WaitFd();
    const console::KeyEvent stroke = console::ReadKeyEvent(vw.services);
    pc.work_fd = -1;
    if (stroke.ExtendedKey && stroke.code == key::kWorkDone) {
      pc.work_ready = false;
      s.work.AdoptEnded();
      continue;
    }
    if (stroke.ExtendedKey && stroke.code == key::kResize) {
      DocumentResized(s);
      note();
      continue;
    }
    if (!stroke.ExtendedKey && stroke.code == key::kEsc) {
      viewer::DrawBars(vw);
      return false;
    }
    // Any other key waits with the rest.
  }
  return true;
}

}  // namespace quire::reader
