// Display adapter and timer set-up: the meaning of attribute bit 7 per
// adapter kind, and timer channel 0 in mode 2 for the run, put back into
// mode 3 by an exit procedure however the program ends.
#include "console/adapter.h"

namespace quire::console {

namespace {

using platform::kModeControlPort;
using platform::kTimerChannel0Port;
using platform::kTimerCommandPort;

void SetBlinkBit(Services& c, AdapterKind kind, bool blink) {
  if (kind == AdapterKind::kColour) {
    // 80x25 text, video on; bit 5 enables blinking.
    platform::PortOut(*c.pc, kModeControlPort, blink ? 0x29 : 0x09);
  } else if (kind == AdapterKind::kEgaVga) {
    platform::BiosSetBlink(*c.pc, blink);
  }
}

// Channel 0, low byte then high byte, binary, in the mode the command byte
// selects, with the full count (0 stands for 65,536).
void ProgramTimer(Services& c, uint8_t command) {
  platform::PortOut(*c.pc, kTimerCommandPort, command);
  platform::PortOut(*c.pc, kTimerChannel0Port, 0x00);
  platform::PortOut(*c.pc, kTimerChannel0Port, 0x00);
}

}  // namespace

void SetBrightBackground(Services& c, AdapterKind kind) { SetBlinkBit(c, kind, false); }

void RestoreBlink(Services& c, AdapterKind kind) { SetBlinkBit(c, kind, true); }

void TimerSetup(Services& c) {
  c.saved_exit_proc = c.pc->exit_proc;
  c.pc->exit_proc = [&c] { TimerRestore(c); };
  ProgramTimer(c, 0x34);  // mode 2, rate generator
}

void TimerRestore(Services& c) {
  // The older exit procedures run next. The saved one is moved out first:
  // this procedure may be the very function object being replaced.
  std::function<void()> older = std::move(c.saved_exit_proc);
  c.saved_exit_proc = nullptr;
  c.pc->exit_proc = std::move(older);
  ProgramTimer(c, 0x36);  // mode 3, square wave
}

}  // namespace quire::console
