// The text pane redrawn in memory: RedrawPane over the largest manuscript
// (fragment codes on every line) and over a manuscript of tabs, styles and
// hidden marks, unscrolled and scrolled sideways, page after page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "largest_manuscript.h"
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

}  // namespace

BENCHMARK_MAIN();
