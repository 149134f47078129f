// Quire against `less` on a pseudo-terminal, both in the same run on the same
// 16,001-line text at 80 x 25, on tmux-256color and xterm-256color: the time
// from a key to the last byte of the new screen and the bytes sent, per PgDn
// and per Down; the time from the start to the first full screen; a search
// whose only hit is the last line; the peak resident memory. A table of the
// ratios (Quire / less) follows the benchmark output.
//
// The reader is bound in place from $QUIRE_BUILD_DIR/quire-reader (or the
// build directory above this benchmark) with a generated manuscript.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pty_driver.h"

namespace {

using quire::bench::PtyChild;
using quire::bench::PtyClock;
using quire::bench::PtyOptions;

constexpr int kLines = 16001;
constexpr const char* kNeedle = "zanzibar";  // on the last line only

// Prose-like lines of 0 to 76 bytes from a small vocabulary (so that 16,001
// of them fit one image once compressed), every 9th one empty.
std::string Line(int n) {
  static const char* kWords[] = {"manuscript", "reader", "page", "line", "screen", "section",
                                 "the",        "of",     "and",  "a",    "terminal", "key"};
  if (n == kLines) return std::string("The last line holds the word ") + kNeedle + ".";
  if (n % 9 == 0) return "";
  unsigned x = static_cast<unsigned>(n) * 2654435761u;
  const size_t length = 20 + (x >> 9) % 57;
  std::string s = "Line " + std::to_string(n) + ":";
  while (s.size() < length) {
    x = x * 1103515245u + 12345u;
    s += " ";
    s += kWords[(x >> 16) % 12];
  }
  return s.substr(0, length);
}

std::string BuildDir() {
  if (const char* d = std::getenv("QUIRE_BUILD_DIR")) return d;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));  // .../bench
  return path.substr(0, path.rfind('/'));  // the build directory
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

    const std::string source = f.dir + "/book.qsrc";
    std::ofstream text(f.text), src(source);
    src << "@title Key benchmark\n@compress on\n";
    for (int i = 1; i <= kLines; ++i) {
      text << Line(i) << "\n";
      src << Line(i) << "\n";
    }
    text.close();
    src.close();
    const std::string command = BuildDir() + "/quire-bind bind " + source + " --reader " +
                                BuildDir() + "/quire-reader -o " + f.book + " >/dev/null";
    const int rc = std::system(command.c_str());
    unlink(source.c_str());
    if (rc != 0) {
      f.error = "binding failed: " + command;
      return true;
    }
    chmod(f.book.c_str(), 0755);
    f.ok = true;
    return true;
  }();
  (void)done;
  return f;
}

struct Program {
  const char* name;
  bool reader;  // the bound reader (else less)
};
const Program kReader{"quire", true};
const Program kLess{"less", false};

// What each benchmark measured, for the ratio table.
struct Result {
  double us = 0;
  double bytes = 0;
  double rss_kb = 0;
};
std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}
std::string Key(const std::string& term, const Program& p, const std::string& what) {
  return term + "/" + p.name + "/" + what;
}

bool StartChild(benchmark::State& state, PtyChild& child, const Program& p,
                const std::string& term) {
  const Fixture& f = GetFixture();
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return false;
  }
  PtyOptions o;
  o.term = term;
  o.quiet_ms = 30;
  const std::vector<std::string> argv =
      p.reader ? std::vector<std::string>{f.book} : std::vector<std::string>{"less", f.text};
  if (!child.Start(argv, o)) {
    state.SkipWithError("cannot start the program on a pseudo-terminal");
    return false;
  }
  return true;
}

// Home for the reader, g for less: back to the top.
std::string Reset(const Program& p) { return p.reader ? "\x1b[H" : "g"; }

void KeyToScreen(benchmark::State& state, Program p, std::string term, std::string name,
                 std::string key, int presses_before_reset) {
  PtyChild child;
  if (!StartChild(state, child, p, term)) return;
  PtyClock::time_point last;
  child.Drain(&last);  // the first screen
  size_t bytes = 0;
  int presses = 0;
  double total_us = 0;
  for (auto _ : state) {
    if (presses == presses_before_reset) {
      child.Send(Reset(p));
      child.Drain(&last);
      presses = 0;
    }
    const PtyClock::time_point sent = PtyClock::now();
    last = sent;
    child.Send(key);
    bytes += child.Drain(&last);
    ++presses;
    const double s = std::chrono::duration<double>(last - sent).count();
    total_us += s * 1e6;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / n;
  Results()[Key(term, p, name)] = {total_us / n, static_cast<double>(bytes) / n, 0};
  child.Stop("q");
}

// From the start of the program to the last byte of its first screen; the
// peak resident memory once it has quit.
void StartToScreen(benchmark::State& state, Program p, std::string term) {
  double total_us = 0, rss = 0;
  for (auto _ : state) {
    PtyChild child;
    const PtyClock::time_point started = PtyClock::now();
    if (!StartChild(state, child, p, term)) return;
    PtyClock::time_point last = started;
    child.Drain(&last);
    const double s = std::chrono::duration<double>(last - started).count();
    state.SetIterationTime(s);
    total_us += s * 1e6;
    child.Stop("q");
    rss += static_cast<double>(child.peak_rss_kb);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["peak_rss_kb"] = rss / n;
  Results()[Key(term, p, "start")] = {total_us / n, 0, rss / n};
}

// A search from the top whose only hit is the last line: the time from the
// key that starts it to the last byte of the screen that shows the hit.
void SearchToScreen(benchmark::State& state, Program p, std::string term) {
  PtyChild child;
  if (!StartChild(state, child, p, term)) return;
  PtyClock::time_point last;
  child.Drain(&last);
  double total_us = 0;
  for (auto _ : state) {
    child.Send(Reset(p));
    child.Drain(&last);
    if (p.reader) {
      child.Send("f");  // Find: the text, then Enter for the global scope
      child.Drain(&last);
      child.Send(kNeedle);
      child.Drain(&last);
      child.Send("\r");
      child.Drain(&last);
    } else {
      child.Send("/");
      child.Drain(&last);
      child.Send(kNeedle);
      child.Drain(&last);
    }
    const PtyClock::time_point sent = PtyClock::now();
    last = sent;
    child.Send("\r");
    child.Drain(&last);
    const double s = std::chrono::duration<double>(last - sent).count();
    state.SetIterationTime(s);
    total_us += s * 1e6;
  }
  Results()[Key(term, p, "search")] = {total_us / static_cast<double>(state.iterations()), 0, 0};
  child.Stop("q");
}

const char* kTerms[] = {"tmux-256color", "xterm-256color"};

int Register() {
  for (const char* term : kTerms) {
    for (const Program& p : {kReader, kLess}) {
      const std::string prefix = std::string(term) + "/" + p.name + "/";
      struct KeyCase {
        const char* name;
        const char* key;
        int presses;
      };
      // The keys as both terminals send them in keypad-transmit mode (less
      // turns it on; Quire reads both forms).
      for (const KeyCase k : {KeyCase{"PgDn", "\x1b[6~", 150}, KeyCase{"Down", "\x1bOB", 1000}}) {
        benchmark::RegisterBenchmark(("KeyToScreen/" + prefix + k.name).c_str(),
                                     [p, term, k](benchmark::State& s) {
                                       KeyToScreen(s, p, term, k.name, k.key, k.presses);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(100);
      }
      benchmark::RegisterBenchmark(("StartToScreen/" + prefix).c_str(),
                                   [p, term](benchmark::State& s) { StartToScreen(s, p, term); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(20);
      benchmark::RegisterBenchmark(("SearchToScreen/" + prefix).c_str(),
                                   [p, term](benchmark::State& s) { SearchToScreen(s, p, term); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(10);
    }
  }
  return 0;
}
const int kRegistered = Register();

void PrintRatios() {
  auto& r = Results();
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nQuire / less (lower is better)\n");
  std::printf("%-15s %-8s %10s %10s %7s %9s %9s %7s\n", "terminal", "measure", "quire", "less",
              "ratio", "quire B", "less B", "B ratio");
  for (const char* term : kTerms) {
    for (const char* what : {"PgDn", "Down", "start", "search"}) {
      const Result q = r[Key(term, kReader, what)], l = r[Key(term, kLess, what)];
      std::printf("%-15s %-8s %8.0fus %8.0fus %7.2f", term, what, q.us, l.us, ratio(q.us, l.us));
      if (q.bytes > 0 || l.bytes > 0) {
        std::printf(" %9.0f %9.0f %7.2f", q.bytes, l.bytes, ratio(q.bytes, l.bytes));
      }
      std::printf("\n");
    }
    const Result q = r[Key(term, kReader, "start")], l = r[Key(term, kLess, "start")];
    std::printf("%-15s %-8s %8.0fKB %8.0fKB %7.2f\n", term, "peak RSS", q.rss_kb, l.rss_kb,
                ratio(q.rss_kb, l.rss_kb));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
