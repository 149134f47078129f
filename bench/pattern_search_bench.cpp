// The pattern search of documents against `less`, both in the same run on
// the same 16,001-line text opened as a document at 80 x 25: a regular
// expression whose only match is on the last line (the time from Enter to
// the last byte of the screen that shows it, the count of matches included
// for Quire), and the time to show a screen with every match marked (PgDn
// with a pattern that matches several times on every line). On a gigabyte
// of text (GPL-3 repeated, with a last line of its own; the file of
// bench/any_size_bench, made once at $QUIRE_BIG_FILE, default
// /tmp/quire-bench-gigabyte.txt): / for its last line and for regular
// expressions from the top, Enter to the screen that shows the hit, and for
// Quire the time until "match k of m" is written (the count of the whole
// gigabyte, taken while no key waits). A table of the ratios (Quire / less)
// follows the benchmark output.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

const std::string kBigLastLine = "THE VERY LAST LINE of the gigabyte";

// The gigabyte bench/any_size_bench reads, made here when it is not there.
const std::string& BigFile() {
  static const std::string path = [] {
    const char* given = std::getenv("QUIRE_BIG_FILE");
    const std::string p = given ? given : "/tmp/quire-bench-gigabyte.txt";
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && st.st_size >= (1 << 30)) return p;
    std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
    const std::string licence((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(p, std::ios::binary);
    for (uint64_t n = 0; n < (uint64_t{1} << 30); n += licence.size()) out << licence;
    out << kBigLastLine << "\n";
    return p;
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

bool Start(benchmark::State& state, PtyChild& child, const Program& p,
           const std::string& file = TextFile()) {
  PtyOptions o;
  o.term = "xterm-256color";
  o.quiet_ms = 30;
  const std::vector<std::string> argv =
      p.reader ? std::vector<std::string>{quire::bench::BuildDir() + "/quire", "--no-remember",
                                          file}
               : std::vector<std::string>{"less", file};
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

// Reads until `marker` has come in the output (at most 120 s), then until
// the output has been quiet for quiet_ms: *marked is the arrival of the
// byte that completed the marker (unchanged when it never came), *last that
// of the last byte.
void DrainMarking(PtyChild& c, std::string_view marker, int quiet_ms, PtyClock::time_point* marked,
                  PtyClock::time_point* last) {
  std::string seen;
  bool found = false;
  char buf[65536];
  const auto deadline = PtyClock::now() + std::chrono::seconds(120);
  for (;;) {
    pollfd p{c.master, POLLIN, 0};
    if (poll(&p, 1, found ? quiet_ms : 100) <= 0) {
      if (found || PtyClock::now() > deadline) break;
      continue;
    }
    const ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) break;
    *last = PtyClock::now();
    if (found) continue;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(marker) != std::string::npos) {
      found = true;
      *marked = *last;
    } else if (seen.size() > 4096) {
      seen.erase(0, seen.size() - marker.size());
    }
  }
}

// / PATTERN Enter from the top of the gigabyte. The search's time is from
// Enter until the screen that shows the hit: for Quire the screen whose
// bottom row says "match" (the count's place; the pane itself may be drawn
// already by the search that follows the typing), for less the hit's text
// `shown`. For Quire also the time until its last byte before 3 s of quiet:
// "match k of m" with the whole gigabyte counted (reported as "count ...",
// against less's search).
void BigSearch(benchmark::State& state, std::string pattern, std::string shown) {
  PtyChild child[2];
  for (int i = 0; i < 2; ++i)
    if (!Start(state, child[i], kPrograms[i], BigFile())) return;
  PtyClock::time_point last;
  // End first, as bench/any_size_bench does, until the output has been
  // quiet for 3 s: less counts the file's lines then.
  for (PtyChild& c : child) {
    c.AwaitOutput(60000);
    c.Drain(&last);
    c.quiet_ms = 3000;
    c.Send(">");
    c.AwaitOutput(60000);
    c.Drain(&last);
    c.quiet_ms = 30;
  }
  std::vector<double> us[2], count_us;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      PtyChild& c = child[i];
      const bool quire = kPrograms[i].reader;
      c.Send("g");
      c.Drain(&last);
      c.Send("/");
      c.Drain(&last);
      // Quire's search follows the typing: the pattern's own scan ends
      // before Enter is timed.
      c.quiet_ms = 1500;
      c.Send(pattern);
      c.Drain(&last);
      c.quiet_ms = 30;
      const PtyClock::time_point sent = PtyClock::now();
      PtyClock::time_point marked = sent;
      last = sent;
      c.Send("\r");
      DrainMarking(c, quire ? "match" : shown, 3000, &marked, &last);
      const auto us_of = [&](PtyClock::time_point t) {
        return std::chrono::duration<double>(t - sent).count() * 1e6;
      };
      us[i].push_back(us_of(marked));
      if (quire) count_us.push_back(us_of(last));
    }
    state.SetIterationTime(us[0].back() / 1e6);
  }
  Report(state, "1 GB / " + pattern, Median(us[0]), Median(us[1]));
  // The count against less's search for the same pattern.
  Results()["1 GB count " + pattern] = {Median(count_us), Median(us[1])};
  state.counters["count_us"] = Median(count_us);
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
  const int big_runs = std::getenv("QUIRE_BENCH_RUNS") ? std::atoi(std::getenv("QUIRE_BENCH_RUNS")) : 9;
  const std::pair<const char*, const char*> big[] = {
      {"THE VERY LAST LINE", "THE VERY LAST LINE"},
      {"VERY LAST.*gigabyte$", "gigabyte"},
      {"warrant[a-z]*", "warrant"}};
  for (const auto& [p, shown] : big) {
    benchmark::RegisterBenchmark(("BigSearch/" + std::string(p)).c_str(),
                                 [p = p, shown = shown](benchmark::State& s) { BigSearch(s, p, shown); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(big_runs);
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
    std::printf("%-44s %10.0fus %10.0fus %6.2f\n", what.c_str(), r.first, r.second,
                r.second > 0 ? r.first / r.second : 0.0);
  unlink(TextFile().c_str());
  return 0;
}
