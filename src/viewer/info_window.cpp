// The info window: the manuscript's info lines centred in a framed pop-up
// over the middle of the screen, closed by any key with the screen put back.
#include "viewer/info_window.h"

#include <cstdint>

#include "console/keyboard.h"
#include "console/screen.h"

namespace quire::viewer {

void InfoWindow(Viewer& vw) {
  console::Services& c = vw.services;
  uint8_t fg = 7, bg = 0;
  if (console::IsColourScreen(c)) {
    fg = 15;
    bg = 1;
  }
  console::OpenPopup(c, 8, 6, 72, 20, fg, bg, 1);
  const int count = store::InfoLineCount(vw.store);
  for (int k = 1; k <= count; ++k) {
    console::WriteCentred(c, 10, 70, static_cast<uint8_t>(k + 7), fg, bg,
                          store::InfoLine(vw.store, k));
  }
  console::ReadKeyEvent(c);
  console::ClosePopup(c);
}

}  // namespace quire::viewer
