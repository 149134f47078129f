// Benchmarks of the search: a global search without a hit over the largest
// manuscript, beside the decoding alone and a plain memory scan of the same
// decoded, upper-cased bytes, which is the limit a scan could reach.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "largest_manuscript.h"
#include "search/search.h"

namespace {

using namespace quire;
constexpr std::string_view kAbsent = "ZQXJ";
// Absent too, but made of letters every line holds, so that the scan cannot
// pass over a line unread: every line is decoded and searched in full.
constexpr std::string_view kAbsentOfCommonLetters = "PPPPP";

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = bench::LargestImage();
  return image;
}

// The decoded bytes of a whole scan.
int64_t DecodedBytes(viewer::Viewer& r) {
  int64_t total = 0;
  for (uint64_t n = 1; n <= r.view.TotalLines; ++n) {
    store::DecodeLine(r.store, static_cast<uint16_t>(n), store::DecodeMode::kSearch);
    total += r.store.line_buffer.size();
  }
  return total;
}

void GlobalSearchNoHit(benchmark::State& state, std::string_view key) {
  bench::StartedReader<platform::HeadlessBackend> run(Image());
  viewer::Viewer& r = run.reader->viewer;
  search::SearchState& s = run.reader->search;
  if (r.view.TotalLines != store::kMaxLines) {
    state.SkipWithError("the image does not hold 16,800 lines");
    return;
  }
  const int64_t bytes = DecodedBytes(r);
  for (auto _ : state) {
    // The repeated form of the search: no questions, the whole range.
    s.SearchText = PString(key);
    s.SearchKey = PString(key);
    s.range = {1, r.view.TotalLines};
    s.LastFoundLine = 0;
    s.RepeatSearch = true;
    search::RunSearch(r, s);
    benchmark::DoNotOptimize(s.LastFoundLine);
  }
  if (s.LastFoundLine != 0) state.SkipWithError("the search found something");
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = r.view.TotalLines;
  state.counters["decoded_MB"] = static_cast<double>(bytes) / 1e6;
}
void BM_GlobalSearchNoHit(benchmark::State& state) { GlobalSearchNoHit(state, kAbsent); }
BENCHMARK(BM_GlobalSearchNoHit)->Unit(benchmark::kMillisecond);
void BM_GlobalSearchNoHitCommonLetters(benchmark::State& state) {
  GlobalSearchNoHit(state, kAbsentOfCommonLetters);
}
BENCHMARK(BM_GlobalSearchNoHitCommonLetters)->Unit(benchmark::kMillisecond);

void BM_DecodeAllLines(benchmark::State& state) {
  bench::StartedReader<platform::HeadlessBackend> run(Image());
  viewer::Viewer& r = run.reader->viewer;
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = DecodedBytes(r);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DecodeAllLines)->Unit(benchmark::kMillisecond);

// Every line decoded in search mode and upper-cased, as the search sees it,
// with their total size.
std::vector<std::string> DecodedUpperLines(viewer::Viewer& r, int64_t* bytes) {
  std::vector<std::string> lines;
  for (uint64_t n = 1; n <= r.view.TotalLines; ++n) {
    store::DecodeLine(r.store, static_cast<uint16_t>(n), store::DecodeMode::kSearch);
    lines.push_back(console::UpperText(r.store.line_buffer.view()).str());
    *bytes += static_cast<int64_t>(lines.back().size());
  }
  return lines;
}

// The limit: the same lines already decoded and upper-cased, one find per
// line, nothing else.
void BM_PlainMemoryScan(benchmark::State& state) {
  bench::StartedReader<platform::HeadlessBackend> run(Image());
  viewer::Viewer& r = run.reader->viewer;
  int64_t bytes = 0;
  const std::vector<std::string> lines = DecodedUpperLines(r, &bytes);
  for (auto _ : state) {
    size_t found = 0;
    for (const std::string& line : lines) found += std::string_view(line).find(kAbsent) + 1;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_PlainMemoryScan)->Unit(benchmark::kMillisecond);

// The same, with the search's own find on each line.
void BM_FindTextOnDecodedLines(benchmark::State& state) {
  bench::StartedReader<platform::HeadlessBackend> run(Image());
  viewer::Viewer& r = run.reader->viewer;
  int64_t bytes = 0;
  const std::vector<std::string> lines = DecodedUpperLines(r, &bytes);
  for (auto _ : state) {
    unsigned found = 0;
    for (const std::string& line : lines) found += console::FindText(kAbsent, line);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_FindTextOnDecodedLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
