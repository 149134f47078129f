// The whole of a document imported beside the reader, and the wait for it.
#include "reader/whole_document.h"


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
#include "reader/work_wait.h"
#include "viewer/display_rows.h"
#include "viewer/pane.h"

namespace quire::reader {
namespace {

using viewer::CommandId;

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
      "Reading the whole document",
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
  if (s.whole_work == 0) StartImport(s);
  return WaitForWork(s, s.whole_work, [&s] { return WholeDocumentComing(s); });
}

}  // namespace quire::reader
