// The printer channel (LPT1): a device, a file (appended to) or a pipe to a
// spooler command, named by QUIRE_PRINTER; unset, /dev/usb/lp0 or /dev/lp0
// when present, otherwise no printer, which reports not ready. Nothing here
// ever blocks: a channel that takes no bytes hands control back so that the
// keyboard stays live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/pc.h"

namespace quire::platform {

class PrinterChannel {
 public:
  PrinterChannel() = default;
  ~PrinterChannel();
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  // Opens the channel named by `setting` (the value of QUIRE_PRINTER, or
  // empty for the default devices), without waiting: a FIFO that nobody
  // reads yet is not ready, and is opened again at every Status until it has
  // a reader. SIGPIPE is ignored from here on, so that a reader or spooler
  // that went away gives a failed write instead of ending the program.
  void Open(const std::string& setting);
  // INT 17h status byte: 90h when ready; not ready without a channel (or
  // with a FIFO nobody reads), and a device's real state where the kernel
  // reports one.
  uint8_t Status();
  // Writes bytes, every byte unchanged, adding the bytes taken to *written.
  // kDone when all are written; kFailed when the channel failed (a spooler or
  // FIFO reader that went away, a full disk); kPaused when the channel takes
  // no more for now and either input_fd (when not -1) became readable or
  // timeout_ms (when not -1) passed: the caller reads its input and calls
  // again with the bytes left.
  PrinterWriteResult Write(std::span<const uint8_t> bytes, size_t* written, int input_fd = -1,
                           int timeout_ms = -1);
  // Closes the channel. A spooler still running is given a moment to end
  // and is otherwise left to finish on its own.
  void Close();

 private:
  enum class Kind { kNone, kDevice, kFile, kWaitingFifo, kPipe };
  Kind kind_ = Kind::kNone;
  int fd_ = -1;
  int child_pid_ = -1;
  std::string path_;  // the FIFO waiting for a reader
};

}  // namespace quire::platform
