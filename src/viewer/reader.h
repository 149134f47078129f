// The reader's program-wide records, held in one context record that every
// operation of the viewer, the search and the output receives by reference.
// Names of the described state (TopLine, TextAttr, ...) keep their CamelCase
// so they read as the description names them; our own additions are snake_case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/pstring.h"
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

struct OutputRange {
  uint16_t RangeFirst = 0;
  uint16_t RangeLast = 0;
};

struct SearchState {
  PString SearchText;   // at most 80
  PString SearchKey;    // SearchText upper-cased, at most 80
  bool GlobalSearch = true;
  bool RepeatSearch = false;
  uint16_t LastFoundLine = 0;
  // The range of the last F, kept apart from the output's range so that a
  // repeated search scans its own range whatever an output command chose.
  OutputRange range;
};

struct PrintState {
  bool PrinterKind = false;      // true: HP laser; false: Epson dot matrix
  PString PrinterCodeTable[7];   // bold on/off, italic on/off, underline on/off, page length
  int16_t PageLength = 66;
  uint16_t PageNumber = 1;
  bool channel_failed = false;   // a write to the printer channel failed
  bool cancelled = false;        // Esc while the channel took no bytes
};

struct Reader {
  Reader(platform::Pc& pc, std::span<const uint8_t> image_bytes)
      : services(pc), image(image_bytes) {}

  // The console services' state (screen segment, pop-ups, extended-key
  // flag, ...); the console library's own state is the Pc's `console`.
  console::Services services;
  std::span<const uint8_t> image;
  store::ManuscriptStore store;

  std::vector<std::string> args;  // command-line parameters, program name excluded
  // An opened document starts on its first line even when it has a menu.
  bool start_on_text = false;

  ViewState view;
  Palette palette;
  uint8_t CurrentScheme = 0;
  uint8_t AdapterKind = 3;
  uint8_t StartupAttr = 0x07;
  PString MarginString;
  uint8_t MenuSelection = 1;
  uint8_t EscapeFlag = 0;

  // The last key the command loop read.
  uint8_t last_key = 0;
  bool last_key_extended = false;

  SearchState search;
  OutputRange range;
  PString OutputFileName;  // at most 80
  bool IOErrorFlag = false;
  PrintState print;
};

inline platform::Pc& Machine(Reader& r) { return *r.services.pc; }

}  // namespace quire::viewer
