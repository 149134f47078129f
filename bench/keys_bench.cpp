// Key to screen on a pseudo-terminal: the time from a key written to the
// terminal until the program's last byte of the new screen arrives, and the
// bytes written per key, for a bound reader and for `less` showing the same
// text at the same terminal size (80 x 25).
//
// The reader is bound in place from $QUIRE_BUILD_DIR/quire-reader (or the
// build directory above this benchmark) with a generated manuscript.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind/image_writer.h"
#include "store/bound_image.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 4000;
constexpr int kQuietMs = 40;  // output is complete after this long without a byte

std::string Line(int n) {
  static const char* kWords[] = {"manuscript", "reader", "page", "line", "screen", "section",
                                 "the",        "of",     "and",  "a",    "terminal", "key"};
  std::string s = "Line " + std::to_string(n) + ":";
  unsigned x = static_cast<unsigned>(n) * 2654435761u;
  while (s.size() < 72) {
    x = x * 1103515245u + 12345u;
    s += " ";
    s += kWords[(x >> 16) % 12];
  }
  return s.substr(0, 76);
}

std::string BuildDir() {
  if (const char* d = std::getenv("QUIRE_BUILD_DIR")) return d;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));     // .../bench
  return path.substr(0, path.rfind('/'));     // the build directory
}

struct Fixture {
  std::string dir, book, text;
  bool ok = false;
  std::string error;
  ~Fixture() {  // the files live for the run only
    if (!book.empty()) unlink(book.c_str());
    if (!text.empty()) unlink(text.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
};

// Writes the text file and the bound reader once per run.
const Fixture& GetFixture() {
  static Fixture f;
  static const bool done = [] {
    char tmpl[] = "/tmp/quire-keys-XXXXXX";
    if (!mkdtemp(tmpl)) {
      f.error = "mkdtemp failed";
      return true;
    }
    f.dir = tmpl;
    f.text = f.dir + "/text.txt";
    f.book = f.dir + "/book";

    quire::bind::ImageDescription d;
    d.title = "Key benchmark";
    std::ofstream text(f.text);
    for (int i = 1; i <= kLines; ++i) {
      d.lines.push_back(Line(i));
      text << Line(i) << "\n";
    }
    text.close();
    std::string error;
    const std::vector<uint8_t> image = quire::bind::WriteImage(d, &error);
    if (image.empty()) {
      f.error = "image: " + error;
      return true;
    }
    std::ifstream reader(BuildDir() + "/quire-reader", std::ios::binary);
    if (!reader) {
      f.error = "no quire-reader in " + BuildDir() + " (set QUIRE_BUILD_DIR)";
      return true;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(reader)),
                               std::istreambuf_iterator<char>());
    const uint64_t offset = bytes.size();
    bytes.insert(bytes.end(), image.begin(), image.end());
    const auto trailer = quire::store::MakeTrailer(offset, image);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    std::ofstream out(f.book, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    chmod(f.book.c_str(), 0755);
    f.ok = true;
    return true;
  }();
  (void)done;
  return f;
}

// A program running on the slave side of a pseudo-terminal of 80 x 25.
struct PtyChild {
  int master = -1;
  pid_t pid = -1;

  bool Start(const std::vector<std::string>& argv) {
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
      ws.ws_row = 25;
      ws.ws_col = 80;
      ioctl(slave, TIOCSWINSZ, &ws);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("LESS");
      unsetenv("LESSOPEN");
      unsetenv("LESSCLOSE");
      unsetenv("NO_COLOR");
      setenv("LESSHISTFILE", "-", 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  // Reads until the program has been quiet for kQuietMs; returns the bytes
  // read and sets *last to the arrival time of the last of them.
  size_t Drain(Clock::time_point* last) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      const int r = poll(&p, 1, kQuietMs);
      if (r <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
      if (last) *last = Clock::now();
    }
    return total;
  }

  void Send(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) < 0) std::perror("write");
  }

  void Stop(const std::string& quit) {
    if (pid > 0) {
      Send(quit);
      Drain(nullptr);
      kill(pid, SIGTERM);
      Drain(nullptr);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    if (master >= 0) close(master);
  }
};

struct Program {
  const char* name;
  bool reader;  // the bound reader (else less)
};

struct KeyCase {
  const char* name;
  std::string key;
  int presses_before_reset;
};

void KeyToScreen(benchmark::State& state, Program program, KeyCase key) {
  const Fixture& f = GetFixture();
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  PtyChild child;
  const std::vector<std::string> argv =
      program.reader ? std::vector<std::string>{f.book} : std::vector<std::string>{"less", f.text};
  if (!child.Start(argv)) {
    state.SkipWithError("cannot start the program on a pseudo-terminal");
    return;
  }
  Clock::time_point last;
  usleep(200 * 1000);
  child.Drain(&last);  // the first screen

  // Home for the reader, g for less: back to the top before the end is
  // reached, so that every timed key moves the view.
  const std::string reset = program.reader ? "\x1bOH" : "g";
  size_t bytes = 0;
  int presses = 0;
  for (auto _ : state) {
    if (presses == key.presses_before_reset) {
      child.Send(reset);
      child.Drain(&last);
      presses = 0;
    }
    const Clock::time_point sent = Clock::now();
    last = sent;
    child.Send(key.key);
    const size_t n = child.Drain(&last);
    bytes += n;
    ++presses;
    state.SetIterationTime(std::chrono::duration<double>(last - sent).count());
  }
  state.counters["bytes_per_key"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  child.Stop("q");  // both quit on q
}

const Program kReader{"reader", true};
const Program kLess{"less", false};
// Terminal key sequences of xterm in keypad-transmit mode.
const KeyCase kPgDn{"PgDn", "\x1b[6~", 150};
const KeyCase kDown{"Down", "\x1bOB", 1000};

int Register() {
  for (const Program& p : {kReader, kLess}) {
    for (const KeyCase& k : {kPgDn, kDown}) {
      benchmark::RegisterBenchmark((std::string("KeyToScreen/") + p.name + "/" + k.name).c_str(),
                                   [p, k](benchmark::State& s) { KeyToScreen(s, p, k); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(100);
    }
  }
  return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
