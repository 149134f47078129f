// The terminal back end: presents the emulated PC on a real terminal (its
// capabilities from terminfo, our own presenter writing each frame at once)
// and turns the terminal's keys into BIOS key codes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/backend.h"

namespace quire::platform {

class TerminalBackend final : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;  // puts the terminal back if Finish did not
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Takes over the terminal (alternate screen, keys, colours, signal
  // handlers that put it back on every end) and opens the printer channel.
  // When standard input is not a terminal, keys and screen go through
  // /dev/tty. False with a message when there is no usable terminal.
  bool Start(std::string* error);
  // The same on another terminal: input read from input_fd, output written
  // to output_fd (both a terminal, e.g. the two sides of a pseudo-terminal).
  bool Start(std::string* error, int input_fd, int output_fd);
  // Puts the terminal back as it was and writes the console library's
  // transcript (pc.console.transcript) on the normal screen.
  void Finish(const Pc& pc);

  // The Pc's rows are chosen once, from the terminal's size when it is made.
  // With restarts allowed, a resize to a usable size with other rows before
  // the program's first key ends the program run (through Halt); TakeRestart
  // then says so once, and the caller makes a new Pc, which gets the rows the
  // terminal has now, and runs the program again.
  void AllowRestart(bool allow);
  // The Pcs made from now on have a document's screen (the terminal's
  // columns and rows, following its resizes) or the described one.
  void UseDocumentScreen(bool document);
  bool TakeRestart();

  MachineConfig Config() override;
  void Present(const Pc& pc) override;
  void ReadInput(Pc& pc, bool block) override;
  void Pause(Pc& pc, int milliseconds) override;
  uint64_t NowMs() override;
  void Bell() override;
  void PrinterOpen() override;
  uint8_t PrinterStatus() override;
  PrinterWriteResult PrinterWrite(Pc& pc, std::span<const uint8_t> bytes,
                                  size_t* written) override;

  struct State;  // defined in the implementation

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quire::platform
