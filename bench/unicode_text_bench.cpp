// Benchmarks of the Unicode text layer over a 16,000-line text of mixed
// scripts: every line walked cluster by cluster and shown as a screen row
// would take it, measured whole, cut at a pane's edge, and case-folded; an
// ASCII text of the same size beside it for the fast path.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "mixed_text.h"

namespace {

using namespace quire;

const std::vector<std::string>& Mixed() {
  static const std::vector<std::string> lines = bench::MixedText();
  return lines;
}

// The same number of lines of plain ASCII prose.
const std::vector<std::string>& Ascii() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    for (const std::string& line : Mixed()) {
      std::string a;
      for (unsigned char b : line) a.push_back(b < 0x80 ? static_cast<char>(b) : 'x');
      out.push_back(a);
    }
    return out;
  }();
  return lines;
}

const std::vector<std::string>& Lines(const benchmark::State& state) {
  return state.range(0) == 0 ? Mixed() : Ascii();
}
void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "mixed scripts" : "ASCII");
  state.SetBytesProcessed(state.iterations() * bench::TotalBytes(Lines(state)));
  state.counters["lines"] = static_cast<double>(Lines(state).size());
}

// Every cluster of every line, with its shown bytes appended to one reused
// row buffer, as the pane builds a row.
void BM_WalkAndShowClusters(benchmark::State& state) {
  const auto& lines = Lines(state);
  std::string row;
  int64_t clusters = 0;
  for (auto _ : state) {
    std::size_t columns = 0;
    for (const std::string& line : lines) {
      row.clear();
      ClusterWalker walker(line);
      Cluster c;
      while (walker.Next(c)) {
        AppendShown(row, line, c);
        columns += static_cast<std::size_t>(c.width);
        ++clusters;
      }
      benchmark::DoNotOptimize(row.data());
    }
    benchmark::DoNotOptimize(columns);
  }
  Label(state);
  state.counters["clusters_per_s"] = benchmark::Counter(static_cast<double>(clusters), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAndShowClusters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextWidth(benchmark::State& state) {
  const auto& lines = Lines(state);
  for (auto _ : state) {
    std::size_t columns = 0;
    for (const std::string& line : lines) columns += TextWidth(line);
    benchmark::DoNotOptimize(columns);
  }
  Label(state);
}
BENCHMARK(BM_TextWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both edges of a pane scrolled 20 columns sideways, 80 columns wide.
void BM_CutAtPaneEdges(benchmark::State& state) {
  const auto& lines = Lines(state);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& line : lines) {
      bytes += CutAtColumn(line, 20).resume_byte;
      bytes += CutAtColumn(line, 100).byte;
    }
    benchmark::DoNotOptimize(bytes);
  }
  Label(state);
}
BENCHMARK(BM_CutAtPaneEdges)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FoldCase(benchmark::State& state) {
  const auto& lines = Lines(state);
  FoldedText folded;
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& line : lines) {
      folded.Fold(line);
      bytes += folded.Text().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  Label(state);
}
BENCHMARK(BM_FoldCase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
