// One headless PC with its console services, set up in the program entry's
// order, and small helpers that show screen rows and attributes as text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "console/adapter.h"
#include "console/services.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/headless.h"
#include "platform/pc.h"

namespace quire::console::testing {

inline platform::MachineConfig Machine(platform::Adapter adapter, uint8_t mode, int rows = 25) {
  platform::MachineConfig m;
  m.adapter = adapter;
  m.video_mode = mode;
  m.rows = rows;
  return m;
}

struct TestMachine {
  explicit TestMachine(platform::MachineConfig config = {})
      : backend(config), pc(backend), c(pc) {
    platform::ConsoleInit(pc);
    ScreenSetup(c);
    PopupSetup(c);
    KeyboardSetup(c);
  }

  std::string Row(int row, int from = 1, int to = platform::kColumns) const {
    return platform::RowText(pc, row, from, to);
  }
  // The same cells as UTF-8, each byte shown as its code page 437 glyph, so
  // that a test can write frames as they look.
  std::string Text(int row, int from = 1, int to = platform::kColumns) const {
    std::string s;
    for (char b : Row(row, from, to)) AppendUtf8(s, Cp437ToUnicode(static_cast<uint8_t>(b)));
    return s;
  }
  // Attributes of columns from..to as letters of the legend, '?' otherwise.
  std::string Attrs(int row, int from, int to, const std::map<uint8_t, char>& legend) const {
    std::string s;
    for (int col = from; col <= to; ++col) {
      auto it = legend.find(platform::AttrAt(pc, col, row));
      s += it == legend.end() ? '?' : it->second;
    }
    return s;
  }
  // Fills every cell of the screen with one character and attribute.
  void Fill(uint8_t ch, uint8_t attr) {
    for (int row = 1; row <= pc.rows; ++row)
      for (int col = 1; col <= platform::kColumns; ++col) {
        uint8_t* cell = platform::CellPtr(pc, col, row);
        cell[0] = ch;
        cell[1] = attr;
      }
  }
  // Fills the whole screen with a pattern that differs from cell to cell.
  void Scribble() {
    for (int row = 1; row <= pc.rows; ++row)
      for (int col = 1; col <= platform::kColumns; ++col) {
        uint8_t* cell = platform::CellPtr(pc, col, row);
        cell[0] = static_cast<uint8_t>('a' + (col + row) % 26);
        cell[1] = static_cast<uint8_t>((col * 7 + row) & 0x7F);
      }
  }

  platform::HeadlessBackend backend;
  platform::Pc pc;
  Services c;
};

}  // namespace quire::console::testing
