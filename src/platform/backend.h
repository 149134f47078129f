// The one interface with virtual functions: what a back end does for the
// emulated PC. The terminal back end presents on a real terminal; the
// headless back end runs scripted tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace quire::platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // The machine to emulate; read once when the Pc is made.
  virtual MachineConfig Config() = 0;
  // Shows the video memory, cursor and blink bit as they are now.
  virtual void Present(const Pc& pc) = 0;
  // Moves waiting input into the Pc (keys into pc.keys, Ctrl+Break through
  // SignalBreak). With block, waits until at least one key or a break came.
  virtual void ReadInput(Pc& pc, bool block) = 0;
  // A timed pause; the screen has just been presented.
  virtual void Pause(Pc& pc, int milliseconds) = 0;
  // A monotonic clock in milliseconds (virtual in tests).
  virtual uint64_t NowMs() = 0;
  // Byte 7 written to the console.
  virtual void Bell() = 0;
  // Where the Pc records its port writes and the BIOS calls that matter,
  // or nullptr (the default) for a back end that records nothing.
  virtual std::vector<std::string>* EventLog() { return nullptr; }
  // Whether the program finishes its work beside the keys (Pc::work_fd)
  // before it waits for each key: a scripted back end wants every key to
  // find that work done, so that a run does not depend on a thread's speed.
  virtual bool FinishesWorkBeforeKeys() { return false; }

  // The printer channel (LPT1).
  virtual void PrinterOpen() = 0;
  virtual uint8_t PrinterStatus() = 0;  // INT 17h status byte; 90h is ready
  // Writes bytes to the channel, adding the bytes taken to *written. Never
  // waits for the channel alone: while it takes nothing, the wait also ends
  // for keyboard input (and in time to tell Esc from a key sequence), with
  // kPaused; keys are read by ReadInput as ever.
  virtual PrinterWriteResult PrinterWrite(Pc& pc, std::span<const uint8_t> bytes,
                                          size_t* written) = 0;
};

}  // namespace quire::platform
