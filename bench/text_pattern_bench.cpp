// Benchmarks of the search engine over a 16,000-line text of mixed scripts:
// a literal and a regular expression search line by line for the first hit
// (one absent, so every line is searched in full), and every hit of every
// line counted, as marking all hits and "match k of m" need; with JIT and
// with the interpreter; a plain byte search of the same lines beside them.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "mixed_text.h"
#include "search/text_pattern.h"

namespace {

using namespace quire;
using search::TextPattern;

const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = bench::MixedText();
  return lines;
}

struct Case {
  const char* label;
  bool literal;
  const char* pattern;
};
constexpr Case kCases[] = {
    {"literal absent", true, "zqxj"},
    {"literal ПРИВЕТ", true, "ПРИВЕТ"},
    {"literal strasse", true, "strasse"},
    {"regex absent", false, "zq\\w+x"},
    {"regex warranty.*free", false, "warranty.*free"},
    {"regex \\b\\p{Cyrillic}+\\b", false, "\\b\\p{Cyrillic}+\\b"},
};

TextPattern Compile(const benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const bool jit = state.range(1) != 0;
  search::PatternResult r = c.literal ? TextPattern::Literal(c.pattern, jit)
                                      : TextPattern::Regex(c.pattern, jit);
  return std::move(*r.pattern);
}

void Label(benchmark::State& state, const TextPattern& p, int64_t lines_with_hit, int64_t hits) {
  state.SetLabel(std::string(kCases[state.range(0)].label) + (p.UsesJit() ? ", JIT" : ", interpreter"));
  state.SetBytesProcessed(state.iterations() * bench::TotalBytes(Lines()));
  state.counters["lines_with_hit"] = static_cast<double>(lines_with_hit);
  if (hits >= 0) state.counters["hits"] = static_cast<double>(hits);
}

// The first hit of each line: what a search through the whole text does.
void BM_FindFirstInEveryLine(benchmark::State& state) {
  TextPattern p = Compile(state);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& line : Lines())
      found += p.FindFrom(line, 0).status == search::MatchStatus::kFound;
    benchmark::DoNotOptimize(found);
  }
  Label(state, p, found, -1);
}
BENCHMARK(BM_FindFirstInEveryLine)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// Every hit of every line.
void BM_FindAllInEveryLine(benchmark::State& state) {
  TextPattern p = Compile(state);
  std::vector<search::TextMatch> hits;
  int64_t lines_with_hit = 0;
  for (auto _ : state) {
    hits.clear();
    lines_with_hit = 0;
    for (const std::string& line : Lines()) {
      const std::size_t before = hits.size();
      p.FindAll(line, hits);
      lines_with_hit += hits.size() > before;
    }
    benchmark::DoNotOptimize(hits.data());
  }
  Label(state, p, lines_with_hit, static_cast<int64_t>(hits.size()));
}
BENCHMARK(BM_FindAllInEveryLine)->ArgsProduct({{1, 5}, {1, 0}})->Unit(benchmark::kMillisecond);

// The limit: a byte search of the same lines, no case, no characters.
void BM_PlainByteSearch(benchmark::State& state) {
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& line : Lines())
      found += std::string_view(line).find("zqxj") != std::string_view::npos;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * bench::TotalBytes(Lines()));
}
BENCHMARK(BM_PlainByteSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
