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
  const std::weak_ptr<store::DocumentStore> kept = s.document;
  auto import_whole = s.import_whole;
  s.whole_abandon = std::make_shared<std::atomic<bool>>(false);
  s.whole_work = s.work.Start(
      "Reading the whole document",
      [result, import_whole, width, hold = s.whole_hold,
       abandon = s.whole_abandon](WorkProgress& p) {
        if (hold) hold();
        try {
          *result = import_whole(
              width, import::ImportControl{&p.done, &p.total, &p.cancel, abandon.get()});
        } catch (const std::bad_alloc&) {
          *result = {};
        }
      },
      // The document may have been left for another meanwhile: its whole
      // waits in its own entry until it is shown again.
      [&s, result, kept, width] {
        const std::shared_ptr<store::DocumentStore> doc = kept.lock();
        if (doc != nullptr && doc == s.document) {
          s.whole_work = 0;
          // Memory ran out: the part stays, as all there is.
          if (result->document == nullptr) {
            s.import_whole = nullptr;
            return;
          }
          AdoptWholeDocument(s, std::move(*result), width);
          return;
        }
        const auto it = s.wholes.find(kept);
        if (it == s.wholes.end()) return;
        if (doc == nullptr || result->document == nullptr) {
          s.wholes.erase(it);
          return;
        }
        it->second.work = 0;
        it->second.done = result;
        it->second.width = width;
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
    // Another document: this one's whole goes on being imported, kept
    // with it.
    case CommandId::kBack:
    case CommandId::kDocumentCommand:
      return false;
    case CommandId::kLineDown: return NearPartsEnd(vw, 1);
    case CommandId::kPageDown: return NearPartsEnd(vw, pane);
    case CommandId::kHalfPageDown: return NearPartsEnd(vw, pane / 2 + 1);
    default: return true;
  }
}

void ImportStyledWhole(Session& s, const std::shared_ptr<store::DocumentStore>& doc) {
  const auto it = s.styled_wholes.find(doc);
  if (it == s.styled_wholes.end()) return;
  WholeImport import = std::move(it->second);
  s.styled_wholes.erase(it);
  if (s.document != doc) {
    s.wholes[doc] = Session::KeptWhole{std::move(import), 0, nullptr, nullptr, 0};
    return;
  }
  if (s.import_whole != nullptr) return;
  s.import_whole = std::move(import);
  ImportWholeBesideReader(s);
}

void LeaveWholeDocument(Session& s) {
  if (s.import_whole != nullptr && s.document != nullptr)
    s.wholes[s.document] = Session::KeptWhole{std::move(s.import_whole), s.whole_work,
                                              std::move(s.whole_abandon), nullptr, 0};
  s.import_whole = nullptr;
  s.whole_work = 0;
  s.whole_abandon = nullptr;
  s.whole_done = nullptr;
}

void EnterWholeDocument(Session& s) {
  // The imports of documents no place keeps any more are asked to stop,
  // without waiting for them: each ends within a step, and finds nothing to
  // land in.
  for (auto it = s.wholes.begin(); it != s.wholes.end();) {
    if (!it->first.expired()) {
      ++it;
      continue;
    }
    if (it->second.abandon != nullptr) it->second.abandon->store(true);
    it = s.wholes.erase(it);
  }
  for (auto it = s.styled_wholes.begin(); it != s.styled_wholes.end();)
    it = it->first.expired() ? s.styled_wholes.erase(it) : std::next(it);
  const auto it = s.wholes.find(std::weak_ptr<store::DocumentStore>(s.document));
  if (it == s.wholes.end()) return;
  s.import_whole = std::move(it->second.import);
  s.whole_work = it->second.work;
  s.whole_abandon = std::move(it->second.abandon);
  s.whole_done = std::move(it->second.done);
  s.whole_done_width = it->second.width;
  s.wholes.erase(it);
}

bool TakeWholeDone(Session& s) {
  if (s.whole_done == nullptr) return false;
  const std::shared_ptr<import::DocumentImport> done = std::move(s.whole_done);
  AdoptWholeDocument(s, std::move(*done), s.whole_done_width);
  return true;
}

bool PartHoldsPaneFrom(Session& s, uint64_t line) {
  if (!WholeDocumentComing(s)) return true;
  viewer::Viewer& vw = s.viewer;
  const uint64_t pane = static_cast<uint64_t>(std::max(vw.view.ScreenRows - 2, 1));
  return line > 0 && line + pane < vw.view.TotalLines;
}

bool WaitForWholeDocument(Session& s) {
  if (!WholeDocumentComing(s)) return true;
  if (s.whole_work == 0) StartImport(s);
  return WaitForWork(s, s.whole_work, [&s] { return WholeDocumentComing(s); });
}

}  // namespace quire::reader
