// Display adapter and timer set-up: bright backgrounds instead of blinking
// for the run, and timer channel 0 in mode 2 with an exit procedure that puts
// it back into mode 3 however the program ends.
#pragma once

#include <cstdint>

#include "console/services.h"

namespace quire::console {

// The display adapter, as the start-up finds it. Bit 7 of an attribute
// means a bright background on the colour kinds once SetBrightBackground
// has run; a monochrome adapter keeps its own meaning.
enum class AdapterKind : uint8_t {
  kMonochrome = 1,
  kColour = 2,   // colour without EGA or VGA: the mode control port
  kEgaVga = 3,   // the video BIOS switch
};

void SetBrightBackground(Services& c, AdapterKind kind);
void RestoreBlink(Services& c, AdapterKind kind);
void TimerSetup(Services& c);
void TimerRestore(Services& c);

}  // namespace quire::console
