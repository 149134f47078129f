// Display adapter and timer set-up: bright backgrounds instead of blinking
// for the run, and timer channel 0 in mode 2 with an exit procedure that puts
// it back into mode 3 however the program ends.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace quire::console {

void SetBrightBackground(Console& c, uint8_t kind);
void RestoreBlink(Console& c, uint8_t kind);
void TimerSetup(Console& c);
void TimerRestore(Console& c);

}  // namespace quire::console
