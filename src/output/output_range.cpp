// Output range selection: the one-key question that chooses the whole
// manuscript, the section that holds the current line, or the lines on the
// screen, stored as the shared output range.
#include "output/output_range.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"
#include "platform/pc.h"
#include "store/document.h"
#include "store/manuscript.h"
#include "viewer/display_rows.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::output {

bool SelectOutputRange(viewer::Viewer& vw, OutputRange& range) {
  uint8_t key = viewer::ChoicePrompt(
      vw, " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ",
      vw.palette.PromptAttr, 2, "\r\x1b" "CSW");
  const bool chosen = key != platform::key::kEsc;
  if (chosen) {
    if (key == platform::key::kEnter) key = 'S';
    // Without sections the section is the whole manuscript.
    const uint64_t sections =
        vw.document != nullptr ? vw.document->SectionCount() : store::SectionCount(vw.store);
    if (key == 'S' && sections == 0) key = 'W';
    const viewer::ViewState& v = vw.view;
    switch (key) {
      case 'W':
        range.RangeFirst = 1;
        range.RangeLast = v.TotalLines;
        break;
      case 'S':
        if (vw.document != nullptr) {
          const store::LineRange section = store::SectionLines(*vw.document, v.CurrentLine);
          range.RangeFirst = section.first;
          range.RangeLast = section.last;
        } else {
          range.RangeFirst = store::SectionFirstLine(vw.store, v.CurrentLine);
          range.RangeLast = store::SectionLastLine(vw.store, v.CurrentLine);
        }
        break;
      case 'C': {
        // The lines the pane can show: rows 2 to ScreenRows - 1 (a
        // document's wrapped lines take several, its top line whole).
        const uint64_t last = vw.document != nullptr
                                  ? viewer::BottomLine(vw)
                                  : v.TopLine + static_cast<uint64_t>(v.ScreenRows - 2);
        range.RangeFirst = v.TopLine + 1;
        range.RangeLast = std::min(last, v.TotalLines);
        break;
      }
      default:
        break;
    }
  }
  viewer::DrawBars(vw);
  return chosen;
}

}  // namespace quire::output
