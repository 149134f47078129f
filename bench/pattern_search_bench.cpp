// The pattern search of documents against `less`, both in the same run on
// the same 16,001-line text opened as a document at 80 x 25: a regular
// expression whose only match is on the last line (the time from Enter to
// the last byte of the screen that shows it, the count of matches included
// for Quire), and the time to show a screen with every match marked (PgDn
// with a pattern that matches several times on every line). A table of the
// ratios (Quire / less) follows the benchmark output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_text.h"
#include "pty_driver.h"

namespace {

using quire::bench::PtyChild;
using quire::bench::PtyClock;
using quire::bench::PtyOptions;

constexpr int kLines = 16001;

std::string Line(int n) { return quire::bench::ProseLine(n, kLines, "The last line holds the word zanzibar, with no warranty for this free text."); }

const std::string& TextFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/quire-pattern-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    std::ofstream out(tmpl);
    for (int i = 1; i <= kLines; ++i) out << Line(i) << "\n";
    return std::string(tmpl);
  }();
  return path;
}

struct Program {
  const char* name;
  bool reader;
};
const Program kPrograms[2] = {{"quire", true}, {"less", false}};

std::map<std::string, std::pair<double, double>>& Results() {
  static std::map<std::string, std::pair<double, double>> r;
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Start(benchmark::State& state, PtyChild& child, const Program& p) {
  PtyOptions o;
  o.term = "xterm-256color";
  o.quiet_ms = 30;
  const std::vector<std::string> argv =
      p.reader ? std::vector<std::string>{quire::bench::BuildDir() + "/quire", "--no-remember",
                                          TextFile()}
               : std::vector<std::string>{"less", TextFile()};
  if (!child.Start(argv, o)) {
    state.SkipWithError("cannot start the program on a pseudo-terminal");
    return false;
  }
  return true;
}

void Report(benchmark::State& state, const std::string& what, double q, double l) {
  Results()[what] = {q, l};
  state.counters["quire_us"] = q;
  state.counters["less_us"] = l;
  state.counters["time_ratio"] = l > 0 ? q / l : 0;
}

// / PATTERN Enter from the top: the time from Enter to the last byte.
void RegexSearch(benchmark::State& state, std::string pattern) {
  PtyChild child[2];
  for (int i = 0; i < 2; ++i)
    if (!Start(state, child[i], kPrograms[i])) return;
  PtyClock::time_point last;
  for (PtyChild& c : child) c.Drain(&last);
  std::vector<double> us[2];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      PtyChild& c = child[i];
      c.Send("g");
      c.Drain(&last);
      c.Send("/");
      c.Drain(&last);
      c.Send(pattern);
      c.Drain(&last);
      const PtyClock::time_point sent = PtyClock::now();
      last = sent;
      c.Send("\r");
      c.Drain(&last);
      us[i].push_back(std::chrono::duration<double>(last - sent).count() * 1e6);
    }
    state.SetIterationTime(us[0].back() / 1e6);
  }
  Report(state, "regex " + pattern, Median(us[0]), Median(us[1]));
  for (PtyChild& c : child) c.Stop("q");
}

// With a pattern that matches on every line, PgDn: every match on the new
// screen is marked by both programs.
void MarkedScreen(benchmark::State& state, std::string pattern) {
  PtyChild child[2];
  for (int i = 0; i < 2; ++i)
    if (!Start(state, child[i], kPrograms[i])) return;
  PtyClock::time_point last;
  for (int i = 0; i < 2; ++i) {
    child[i].Drain(&last);
    child[i].Send("/");
    child[i].Drain(&last);
    child[i].Send(pattern + "\r");
    child[i].Drain(&last);
  }
  std::vector<double> us[2];
  int presses = 0;
  for (auto _ : state) {
    if (++presses == 300) {
      for (PtyChild& c : child) {
        c.Send("g");
        c.Drain(&last);
      }
      presses = 0;
    }
    for (int i = 0; i < 2; ++i) {
      const PtyClock::time_point sent = PtyClock::now();
      last = sent;
      child[i].Send("\x1b[6~");
      child[i].Drain(&last);
      us[i].push_back(std::chrono::duration<double>(last - sent).count() * 1e6);
    }
    state.SetIterationTime(us[0].back() / 1e6);
  }
  Report(state, "marked PgDn " + pattern, Median(us[0]), Median(us[1]));
  for (PtyChild& c : child) c.Stop("q");
}

int Register() {
  for (const char* p : {"zan.*bar", "warrant.*free", "[Zz]anzibar"}) {
    benchmark::RegisterBenchmark(("RegexSearch/" + std::string(p)).c_str(),
                                 [p](benchmark::State& s) { RegexSearch(s, p); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(15);
  }
  for (const char* p : {"the|line", "e"}) {
    benchmark::RegisterBenchmark(("MarkedScreen/" + std::string(p)).c_str(),
                                 [p](benchmark::State& s) { MarkedScreen(s, p); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(150);
  }
  return 0;
}
const int kRegistered = Register();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nQuire / less, medians (lower is better)\n");
  for (const auto& [what, r] : Results())
    std::printf("%-28s %8.0fus %8.0fus %6.2f\n", what.c_str(), r.first, r.second,
                r.second > 0 ? r.first / r.second : 0.0);
  unlink(TextFile().c_str());
  return 0;
}
