// The key summary: the keys of the command loop, the ones pager users type
// by habit with them, in a framed pop-up that any key closes; the screen
// under it comes back as it was, as with the info window.
#include "viewer/key_summary.h"

#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "viewer/commands.h"

namespace quire::viewer {
namespace {

// The window: columns 11 to 70, 21 rows, the frame one column inside its
// left and right edges; the keys stand from column 15, the effects from 38.
constexpr uint8_t kLeft = 11, kRight = 70, kHeight = 21;
constexpr uint8_t kKeyColumn = 15, kEffectColumn = 38;

}  // namespace

void KeySummary(Viewer& vw) {
  console::Services& c = vw.services;
  const bool colour = console::IsColourScreen(c);
  const uint8_t fg = colour ? 15 : 7, bg = colour ? 1 : 0;
  const uint8_t key_fg = colour ? 14 : 15;

  // Centred on the pane, which has at least 23 rows.
  const int pane_rows = vw.view.ScreenRows - 2;
  const auto top = static_cast<uint8_t>(2 + (pane_rows - kHeight) / 2);
  const auto bottom = static_cast<uint8_t>(top + kHeight - 1);
  console::OpenPopup(c, kLeft, top, kRight, bottom, fg, bg, 1);
  console::WriteCentred(c, kLeft, kRight, top, fg, bg, " Keys ");
  console::WriteCentred(c, kLeft, kRight, bottom, fg, bg, " Any key closes this summary ");

  uint8_t row = static_cast<uint8_t>(top + 2);
  // Only the commands this manuscript and this screen offer; a row without
  // keys of its own shares the line above.
  for (const CommandRow& line : CommandTable()) {
    if (line.summary_keys.empty() || !Offered(vw, line)) continue;
    console::WriteColoured(c, kKeyColumn, row, key_fg, bg, line.summary_keys);
    console::WriteColoured(c, kEffectColumn, row, fg, bg, line.summary);
    ++row;
  }
  console::ReadKeyEvent(c);
  console::ClosePopup(c);
}

}  // namespace quire::viewer
