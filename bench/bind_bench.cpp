// Binder benchmarks: building a largest possible manuscript (16,800 lines
// filling the six slots), with and without compression, and the saving the
// fragment table gives on real prose found on the machine (the licence texts)
// and on the guide's source.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "bind/build.h"
#include "bind/check.h"
#include "store/manuscript.h"

namespace {

using quire::bind::BuildImage;
using quire::bind::BuildOutcome;

// 16,800 lines of pseudo-prose from a fixed vocabulary, each line
// `words` words long, with a section every 120 lines.
std::string ProseSource(int words, bool compress) {
  static const char* const kWords[] = {
      "the",    "reader",  "shows",  "one",     "long",   "document", "in",     "a",
      "pane",   "between", "two",    "bars",    "and",    "its",      "lines",  "are",
      "stored", "compact", "form",   "where",   "common", "pieces",   "of",     "text",
      "become", "single",  "codes",  "section", "menu",   "search",   "finds",  "every",
      "line",   "printer", "file",   "screen",  "key",    "moves",    "page",   "top"};
  std::mt19937 rng(42);
  std::string source = compress ? "@title Largest\n" : "@title Largest\n@compress off\n";
  for (int n = 0; n < quire::store::kMaxLines; ++n) {
    if (n % 120 == 0) source += "@section\n";
    std::string line;
    for (int w = 0; w < words; ++w) {
      if (w) line += ' ';
      line += kWords[rng() % std::size(kWords)];
    }
    source += line + "\n";
  }
  return source;
}

// 16,800 lines of 22 characters and their carriage returns: 386,400 of the
// 387,072 slot bytes.
std::string FullPlainSource() {
  std::string source = "@compress off\n";
  for (int n = 0; n < quire::store::kMaxLines; ++n) {
    std::string line = "Line " + std::to_string(n + 1);
    line.resize(22, '.');
    source += line + "\n";
  }
  return source;
}

void Report(benchmark::State& state, const BuildOutcome& out) {
  if (!out.errors.empty()) {
    state.SkipWithError(("build failed: " + out.errors[0].message).c_str());
    return;
  }
  const auto& f = out.figures;
  state.counters["lines"] = f.lines;
  state.counters["plain_bytes"] = static_cast<double>(f.plain_bytes);
  state.counters["stored_bytes"] = static_cast<double>(f.stored_bytes);
  state.counters["slot_fill_pct"] =
      100.0 * static_cast<double>(f.stored_bytes) / (quire::store::kSlotCount * quire::store::kSlotSize);
  state.counters["saving_pct"] =
      100.0 * (1.0 - static_cast<double>(f.stored_bytes) / static_cast<double>(f.plain_bytes));
}

void BM_BuildLargestCompressed(benchmark::State& state) {
  const std::string source = ProseSource(static_cast<int>(state.range(0)), true);
  BuildOutcome out;
  for (auto _ : state) {
    out = BuildImage(source);
    benchmark::DoNotOptimize(out.image.data());
  }
  Report(state, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_BuildLargestCompressed)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_BuildLargestPlain(benchmark::State& state) {
  const std::string source = FullPlainSource();
  BuildOutcome out;
  for (auto _ : state) {
    out = BuildImage(source);
    benchmark::DoNotOptimize(out.image.data());
  }
  Report(state, out);
}
BENCHMARK(BM_BuildLargestPlain)->Unit(benchmark::kMillisecond);

void BM_CheckLargest(benchmark::State& state) {
  const BuildOutcome out = BuildImage(ProseSource(6, true));
  for (auto _ : state) benchmark::DoNotOptimize(quire::bind::CheckImage(out.image).size());
}
BENCHMARK(BM_CheckLargest)->Unit(benchmark::kMillisecond);

// A prose text as a source: every line as it is, with "~", "{" and a
// leading "@" written in the source's own way, and over-long lines cut.
std::string TextAsSource(const std::string& text) {
  std::string source;
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  while (std::getline(in, line) && lines < quire::store::kMaxLines) {
    std::string out;
    if (line.starts_with('@')) out += '@';
    for (const char ch : line) {
      if (ch == '~') out += "{~}";
      else if (ch == '{') out += "{{";
      else out += ch;
    }
    if (out.size() > 200) out.resize(200);
    source += out + "\n";
    ++lines;
  }
  return source;
}

void BM_SavingOnProse(benchmark::State& state, const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    state.SkipWithError((std::string(path) + " is not on this machine").c_str());
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string source =
      std::string_view(path).ends_with(".qsrc") ? text.str() : TextAsSource(text.str());
  BuildOutcome out;
  for (auto _ : state) {
    out = BuildImage(source);
    benchmark::DoNotOptimize(out.image.data());
  }
  Report(state, out);
}
BENCHMARK_CAPTURE(BM_SavingOnProse, gpl3, "/usr/share/common-licenses/GPL-3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SavingOnProse, gfdl13, "/usr/share/common-licenses/GFDL-1.3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SavingOnProse, apache2, "/usr/share/common-licenses/Apache-2.0")
    ->Unit(benchmark::kMillisecond);
// The guide, a source as it is: tables, boxes and accented letters.
BENCHMARK_CAPTURE(BM_SavingOnProse, guide, QUIRE_SOURCE_DIR "/manual/guide.qsrc")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
