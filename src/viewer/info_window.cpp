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

void DocumentInfoLines(Viewer& vw, int shift_x, int shift_y, uint8_t fg, uint8_t bg) {
  platform::Pc& pc = Machine(vw);
  const CellLook look = AttrLook(console::MakeAttr(fg, bg));
  const int width = kTextRight - kTextLeft + 1;
  const int rows = kBottom - 1 - kFirstRow;  // the rows inside the frame below the gap
  // With several documents named, the last row says which one this is.
  const std::string note =
      vw.document_count_note.empty() ? "" : "Document " + vw.document_count_note;
  const uint64_t room = static_cast<uint64_t>(rows) - (note.empty() ? 0 : 1);
  const uint64_t count = std::min<uint64_t>(vw.document->InfoLineCount(), room);
  std::vector<console::DocumentCell> cells;
  for (uint64_t k = 0; k <= count; ++k) {
    if (k == count && note.empty()) break;
    cells.clear();
    const std::string_view text = k < count ? vw.document->InfoLine(k) : std::string_view(note);
    const int n = AppendTextCells(pc, text, width, look, cells);
    console::PutCells(vw.services, shift_x + kTextLeft + (width - n) / 2,
                      shift_y + kFirstRow + static_cast<int>(k), cells);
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
  // Centred on a document's screen, which may be larger than 80 x 25.
  const int shift_x = vw.document != nullptr ? std::max(vw.view.ScreenColumns - 80, 0) / 2 : 0;
  const int shift_y = vw.document != nullptr ? std::max(vw.view.ScreenRows - 25, 0) / 2 : 0;
  console::OpenPopup(c, static_cast<int16_t>(kLeft + shift_x), static_cast<int16_t>(kTop + shift_y),
                     static_cast<int16_t>(kRight + shift_x),
                     static_cast<int16_t>(kBottom + shift_y), fg, bg, 1);
  if (vw.document != nullptr) {
    DocumentInfoLines(vw, shift_x, shift_y, fg, bg);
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
