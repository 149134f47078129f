// The printer channel (LPT1): a device, a file (appended to) or a pipe to a
// spooler command, named by QUIRE_PRINTER; unset, /dev/usb/lp0 or /dev/lp0
// when present, otherwise no printer, which reports not ready.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quire::platform {

class PrinterChannel {
 public:
  PrinterChannel() = default;
  ~PrinterChannel();
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  // Opens the channel named by `setting` (the value of QUIRE_PRINTER, or
  // empty for the default devices).
  void Open(const std::string& setting);
  // INT 17h status byte: 90h when ready; not ready without a channel, and a
  // device's real state where the kernel reports one.
  uint8_t Status();
  // Every byte unchanged; false when the write failed (a spooler that went
  // away, a full disk). SIGPIPE never ends the program.
  bool Write(std::span<const uint8_t> bytes);
  void Close();

 private:
  enum class Kind { kNone, kDevice, kFile, kPipe };
  Kind kind_ = Kind::kNone;
  int fd_ = -1;
  int child_pid_ = -1;
};

}  // namespace quire::platform
