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

  // Centred on the pane, which has at least 22 rows on a described screen,
  // where the window has its 21. A document's window has a row for each of
  // its commands, at most the screen's rows; on a screen too short for it
  // to be centred it stands from the top row down.
  const int pane_rows = vw.view.ScreenRows - 2;
  int height = kHeight;
  if (vw.document != nullptr) {
    int entries = 0;
    for (const CommandRow& line : CommandTable()) {
      if (!line.summary_keys.empty() && Offered(vw, line)) ++entries;
    }
    height = std::min(std::max(entries + 3, kHeight), static_cast<int>(vw.view.ScreenRows));
  }
  const auto top = static_cast<uint8_t>(std::max(2 + (pane_rows - height) / 2, 1));
  const auto bottom = static_cast<uint8_t>(top + height - 1);
  const int shift = std::max(vw.view.ScreenColumns - 80, 0) / 2;
  int left = kLeft + shift, right = kRight + shift;
  int key_col = kKeyColumn + shift, effect_col = kEffectColumn + shift;
  if (vw.view.ScreenColumns < 80) {
    // A document's narrow screen: the window as wide as the screen allows,
    // the keys and their effects closer together, an effect cut at the
    // frame.
    const int columns = vw.view.ScreenColumns;
    const int width = std::min(kRight - kLeft + 1, columns);
    left = (columns - width) / 2 + 1;
    right = left + width - 1;
    key_col = left + (width >= 60 ? kKeyColumn - kLeft : 3);
    effect_col = key_col + (width >= 60 ? kEffectColumn - kKeyColumn : 23);
  }
  console::OpenPopup(c, static_cast<uint8_t>(left), top, static_cast<uint8_t>(right), bottom, fg,
                     bg, 1);
  console::WriteCentred(c, static_cast<uint8_t>(left), static_cast<uint8_t>(right), top, fg, bg,
                        " Keys ");
  console::WriteCentred(c, static_cast<uint8_t>(left), static_cast<uint8_t>(right), bottom, fg,
                        bg, " Any key closes this summary ");

  uint8_t row = static_cast<uint8_t>(top + 2);
  const size_t room = static_cast<size_t>(std::max(right - 1 - effect_col, 0));
  // Only the commands this manuscript and this screen offer; a row without
  // keys of its own shares the line above.
  for (const CommandRow& line : CommandTable()) {
    if (line.summary_keys.empty() || !Offered(vw, line)) continue;
    if (row >= bottom) break;  // a small screen shows the first ones
    console::WriteColoured(c, static_cast<uint8_t>(key_col), row, key_fg, bg, line.summary_keys);
    console::WriteColoured(c, static_cast<uint8_t>(effect_col), row, fg, bg,
                           line.summary.substr(0, room));
    ++row;
  }
  console::ReadKeyEvent(c);
  console::ClosePopup(c);
}

}  // namespace quire::viewer
