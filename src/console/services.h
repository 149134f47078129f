// The console services' own state: which screen segment is in use, the
// retrace rule, the cursor shape of ShowCursor, the pop-up stack, and the
// keyboard's insert mode. One record per emulated PC; no globals.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace quire::console {

using platform::Pc;

inline constexpr int kMaxPopups = 10;

struct PopupEntry {
  std::vector<uint8_t> cells;  // w * h cells, two bytes each, row by row
  std::vector<platform::CellText> text;  // the text cells under it, likewise
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t cursor_col = 1, cursor_row = 1;      // from 1
  uint8_t cursor_start = 0, cursor_end = 0;    // low 4 bits of each
};

struct Services {
  explicit Services(Pc& machine) : pc(&machine) {}

  Pc* pc;

  // Screen output services.
  uint16_t ScreenSegment = 0xB800;
  bool SnowCheck = false;
  platform::CursorLines show_cursor;  // shape of ShowCursor: 12..13 on B000h
  std::array<PopupEntry, kMaxPopups> popups;
  int popup_count = 0;
  uint64_t refused_requests = 0;  // requests refused for safety (see screen.h)

  // Keyboard and input field.
  bool InsertMode = true;
  bool MonoVideo = false;
  // Set by EditField when a typed character found no room (the field was
  // full, or the edit position past its end) and the text was not made
  // shorter after it: the text is then not what the reader typed.
  bool FieldOverflow = false;
  // Called by the input field after every key that changed its text (not
  // the key that ends it), with the text as it now stands: an incremental
  // search follows the typing so. The field puts its cursor and the
  // console's attribute back afterwards; empty for a plain field.
  std::function<void(std::string_view)> field_edited;

  // Timer set-up: the exit procedure TimerSetup found registered.
  std::function<void()> saved_exit_proc;
};

}  // namespace quire::console
