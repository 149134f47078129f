// The printer channel: a printer device, a file appended to, or a pipe to a
// spooler command, passing every byte on unchanged.
#include "platform/printer_channel.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quire::platform {

namespace {

constexpr uint8_t kReady = 0x90;     // not busy, selected
constexpr uint8_t kNoPrinter = 0x08;  // I/O error, busy, not selected

bool IsCharacterDevice(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Opens a printer device for writing. The kernel refuses a plain open while
// the printer is off line or out of paper; opening without waiting and then
// switching back to blocking writes keeps the channel for the whole run, and
// Status tells the printer's state when a print starts.
int OpenDevice(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

PrinterChannel::~PrinterChannel() { Close(); }

void PrinterChannel::Open(const std::string& setting) {
  Close();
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
    // A spooler that goes away must give a failed write, never end the
    // reader.
    ::signal(SIGPIPE, SIG_IGN);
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
  fd_ = ::open(setting.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) kind_ = Kind::kFile;
}

uint8_t PrinterChannel::Status() {
  switch (kind_) {
    case Kind::kNone:
      return kNoPrinter;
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

bool PrinterChannel::Write(std::span<const uint8_t> bytes) {
  if (kind_ == Kind::kNone || fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void PrinterChannel::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (child_pid_ > 0) {
    int status = 0;
    while (::waitpid(child_pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_pid_ = -1;
  kind_ = Kind::kNone;
}

}  // namespace quire::platform
