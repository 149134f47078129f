// Output range selection: the one-key question that chooses the whole
// manuscript, the section that holds the current line, or the lines on the
// screen, stored as the shared output range.
#include "output/output_range.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"
#include "platform/pc.h"
#include "store/manuscript.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::output {

void SelectOutputRange(viewer::Reader& r) {
  uint8_t key = viewer::ChoicePrompt(
      r, " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ",
      r.palette.PromptAttr, 2, "\r\x1b" "CSW");
  if (key == platform::key::kEsc) {
    r.EscapeFlag = platform::key::kEsc;
  } else {
    r.EscapeFlag = 0;
    if (key == platform::key::kEnter) key = 'S';
    // Without sections the section is the whole manuscript.
    if (key == 'S' && store::SectionCount(r.store) == 0) key = 'W';
    const viewer::ViewState& v = r.view;
    switch (key) {
      case 'W':
        r.range.RangeFirst = 1;
        r.range.RangeLast = v.TotalLines;
        break;
      case 'S':
        r.range.RangeFirst = store::SectionFirstLine(r.store, v.CurrentLine);
        r.range.RangeLast = store::SectionLastLine(r.store, v.CurrentLine);
        break;
      case 'C': {
        const unsigned last = static_cast<unsigned>(v.TopLine) + v.ScreenRows - 2;
        r.range.RangeFirst = static_cast<uint16_t>(v.TopLine + 1);
        r.range.RangeLast = static_cast<uint16_t>(std::min<unsigned>(last, v.TotalLines));
        break;
      }
      default:
        break;
    }
  }
  Machine(r).console.text_attr = r.palette.TextAttr;
  viewer::DrawBars(r);
}

}  // namespace quire::output
