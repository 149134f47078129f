// The viewer's record: the console services, the manuscript store, the view
// state, the palette and scheme, the adapter, the margin and the menu's
// selection. The viewer's operations receive it by reference; the search and
// the output receive it beside their own records. Names of the described
// state (TopLine, TextAttr, ...) keep their CamelCase so they read as the
// description names them; our own additions are snake_case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/pstring.h"
#include "console/adapter.h"
#include "console/services.h"
#include "store/manuscript.h"

namespace quire::viewer {

struct ViewState {
  uint16_t TopLine = 0;
  uint16_t CurrentLine = 1;      // always TopLine + 1
  uint8_t HorizontalOffset = 0;  // 0..193
  uint8_t ScreenRows = 25;
  uint16_t TotalLines = 0;
};

struct Palette {
  uint8_t TextAttr = 0x07;
  uint8_t HighlightAttr = 0x0E;
  uint8_t BarAttr = 0x70;
  uint8_t PromptAttr = 0x1F;
  uint8_t MatchAttr = 0x30;
};

struct Viewer {
  Viewer(platform::Pc& pc, std::span<const uint8_t> image_bytes)
      : services(pc), image(image_bytes) {}

  // The console services' state (screen segment, pop-ups, insert mode, ...);
  // the console library's own state is the Pc's `console`.
  console::Services services;
  std::span<const uint8_t> image;
  store::ManuscriptStore store;

  std::vector<std::string> args;  // command-line parameters, program name excluded
  // A document opened from a file or standard input, rather than a described
  // manuscript: it starts on its first line even when it has a menu, and its
  // bars offer only the commands that act on it.
  bool opened_document = false;

  ViewState view;
  Palette palette;
  uint8_t CurrentScheme = 0;
  console::AdapterKind AdapterKind = console::AdapterKind::kEgaVga;
  uint8_t StartupAttr = 0x07;
  PString MarginString;
  uint8_t MenuSelection = 1;
};

inline platform::Pc& Machine(Viewer& vw) { return *vw.services.pc; }

}  // namespace quire::viewer
