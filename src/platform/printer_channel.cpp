// The printer channel: a printer device, a file appended to, or a pipe to a
// spooler command, passing every byte on unchanged and never blocking.
#include "platform/printer_channel.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quire::platform {

namespace {

constexpr uint8_t kReady = 0x90;     // not busy, selected
constexpr uint8_t kNoPrinter = 0x08;  // I/O error, busy, not selected

// How long Close gives a spooler to end before leaving it running.
constexpr int kSpoolerGraceMs = 200;
// A device that reports itself writable but refuses bytes is asked again
// after this long, so that the wait does not spin.
constexpr int kRetryMs = 10;

bool IsCharacterDevice(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Opens a printer device for writing without waiting: the kernel refuses a
// waiting open while the printer is off line or out of paper. Status tells
// the printer's state when a print starts.
int OpenDevice(const char* path) {
  return ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// A file is created or appended to; a FIFO opens only once it has a reader
// (ENXIO until then) and never waits for one.
int OpenFile(const char* path) {
  return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
}

uint64_t NowMs() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace

PrinterChannel::~PrinterChannel() { Close(); }

void PrinterChannel::Open(const std::string& setting) {
  Close();
  ::signal(SIGPIPE, SIG_IGN);
  if (setting.empty()) {
    for (const char* path : {"/dev/usb/lp0", "/dev/lp0"}) {
      if (::access(path, F_OK) != 0) continue;
      fd_ = OpenDevice(path);
      if (fd_ >= 0) kind_ = Kind::kDevice;
      return;
    }
    return;
  }

  if (setting[0] == '|') {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string command = setting.substr(1);
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (pid == 0) {
      // The spooler reads the channel; its own messages would land on the
      // reader's screen, so they go nowhere.
      ::signal(SIGPIPE, SIG_DFL);
      ::dup2(fds[0], STDIN_FILENO);
      const int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
      }
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    fd_ = fds[1];
    child_pid_ = pid;
    kind_ = Kind::kPipe;
    return;
  }

  if (IsCharacterDevice(setting.c_str())) {
    fd_ = OpenDevice(setting.c_str());
    if (fd_ >= 0) kind_ = Kind::kDevice;
    return;
  }
  fd_ = OpenFile(setting.c_str());
  if (fd_ >= 0) {
    kind_ = Kind::kFile;
  } else if (errno == ENXIO) {
    kind_ = Kind::kWaitingFifo;
    path_ = setting;
  }
}

uint8_t PrinterChannel::Status() {
  switch (kind_) {
    case Kind::kNone:
      return kNoPrinter;
    case Kind::kWaitingFifo:
      fd_ = OpenFile(path_.c_str());
      if (fd_ < 0) return kNoPrinter;
      kind_ = Kind::kFile;
      return kReady;
    case Kind::kFile:
    case Kind::kPipe:
      return kReady;
    case Kind::kDevice: {
      // The port's status lines as the kernel reads them: bit 7 not busy,
      // 6 acknowledge (low active), 5 paper out, 4 selected, 3 error (low
      // active). The BIOS byte has acknowledge and error the other way up.
      int lines = 0;
      if (::ioctl(fd_, LPGETSTATUS, &lines) != 0) return kReady;
      return static_cast<uint8_t>((lines & 0xF8) ^ 0x48);
    }
  }
  return kNoPrinter;
}

PrinterWriteResult PrinterChannel::Write(std::span<const uint8_t> bytes, size_t* written,
                                         int input_fd, int timeout_ms) {
  if (fd_ < 0 || (kind_ != Kind::kDevice && kind_ != Kind::kFile && kind_ != Kind::kPipe))
    return PrinterWriteResult::kFailed;
  const uint64_t deadline = timeout_ms >= 0 ? NowMs() + static_cast<uint64_t>(timeout_ms) : 0;
  bool said_writable = false;  // the last wait ended with the channel writable
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      *written += static_cast<size_t>(n);
      said_writable = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return PrinterWriteResult::kFailed;

    // The channel takes nothing now: wait for it and the input together.
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const uint64_t now = NowMs();
      if (now >= deadline) return PrinterWriteResult::kPaused;
      wait_ms = static_cast<int>(deadline - now);
    }
    struct pollfd fds[2] = {{fd_, POLLOUT, 0}, {input_fd, POLLIN, 0}};
    struct pollfd* watched = fds;
    nfds_t count = input_fd >= 0 ? 2 : 1;
    if (said_writable) {
      // Writable by poll, refused by write: only the input and a short
      // pause until the next try.
      wait_ms = wait_ms < 0 ? kRetryMs : std::min(wait_ms, kRetryMs);
      watched = fds + 1;
      count = input_fd >= 0 ? 1 : 0;
    }
    const int ready = ::poll(watched, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return PrinterWriteResult::kFailed;
    }
    if (input_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
      return PrinterWriteResult::kPaused;
    said_writable = fds[0].revents & POLLOUT;
    // A broken channel (POLLERR, POLLHUP) shows as a failed write next.
  }
  return PrinterWriteResult::kDone;
}

void PrinterChannel::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (child_pid_ > 0) {
    // Closing the pipe tells the spooler the job is complete. One that ends
    // soon is collected; one still busy keeps running on its own.
    const uint64_t until = NowMs() + kSpoolerGraceMs;
    for (;;) {
      const pid_t got = ::waitpid(child_pid_, nullptr, WNOHANG);
      if (got != 0 || NowMs() >= until) break;
      struct timespec pause {0, 5 * 1000000L};
      ::nanosleep(&pause, nullptr);
    }
  }
  child_pid_ = -1;
  kind_ = Kind::kNone;
  path_.clear();
}

}  // namespace quire::platform
