// A program run on the slave side of a pseudo-terminal for benchmarks: start
// it with a chosen size, TERM and environment, send keys, read what it writes
// until it has been quiet for a while (counting bytes and the time of the last
// one), measure its peak resident memory when it ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quire::bench {

using PtyClock = std::chrono::steady_clock;

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  // Extra variables set in the child (name, value); an empty value unsets.
  std::vector<std::pair<std::string, std::string>> env;
  int quiet_ms = 40;  // output is complete after this long without a byte
};

struct PtyChild {
  int master = -1;
  pid_t pid = -1;
  int quiet_ms = 40;
  // Set by Stop: the program's peak resident set since its exec (VmHWM, read
  // before it quits), else the child's ru_maxrss, which also counts the
  // forked copy of the benchmark from before the exec.
  long peak_rss_kb = 0;
  std::string captured;  // every byte read, when keep_output is set
  bool keep_output = false;

  bool Start(const std::vector<std::string>& argv, const PtyOptions& o = {}) {
    quiet_ms = o.quiet_ms;
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* slave_name = ptsname(master);
    if (!slave_name) return false;
    const std::string slave_path = slave_name;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      setsid();
      const int slave = open(slave_path.c_str(), O_RDWR);
      if (slave < 0) _exit(127);
      ioctl(slave, TIOCSCTTY, 0);
      winsize ws{};
      ws.ws_row = static_cast<unsigned short>(o.rows);
      ws.ws_col = static_cast<unsigned short>(o.cols);
      ioctl(slave, TIOCSWINSZ, &ws);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master);
      setenv("TERM", o.term.c_str(), 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      for (const char* v : {"LESS", "LESSOPEN", "LESSCLOSE", "NO_COLOR", "ESCDELAY"}) unsetenv(v);
      setenv("LESSHISTFILE", "-", 1);
      // Each run starts afresh, as less does: a place Quire remembered from
      // the run before (the end, after a search for the last line) would
      // start the next one elsewhere.
      setenv("QUIRE_NO_REMEMBER", "1", 1);
      for (const auto& [name, value] : o.env) {
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  // Waits up to timeout_ms for the program's first output, without reading
  // it: a start that takes longer than quiet_ms is not taken for silence.
  bool AwaitOutput(int timeout_ms) {
    pollfd p{master, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
  }

  // Reads until the program has been quiet for quiet_ms; returns the bytes
  // read and sets *last to the arrival time of the last of them.
  size_t Drain(PtyClock::time_point* last) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      const int r = poll(&p, 1, quiet_ms);
      if (r <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
      if (keep_output) captured.append(buf, static_cast<size_t>(n));
      if (last) *last = PtyClock::now();
    }
    return total;
  }

  // Reads until the bytes read so far end with `tail` (or timeout_ms passes
  // without it); true when it came. *last is the time of the last byte.
  // Whether the output shows `text`, where the program may have stepped
  // over cells the screen already held (ESC [ n C, a cursor move right)
  // instead of writing them: a skipped cell matches any character.
  static bool Shows(std::string_view out, std::string_view text) {
    std::string cells;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\033' && i + 1 < out.size() && out[i + 1] == '[') {
        size_t j = i + 2;
        int n = 0;
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') n = n * 10 + (out[j++] - '0');
        if (j < out.size() && out[j] == 'C') {
          cells.append(static_cast<size_t>(n == 0 ? 1 : std::min(n, 1000)), '\001');
          i = j;
          continue;
        }
      }
      cells.push_back(out[i]);
    }
    for (size_t at = 0; at + text.size() <= cells.size(); ++at) {
      size_t k = 0;
      while (k < text.size() && (cells[at + k] == text[k] || cells[at + k] == '\001')) ++k;
      if (k == text.size()) return true;
    }
    return false;
  }

  bool WaitFor(std::string_view tail, int timeout_ms, PtyClock::time_point* last) {
    std::string seen;
    char buf[65536];
    const auto deadline = PtyClock::now() + std::chrono::milliseconds(timeout_ms);
    while (PtyClock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      if (last) *last = PtyClock::now();
      seen.append(buf, static_cast<size_t>(n));
      if (keep_output) captured.append(buf, static_cast<size_t>(n));
      if (Shows(seen, tail)) return true;
      if (seen.size() > tail.size() * 16 + 65536) seen.erase(0, seen.size() - tail.size() * 16);
    }
    return false;
  }

  // The running program's VmHWM in KB from /proc, or 0.
  long PeakResidentKb() const {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
  }

  void Send(std::string_view keys) {
    if (write(master, keys.data(), keys.size()) < 0) std::perror("write");
  }

  // Sends quit, waits for the end (SIGTERM after a while), and keeps the
  // child's peak resident set.
  void Stop(std::string_view quit) {
    if (pid > 0) {
      const long hwm = PeakResidentKb();
      Send(quit);
      Drain(nullptr);
      int status = 0;
      rusage ru{};
      pid_t done = 0;
      for (int i = 0; i < 50 && done == 0; ++i) {
        done = wait4(pid, &status, WNOHANG, &ru);
        if (done == 0) {
          Drain(nullptr);
        }
      }
      if (done == 0) {
        kill(pid, SIGTERM);
        Drain(nullptr);
        wait4(pid, &status, 0, &ru);
      }
      peak_rss_kb = hwm > 0 ? hwm : ru.ru_maxrss;
      pid = -1;
    }
    if (master >= 0) close(master);
    master = -1;
  }
};

// The build directory: $QUIRE_BUILD_DIR, else the folder above the one
// that holds the running benchmark (build/dev/bench/x -> build/dev).
inline std::string BuildDir() {
  if (const char* d = std::getenv("QUIRE_BUILD_DIR")) return d;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));  // .../bench
  return path.substr(0, path.rfind('/'));  // the build directory
}

}  // namespace quire::bench
