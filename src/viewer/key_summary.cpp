// The key summary: the keys of the command loop, the ones pager users type
// by habit with them, in a framed pop-up that any key closes; the screen
// under it comes back as it was, as with the info window.
#include "viewer/key_summary.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "viewer/commands.h"

namespace quire::viewer {
namespace {

// The window: columns 11 to 70 of 80, 21 rows, the frame one column inside
// its left and right edges; the keys stand from column 15, the effects from
// 38. On a wider screen it stands as far from the middle.
constexpr int kLeft = 11, kRight = 70, kHeight = 21;
constexpr int kKeyColumn = 15, kEffectColumn = 38;

}  // namespace

void KeySummary(Viewer& vw) {
  console::Services& c = vw.services;
  const bool colour = console::IsColourScreen(c);
  const uint8_t fg = colour ? 15 : 7, bg = colour ? 1 : 0;
  const uint8_t key_fg = colour ? 14 : 15;

  // Centred on the pane, which has at least 23 rows on a described screen;
  // a document's smaller screen shows it from its top row down.
  const int pane_rows = vw.view.ScreenRows - 2;
  const auto top = static_cast<uint8_t>(std::max(2 + (pane_rows - kHeight) / 2, 1));
  const auto bottom = static_cast<uint8_t>(top + kHeight - 1);
  const int shift = std::max(vw.view.ScreenColumns - 80, 0) / 2;
  const auto left = static_cast<uint8_t>(kLeft + shift), right = static_cast<uint8_t>(kRight + shift);
  console::OpenPopup(c, left, top, right, bottom, fg, bg, 1);
  console::WriteCentred(c, left, right, top, fg, bg, " Keys ");
  console::WriteCentred(c, left, right, bottom, fg, bg, " Any key closes this summary ");

  uint8_t row = static_cast<uint8_t>(top + 2);
  // Only the commands this manuscript and this screen offer; a row without
  // keys of its own shares the line above.
  for (const CommandRow& line : CommandTable()) {
    if (line.summary_keys.empty() || !Offered(vw, line)) continue;
    console::WriteColoured(c, static_cast<uint8_t>(kKeyColumn + shift), row, key_fg, bg,
                           line.summary_keys);
    console::WriteColoured(c, static_cast<uint8_t>(kEffectColumn + shift), row, fg, bg,
                           line.summary);
    ++row;
  }
  console::ReadKeyEvent(c);
  console::ClosePopup(c);
}

}  // namespace quire::viewer
