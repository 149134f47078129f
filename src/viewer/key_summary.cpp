// The key summary: the keys of the command loop, the ones pager users type
// by habit with them, in a framed pop-up that any key closes; the screen
// under it comes back as it was, as with the info window.
#include "viewer/key_summary.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"

namespace quire::viewer {
namespace {

struct KeyLine {
  std::string_view keys;
  std::string_view effect;
};

// The window: columns 11 to 70, 21 rows, the frame one column inside its
// left and right edges; the keys stand from column 15, the effects from 38.
constexpr uint8_t kLeft = 11, kRight = 70, kHeight = 21;
constexpr uint8_t kKeyColumn = 15, kEffectColumn = 38;

std::vector<KeyLine> KeyLines(Viewer& vw) {
  const uint8_t permission = store::OutputPermission(vw.store);
  std::vector<KeyLine> lines = {
      {"Up, k", "one line back"},
      {"Down, Space, j, Enter", "one line forward"},
      {"PgUp, b", "one page back"},
      {"PgDn", "one page forward"},
      {"Home, <", "the first line"},
      {"End, >", "the last line"},
      {"Left, Right", "one column sideways"},
      {"Tab, Shift+Tab", "eight columns sideways"},
      {"F, /", "find a text"},
      {"R, n", "find it again"},
  };
  // Only the commands this manuscript and this screen offer.
  if (store::MenuTitleCount(vw.store) >= 2) lines.push_back({"M", "the section menu"});
  lines.push_back({"I", "the info window"});
  if (permission == 1 || permission == 3) lines.push_back({"P", "print"});
  if (permission == 2 || permission == 3) lines.push_back({"T", "send to a file"});
  if (console::IsColourScreen(vw.services)) lines.push_back({"Alt+C", "the next colour scheme"});
  lines.push_back({"h, ?", "this summary"});
  lines.push_back({"Esc", "quit, after a question"});
  lines.push_back({"Q", "quit"});
  return lines;
}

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
  for (const KeyLine& line : KeyLines(vw)) {
    console::WriteColoured(c, kKeyColumn, row, key_fg, bg, line.keys);
    console::WriteColoured(c, kEffectColumn, row, fg, bg, line.effect);
    ++row;
  }
  console::ReadKeyEvent(c);
  console::ClosePopup(c);
}

}  // namespace quire::viewer
