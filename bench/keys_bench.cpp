// Quire against `less` on a pseudo-terminal, both in the same run on the same
// text at 80 x 25, on tmux-256color and xterm-256color: the time from a key to
// the last byte of the new screen and the bytes sent, per PgDn and per Down;
// the time from the start to the first full screen; a search whose only hit
// is the last line; the peak resident memory. A table of the ratios
// (Quire / less) follows the benchmark output.
//
// Two texts, each its own set of benchmarks:
// - "book": a 16,001-line manuscript of ASCII prose bound in the described
//   image (the reader bound in place from $QUIRE_BUILD_DIR/quire-reader, or
//   the build directory above this benchmark), against less on its text;
// - "utf8": a 16,001-line UTF-8 text of mixed scripts (Cyrillic, Greek, CJK,
//   Hangul, Hebrew, Arabic, emoji, combining marks, tabs) opened as a
//   document by `quire FILE`, against `less FILE`;
// - "wide": the book's text opened as a document at 200 x 60, where it fills
//   the whole width, against less there: PgDn and Down on xterm-256color;
// - "numbered": the book's text as a document at 80 x 25 with its line
//   numbers (-N, for both): PgDn and Down on xterm-256color.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "mixed_text.h"
#include "bench_text.h"
#include "pty_driver.h"

namespace {

using quire::bench::PtyChild;
using quire::bench::PtyClock;
using quire::bench::PtyOptions;

constexpr int kLines = 16001;
constexpr const char* kNeedle = "zanzibar";  // on the last line only

// Prose-like lines of 0 to 76 bytes from a small vocabulary (so that 16,001
// of them fit one image once compressed), every 9th one empty.
std::string Line(int n) { return quire::bench::ProseLine(n, kLines, std::string("The last line holds the word ") + kNeedle + "."); }


struct Fixture {
  std::string dir, book, text, utf8;
  bool ok = false;
  std::string error;
  ~Fixture() {  // the files live for the run only
    if (!book.empty()) unlink(book.c_str());
    if (!text.empty()) unlink(text.c_str());
    if (!utf8.empty()) unlink(utf8.c_str());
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
    f.utf8 = f.dir + "/mixed.txt";
    {
      std::ofstream mixed(f.utf8);
      for (const std::string& line : quire::bench::MixedText(kLines - 1)) mixed << line << "\n";
      mixed << Line(kLines) << "\n";
    }

    const std::string source = f.dir + "/book.qsrc";
    std::ofstream text(f.text), src(source);
    src << "@title Key benchmark\n@compress on\n";
    for (int i = 1; i <= kLines; ++i) {
      text << Line(i) << "\n";
      src << Line(i) << "\n";
    }
    text.close();
    src.close();
    const std::string command = quire::bench::BuildDir() + "/quire-bind bind " + source + " --reader " +
                                quire::bench::BuildDir() + "/quire-reader -o " + f.book + " >/dev/null";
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

// The text under test: the bound book or the UTF-8 document.
enum class Text { kBook, kUtf8, kWide, kNumbered };
const char* TextName(Text t) {
  return t == Text::kBook   ? "book"
         : t == Text::kUtf8 ? "utf8"
         : t == Text::kWide ? "wide"
                            : "numbered";
}

struct Program {
  const char* name;
  bool reader;  // Quire (else less)
};
const Program kReader{"quire", true};
const Program kLess{"less", false};
const Program kPrograms[2] = {kReader, kLess};

// What was measured for one program, for the ratio table: medians.
struct Result {
  double us = 0;
  double bytes = 0;
  double rss_kb = 0;
};
std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}
std::string Key(Text t, const std::string& term, const Program& p, const std::string& what) {
  return std::string(TextName(t)) + "/" + term + "/" + p.name + "/" + what;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool StartChild(benchmark::State& state, PtyChild& child, Text t, const Program& p,
                const std::string& term) {
  const Fixture& f = GetFixture();
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return false;
  }
  PtyOptions o;
  o.term = term;
  o.quiet_ms = 30;
  std::vector<std::string> argv;
  if (t == Text::kBook) argv = p.reader ? std::vector<std::string>{f.book}
                                        : std::vector<std::string>{"less", f.text};
  else argv = {p.reader ? quire::bench::BuildDir() + "/quire" : "less",
               t == Text::kUtf8 ? f.utf8 : f.text};
  if (t == Text::kNumbered) argv.insert(argv.begin() + 1, "-N");
  if (t == Text::kWide) {
    o.cols = 200;
    o.rows = 60;
  }
  if (!child.Start(argv, o)) {
    state.SkipWithError("cannot start the program on a pseudo-terminal");
    return false;
  }
  return true;
}

// Home for the reader, g for less: back to the top.
std::string Reset(const Program& p) { return p.reader ? "\x1b[H" : "g"; }

// Both programs measured in turns within one benchmark, so that a change in
// the machine's load touches both alike. The benchmark's time is Quire's;
// the counters give both medians and the ratio.
void Report(benchmark::State& state, Text t, const std::string& term, const std::string& what,
            const Result (&r)[2]) {
  for (int i = 0; i < 2; ++i) Results()[Key(t, term, kPrograms[i], what)] = r[i];
  state.counters["quire_us"] = r[0].us;
  state.counters["less_us"] = r[1].us;
  state.counters["time_ratio"] = r[1].us > 0 ? r[0].us / r[1].us : 0;
  if (r[1].bytes > 0) state.counters["bytes_ratio"] = r[0].bytes / r[1].bytes;
  if (r[1].rss_kb > 0) state.counters["rss_ratio"] = r[0].rss_kb / r[1].rss_kb;
}

void KeyToScreen(benchmark::State& state, Text t, std::string term, std::string name,
                 std::string key, int presses_before_reset) {
  PtyChild child[2];
  for (int i = 0; i < 2; ++i) {
    if (!StartChild(state, child[i], t, kPrograms[i], term)) return;
  }
  PtyClock::time_point last;
  for (PtyChild& c : child) c.Drain(&last);  // the first screens
  std::vector<double> us[2];
  size_t bytes[2] = {0, 0};
  int presses = 0;
  for (auto _ : state) {
    if (presses == presses_before_reset) {
      for (int i = 0; i < 2; ++i) {
        child[i].Send(Reset(kPrograms[i]));
        child[i].Drain(&last);
      }
      presses = 0;
    }
    for (int i = 0; i < 2; ++i) {
      const PtyClock::time_point sent = PtyClock::now();
      last = sent;
      child[i].Send(key);
      bytes[i] += child[i].Drain(&last);
      us[i].push_back(std::chrono::duration<double>(last - sent).count() * 1e6);
    }
    ++presses;
    state.SetIterationTime(us[0].back() / 1e6);
  }
  const double n = static_cast<double>(state.iterations());
  Result r[2];
  for (int i = 0; i < 2; ++i) r[i] = {Median(us[i]), static_cast<double>(bytes[i]) / n, 0};
  Report(state, t, term, name, r);
  for (PtyChild& c : child) c.Stop("q");  // both quit on q
}

// From the start of the program to the last byte of its first screen; the
// peak resident memory once it has quit.
void StartToScreen(benchmark::State& state, Text t, std::string term) {
  std::vector<double> us[2], rss[2];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      PtyChild child;
      const PtyClock::time_point started = PtyClock::now();
      if (!StartChild(state, child, t, kPrograms[i], term)) return;
      PtyClock::time_point last = started;
      child.AwaitOutput(5000);
      child.Drain(&last);
      us[i].push_back(std::chrono::duration<double>(last - started).count() * 1e6);
      child.Stop("q");
      rss[i].push_back(static_cast<double>(child.peak_rss_kb));
    }
    state.SetIterationTime(us[0].back() / 1e6);
  }
  Result r[2];
  for (int i = 0; i < 2; ++i) r[i] = {Median(us[i]), 0, Median(rss[i])};
  Report(state, t, term, "start", r);
}

// A search from the top whose only hit is the last line: the time from the
// key that starts it to the last byte of the screen that shows the hit.
void SearchToScreen(benchmark::State& state, Text t, std::string term) {
  PtyChild child[2];
  for (int i = 0; i < 2; ++i) {
    if (!StartChild(state, child[i], t, kPrograms[i], term)) return;
  }
  PtyClock::time_point last;
  for (PtyChild& c : child) c.Drain(&last);
  std::vector<double> us[2];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      PtyChild& c = child[i];
      c.Send(Reset(kPrograms[i]));
      c.Drain(&last);
      // Quire: F, the text, Enter, then Enter for the global scope; less: /,
      // the text, Enter.
      c.Send(kPrograms[i].reader ? "f" : "/");
      c.Drain(&last);
      c.Send(kNeedle);
      c.Drain(&last);
      if (kPrograms[i].reader) {
        c.Send("\r");
        c.Drain(&last);
      }
      const PtyClock::time_point sent = PtyClock::now();
      last = sent;
      c.Send("\r");
      c.Drain(&last);
      us[i].push_back(std::chrono::duration<double>(last - sent).count() * 1e6);
    }
    state.SetIterationTime(us[0].back() / 1e6);
  }
  Result r[2];
  for (int i = 0; i < 2; ++i) r[i] = {Median(us[i]), 0, 0};
  Report(state, t, term, "search", r);
  for (PtyChild& c : child) c.Stop("q");
}

const char* kTerms[] = {"tmux-256color", "xterm-256color"};

int Register() {
  for (const Text t : {Text::kBook, Text::kUtf8, Text::kWide, Text::kNumbered}) {
    const std::string text = TextName(t);
    const bool keys_only = t == Text::kWide || t == Text::kNumbered;
    for (const char* term : kTerms) {
      if (keys_only && std::string(term) != "xterm-256color") continue;
      struct KeyCase {
        const char* name;
        const char* key;
        int presses;
      };
      // The keys as both terminals send them in keypad-transmit mode (less
      // turns it on; Quire reads both forms).
      for (const KeyCase k : {KeyCase{"PgDn", "\x1b[6~", 150}, KeyCase{"Down", "\x1bOB", 1000}}) {
        benchmark::RegisterBenchmark(
            ("KeyToScreen/" + text + "/" + term + "/" + k.name).c_str(),
            [t, term, k](benchmark::State& s) { KeyToScreen(s, t, term, k.name, k.key, k.presses); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(200);
      }
      if (keys_only) continue;  // on one terminal
      benchmark::RegisterBenchmark(("StartToScreen/" + text + "/" + term).c_str(),
                                   [t, term](benchmark::State& s) { StartToScreen(s, t, term); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(30);
      benchmark::RegisterBenchmark(("SearchToScreen/" + text + "/" + term).c_str(),
                                   [t, term](benchmark::State& s) { SearchToScreen(s, t, term); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(15);
    }
  }
  return 0;
}
const int kRegistered = Register();

void PrintRatios() {
  auto& r = Results();
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nQuire / less, medians (lower is better)\n");
  std::printf("%-5s %-15s %-8s %10s %10s %7s %9s %9s %7s\n", "text", "terminal", "measure",
              "quire", "less", "ratio", "quire B", "less B", "B ratio");
  for (const Text t : {Text::kBook, Text::kUtf8, Text::kWide, Text::kNumbered}) {
    for (const char* term : kTerms) {
      for (const char* what : {"PgDn", "Down", "start", "search"}) {
        const Result q = r[Key(t, term, kReader, what)], l = r[Key(t, term, kLess, what)];
        if (q.us == 0 && l.us == 0) continue;  // not run (a filter)
        std::printf("%-5s %-15s %-8s %8.0fus %8.0fus %7.2f", TextName(t), term, what, q.us, l.us,
                    ratio(q.us, l.us));
        if (q.bytes > 0 || l.bytes > 0) {
          std::printf(" %9.0f %9.0f %7.2f", q.bytes, l.bytes, ratio(q.bytes, l.bytes));
        }
        std::printf("\n");
      }
      const Result q = r[Key(t, term, kReader, "start")], l = r[Key(t, term, kLess, "start")];
      if (q.rss_kb > 0 || l.rss_kb > 0) {
        std::printf("%-5s %-15s %-8s %8.0fKB %8.0fKB %7.2f\n", TextName(t), term, "peak RSS",
                    q.rss_kb, l.rss_kb, ratio(q.rss_kb, l.rss_kb));
      }
    }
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
