// The output's own state: the range the last P or T chose, the file name T
// offers, the outcome of the last file operation and the printer's state.
#pragma once

#include <cstdint>

#include "base/pstring.h"

namespace quire::output {

// The lines to output, both ends inclusive; RangeLast below RangeFirst
// outputs no line. 64-bit for documents; a described manuscript's lines fit
// its 16 bits.
struct OutputRange {
  uint64_t RangeFirst = 0;
  uint64_t RangeLast = 0;
};

struct PrintState {
  bool PrinterKind = false;      // true: HP laser; false: Epson dot matrix
  PString PrinterCodeTable[7];   // bold on/off, italic on/off, underline on/off, page length
  int16_t PageLength = 66;
  uint16_t PageNumber = 1;
  bool channel_failed = false;   // a write to the printer channel failed
  bool cancelled = false;        // Esc while the channel took no bytes
};

struct OutputState {
  OutputRange range;
  PString OutputFileName;  // at most 80
  bool IOErrorFlag = false;
  PrintState print;
};

// The state at start-up: no file name offered yet.
inline void ResetOutput(OutputState& o) { o.OutputFileName.clear(); }

}  // namespace quire::output
