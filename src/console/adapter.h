// Display adapter and timer set-up: bright backgrounds instead of blinking
// for the run, and timer channel 0 in mode 2 with an exit procedure that puts
// it back into mode 3 however the program ends.
#pragma once

#include <cstdint>

#include "console/services.h"

namespace quire::console {

void SetBrightBackground(Services& c, uint8_t kind);
void RestoreBlink(Services& c, uint8_t kind);
void TimerSetup(Services& c);
void TimerRestore(Services& c);

}  // namespace quire::console
