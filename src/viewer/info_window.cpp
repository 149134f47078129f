// The info window: the manuscript's info lines centred in a framed pop-up
// over the middle of the screen, closed by any key with the screen put back.
// A document's info lines are UTF-8 and stand in a window of the same size
// centred on its screen, each cut at a cluster boundary to the window.
#include "viewer/info_window.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "viewer/document_cells.h"

namespace quire::viewer {
namespace {

// The window: columns 8 to 72 and rows 6 to 20 on the described screen,
// the lines from row 8, centred between columns 10 and 70.
constexpr int kLeft = 8, kRight = 72, kTop = 6, kBottom = 20;
constexpr int kTextLeft = 10, kTextRight = 70, kFirstRow = 8;

// Where the window stands: on the described screen and on a document's of
// 80 x 25 or more the described box, centred as on 80 x 25; on a smaller
// document's screen as much of it as the screen holds, in its middle.
struct Box {
  int left, right, top, bottom;
};

Box WindowBox(const Viewer& vw) {
  if (vw.document == nullptr) return {kLeft, kRight, kTop, kBottom};
  const int columns = vw.view.ScreenColumns, rows = vw.view.ScreenRows;
  Box b{kLeft + std::max(columns - 80, 0) / 2, kRight + std::max(columns - 80, 0) / 2,
        kTop + std::max(rows - 25, 0) / 2, kBottom + std::max(rows - 25, 0) / 2};
  if (columns < 80) {
    const int width = std::min(kRight - kLeft + 1, columns - 2);
    b.left = (columns - width) / 2 + 1;
    b.right = b.left + width - 1;
  }
  if (rows < 25) {
    const int height = std::min(kBottom - kTop + 1, rows - 2);
    b.top = (rows - height) / 2 + 1;
    b.bottom = b.top + height - 1;
  }
  return b;
}

// The lines from the window's third row, centred two columns inside its
// frame, each cut at a cluster boundary to that width.
void DocumentInfoLines(Viewer& vw, const Box& box, uint8_t fg, uint8_t bg) {
  platform::Pc& pc = Machine(vw);
  const CellLook look = AttrLook(console::MakeAttr(fg, bg));
  const int left = box.left + (kTextLeft - kLeft), right = box.right - (kRight - kTextRight);
  const int first = box.top + (kFirstRow - kTop);
  const int width = right - left + 1;
  const int rows = box.bottom - 1 - first;  // the rows inside the frame below the gap
  // With several documents named, the last row says which one this is.
  const std::string note =
      vw.document_count_note.empty() ? "" : "Document " + vw.document_count_note;
  const uint64_t room =
      static_cast<uint64_t>(std::max(rows - (note.empty() || rows <= 0 ? 0 : 1), 0));
  const uint64_t count = std::min<uint64_t>(vw.document->InfoLineCount(), room);
  std::vector<console::DocumentCell> cells;
  for (uint64_t k = 0; k <= count; ++k) {
    if (k == count && (note.empty() || rows <= 0)) break;
    cells.clear();
    const std::string_view text = k < count ? vw.document->InfoLine(k) : std::string_view(note);
    const int n = AppendTextCells(pc, text, width, look, cells);
    console::PutCells(vw.services, left + (width - n) / 2, first + static_cast<int>(k), cells);
  }
}

}  // namespace

void InfoWindow(Viewer& vw) {
  console::Services& c = vw.services;
  uint8_t fg = 7, bg = 0;
  if (console::IsColourScreen(c)) {
    fg = 15;
    bg = 1;
  }
  const Box box = WindowBox(vw);
  console::OpenPopup(c, static_cast<int16_t>(box.left), static_cast<int16_t>(box.top),
                     static_cast<int16_t>(box.right), static_cast<int16_t>(box.bottom), fg, bg, 1);
  if (vw.document != nullptr) {
    DocumentInfoLines(vw, box, fg, bg);
  } else {
    const int count = store::InfoLineCount(vw.store);
    for (int k = 1; k <= count; ++k) {
      console::WriteCentred(c, kTextLeft, kTextRight, static_cast<uint8_t>(k + kFirstRow - 1), fg,
                            bg, store::InfoLine(vw.store, k));
    }
  }
  console::ReadKeyEvent(c);
  console::ClosePopup(c);
}

}  // namespace quire::viewer
