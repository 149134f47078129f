// The text pane redrawn in memory: RedrawPane over the largest manuscript
// (fragment codes on every line) and over a manuscript of tabs, styles and
// hidden marks, unscrolled and scrolled sideways, page after page; and over
// a 16,000-line document of mixed scripts with style runs on a screen of
// 80 x 25 and of 200 x 60.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "largest_manuscript.h"
#include "mixed_text.h"
#include "platform/headless.h"
#include "reader/program.h"
#include "store/document.h"
#include "viewer/document_line_layout.h"
#include "viewer/pane.h"

namespace {

using namespace quire;

const std::vector<uint8_t>& CompressedImage() {
  static const std::vector<uint8_t> image = bench::LargestImage();
  return image;
}

// Lines of words with a tab, a bold word and a hidden mark each, and some
// fragment codes, long enough to cross column 80.
const std::vector<uint8_t>& MixedImage() {
  static const std::vector<uint8_t> image = [] {
    bind::ImageDescription d;
    d.title = "Mixed";
    d.left_margin = 2;
    d.compression_flag = 1;
    d.fragments[0] = "the ";
    d.fragments[1] = "ing";
    d.fragments[2] = "tion";
    for (int n = 1; n <= 2000; ++n) {
      std::string line = "\t" + std::to_string(n) + " read\x7f\x80 text \x06" "bold\x05 ~mark";
      while (line.size() < 110) line += " some\x81 words\x7f";
      d.lines.push_back(line);
    }
    std::string error;
    std::vector<uint8_t> out = bind::WriteImage(d, &error);
    if (out.empty()) throw std::runtime_error("mixed manuscript: " + error);
    return out;
  }();
  return image;
}

void RedrawPages(benchmark::State& state, const std::vector<uint8_t>& image) {
  bench::StartedReader<platform::HeadlessBackend> run(image);
  viewer::Viewer& r = run.reader->viewer;
  r.view.HorizontalOffset = static_cast<uint8_t>(state.range(0));
  const int page = r.view.ScreenRows - 2;
  const int pages = r.view.TotalLines / page;
  int k = 0;
  for (auto _ : state) {
    r.view.TopLine = static_cast<uint16_t>((k++ % pages) * page);
    viewer::RedrawPane(r);
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(state.iterations()) * page,
                                              benchmark::Counter::kIsRate);
}

void BM_RedrawPaneCompressed(benchmark::State& state) { RedrawPages(state, CompressedImage()); }
void BM_RedrawPaneMixed(benchmark::State& state) { RedrawPages(state, MixedImage()); }
BENCHMARK(BM_RedrawPaneCompressed)->Arg(0)->Arg(1)->Arg(11)->ArgName("offset");
BENCHMARK(BM_RedrawPaneMixed)->Arg(0)->Arg(1)->Arg(11)->Arg(40)->ArgName("offset");

// The mixed text with a bold run and a code run on every line.
store::Document MixedDocument() {
  store::Document d;
  d.title = "Mixed scripts";
  for (std::string& text : bench::MixedText()) {
    store::DocumentLine line{std::move(text), {}};
    const uint64_t size = line.text.size();
    line.runs.push_back({0, std::min<uint64_t>(size, 4), store::kBold, 0, 0, {}, {}});
    if (size > 20) line.runs.push_back({10, 8, store::kCode, 0, 0, {}, {}});
    d.lines.push_back(std::move(line));
  }
  return d;
}

// Pages of the document, redrawn: state.range(0) columns, range(1) rows.
void BM_RedrawPaneDocument(benchmark::State& state) {
  static const store::Document document = MixedDocument();
  platform::MachineConfig config;
  config.document = true;
  config.columns = static_cast<int>(state.range(0));
  config.rows = static_cast<int>(state.range(1));
  config.unicode = true;
  config.styles = platform::kStylesShown;
  platform::HeadlessBackend backend(config);
  platform::Pc pc(backend);
  reader::Session session(pc, std::make_unique<store::MemoryDocument>(document));
  reader::RunProgram(session);  // ends at the first key wait
  viewer::Viewer& r = session.viewer;
  const uint64_t page = static_cast<uint64_t>(r.view.ScreenRows - 2);
  const uint64_t pages = r.view.TotalLines / page;
  uint64_t k = 0;
  for (auto _ : state) {
    r.view.TopLine = (k++ % pages) * page;
    viewer::RedrawPane(r);
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(state.iterations() * page),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RedrawPaneDocument)->Args({80, 25})->Args({200, 60})->ArgNames({"columns", "rows"});

// The widest line of the document, which the first sideways move measures
// once: every line walked by cluster.
void BM_WidestDocumentLine(benchmark::State& state) {
  static const store::Document document = MixedDocument();
  for (auto _ : state) {
    uint64_t widest = 0;
    for (const store::DocumentLine& line : document.lines) {
      widest = std::max(widest, viewer::DocumentLineWidth(line.text, line.runs, 0));
    }
    benchmark::DoNotOptimize(widest);
  }
  state.counters["lines"] = benchmark::Counter(
      static_cast<double>(state.iterations() * document.lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WidestDocumentLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
