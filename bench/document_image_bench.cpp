// Stored document images: writing one (the binder's cost) for GPL-3,
// GFDL-1.3 and a 1 MB document, with its size as a share of the text, and
// decoding one block (what a screen of a bound document costs). The 1 MB
// document is the licence texts on the machine, one after another and
// repeated, or QUIRE_DOC_FILE's first megabyte where it is set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bind/document_image_writer.h"
#include "store/document_image.h"

namespace {

using namespace quire;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plain text as a document: one line per line end, no runs.
store::Document FromText(const std::string& text) {
  store::Document d;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    d.lines.push_back({text.substr(at, end - at), {}});
    at = end + 1;
  }
  return d;
}

const std::string& Text(int which) {
  static const std::string texts[3] = {
      ReadFile("/usr/share/common-licenses/GPL-3"),
      ReadFile("/usr/share/common-licenses/GFDL-1.3"),
      [] {
        std::string one;
        if (const char* file = std::getenv("QUIRE_DOC_FILE")) one = ReadFile(file);
        if (one.empty())
          for (const char* name : {"GPL-3", "GPL-2", "GPL-1", "GFDL-1.3", "GFDL-1.2", "LGPL-2.1",
                                   "LGPL-3", "Apache-2.0", "MPL-1.1", "MPL-2.0", "Artistic",
                                   "CC0-1.0", "BSD"})
            one += ReadFile(std::string("/usr/share/common-licenses/") + name);
        std::string text;
        while (!one.empty() && text.size() < 1000000) text += one;
        text.resize(std::min<size_t>(text.size(), 1000000));
        return text.substr(0, text.rfind('\n') + 1);
      }()};
  return texts[which];
}

void BM_WriteDocumentImage(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  if (text.empty()) {
    state.SkipWithError("text not found");
    return;
  }
  const store::Document d = FromText(text);
  bind::DocumentImageStats stats;
  for (auto _ : state) {
    std::vector<uint8_t> image = bind::WriteDocumentImage(d, {}, nullptr, &stats);
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["image_bytes"] = static_cast<double>(stats.image_bytes);
  // A bound book adds its 32-byte trailer.
  state.counters["percent_of_text"] = 100.0 * static_cast<double>(stats.image_bytes + 32) /
                                      static_cast<double>(text.size());
  state.counters["blocks"] = static_cast<double>(stats.block_count);
  state.counters["dictionary"] = static_cast<double>(stats.dictionary_bytes);
}
BENCHMARK(BM_WriteDocumentImage)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"gpl3_gfdl_1mb"})
    ->Unit(benchmark::kMillisecond);

void BM_DecodeBlock(benchmark::State& state) {
  const store::Document d = FromText(Text(static_cast<int>(state.range(0))));
  const std::vector<uint8_t> image = bind::WriteDocumentImage(d, {}, nullptr);
  auto r = store::DocumentImage::Open(image, nullptr);
  if (!r) {
    state.SkipWithError("image refused");
    return;
  }
  std::string plain;
  uint64_t b = 0;
  for (auto _ : state) {
    r->DecodeBlock(b, &plain);
    benchmark::DoNotOptimize(plain.data());
    b = (b + 1) % r->blocks().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16384);
}
BENCHMARK(BM_DecodeBlock)->Arg(0)->Arg(2)->ArgNames({"gpl3_1mb"})->Unit(benchmark::kMicrosecond);

// A screen of 23 lines at a place not read before: its block decoded and
// the lines handed out.
void BM_FirstScreenAt(benchmark::State& state) {
  const store::Document d = FromText(Text(2));
  const std::vector<uint8_t> image = bind::WriteDocumentImage(d, {}, nullptr);
  uint64_t top = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto r = store::DocumentImage::Open(image, nullptr);
    state.ResumeTiming();
    size_t bytes = 0;
    for (uint64_t n = top; n < top + 23; ++n) bytes += r->Line(n).text.size();
    benchmark::DoNotOptimize(bytes);
    top = (top + 977) % (d.lines.size() - 23) + 1;
  }
}
BENCHMARK(BM_FirstScreenAt)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
