// Store benchmarks: decoding every line of a largest possible manuscript, and the lookups.
//
// The manuscript has 16,800 stored lines of 22 bytes and their carriage
// returns, 386,400 of the six slots' 387,072 bytes. In the compressed case
// each line holds fragment codes, a style pair and now and then a tab, the
// way a bound manuscript does; the figure is MB/s of decoded text.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind/image_writer.h"
#include "store/bound_image.h"
#include "store/manuscript.h"

namespace {

using namespace quire;

constexpr size_t kStoredLength = 22;

// Line n of the largest manuscript: with fragments, 22 stored bytes that
// decode to about 50 characters; without, 22 plain characters.
std::string StoredLine(int n, bool compressed) {
  std::string line;
  if (compressed) {
    const int code = 127 + n % 128;
    line.push_back(static_cast<char>(code));
    line += "ab";
    line.push_back(static_cast<char>(127 + (n * 7) % 128));
    line.push_back(static_cast<char>(store::kBoldOn));
    line += "word";
    line.push_back(static_cast<char>(store::kBoldOff));
    line.push_back(static_cast<char>(127 + (n * 13) % 128));
    line.push_back(n % 10 == 0 ? '\t' : ' ');
    while (line.size() < kStoredLength - 4)
      line.push_back(static_cast<char>(127 + (n + line.size()) % 128));
    line += std::to_string(n % 10000).substr(0, 1);
  }
  while (line.size() < kStoredLength)
    line.push_back(static_cast<char>('a' + (n + line.size()) % 26));
  return line;
}

struct Largest {
  std::vector<uint8_t> bytes;
  store::ManuscriptStore store;

  explicit Largest(bool compressed) {
    bind::ImageDescription d;
    d.title = "Largest";
    d.compression_flag = compressed ? 1 : 0;
    static const char* kPieces[] = {"the ", "and", "tion", "ing ", "of th", "e ", "ment", "er"};
    for (int i = 0; i < 128; ++i) d.fragments[static_cast<size_t>(i)] = kPieces[i % 8];
    for (int n = 1; n <= store::kMaxLines; ++n) d.lines.push_back(StoredLine(n, compressed));
    for (int k = 0; k < store::kMaxSections; ++k)
      d.sections.push_back(static_cast<uint16_t>(1 + k * 120));
    std::string error;
    bytes = bind::WriteImage(d, &error);
    if (bytes.empty()) {
      std::fprintf(stderr, "cannot write the largest manuscript: %s\n", error.c_str());
      std::abort();
    }
    store::OpenManuscript(store, bytes, &error);
  }
};

// Every line 1..16,800 decoded once per iteration.
void DecodeEveryLine(benchmark::State& state, bool compressed, store::DecodeMode mode) {
  Largest m(compressed);
  int64_t decoded = 0;
  for (auto _ : state) {
    for (uint16_t n = 1; n <= store::kMaxLines; ++n) {
      store::DecodeLine(m.store, n, mode);
      decoded += m.store.line_buffer.size();
      benchmark::DoNotOptimize(m.store.line_buffer.data());
    }
  }
  state.SetBytesProcessed(decoded);
  state.SetItemsProcessed(state.iterations() * store::kMaxLines);
  state.counters["decoded_chars_per_line"] =
      static_cast<double>(decoded) / static_cast<double>(state.iterations() * store::kMaxLines);
}

void BM_DecodeEveryLine_CompressedSearch(benchmark::State& state) {
  DecodeEveryLine(state, true, store::DecodeMode::kSearch);
}
void BM_DecodeEveryLine_CompressedOutput(benchmark::State& state) {
  DecodeEveryLine(state, true, store::DecodeMode::kOutput);
}
void BM_DecodeEveryLine_PlainSearch(benchmark::State& state) {
  DecodeEveryLine(state, false, store::DecodeMode::kSearch);
}
BENCHMARK(BM_DecodeEveryLine_CompressedSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeEveryLine_CompressedOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeEveryLine_PlainSearch)->Unit(benchmark::kMicrosecond);

// Chunk and start of every line, as the text pane asks for them.
void BM_LocateEveryLine(benchmark::State& state) {
  Largest m(true);
  for (auto _ : state) {
    for (uint16_t n = 1; n <= store::kMaxLines; ++n)
      benchmark::DoNotOptimize(store::LocateLine(m.store, n).size());
  }
  state.SetItemsProcessed(state.iterations() * store::kMaxLines);
}
BENCHMARK(BM_LocateEveryLine)->Unit(benchmark::kMicrosecond);

// The section lookups with 140 sections, for a current line in the last one
// (the longest walk).
void BM_SectionOfLastLine(benchmark::State& state) {
  Largest m(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store::SectionFirstLine(m.store, store::kMaxLines));
    benchmark::DoNotOptimize(store::SectionLastLine(m.store, store::kMaxLines));
  }
}
BENCHMARK(BM_SectionOfLastLine);

// Opening: the one copy of the control record.
void BM_OpenManuscript(benchmark::State& state) {
  Largest m(true);
  store::ManuscriptStore s;
  for (auto _ : state) {
    store::OpenManuscript(s, m.bytes, nullptr);
    benchmark::DoNotOptimize(s.record.data());
  }
}
BENCHMARK(BM_OpenManuscript);

// The checksum a bound reader computes over its image at every start, and
// the same image checked one byte at a time, as it was before the sliced
// tables, for comparison in the same run.
std::vector<uint8_t> ChecksumBytes() {
  std::vector<uint8_t> bytes(store::kImageSize);
  uint32_t x = 1;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return bytes;
}

void BM_Crc32Image(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ChecksumBytes();
  for (auto _ : state) benchmark::DoNotOptimize(store::Crc32(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Crc32Image)->Unit(benchmark::kMicrosecond);

void BM_Crc32ImageByteAtATime(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ChecksumBytes();
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  for (auto _ : state) {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Crc32ImageByteAtATime)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
