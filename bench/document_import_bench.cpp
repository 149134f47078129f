// The import into the document model: a 16,000-line Markdown document (the
// mixed-script text as headings, paragraphs, lists, quotes, code and tables)
// and the same 16,000 lines as plain text, with and without SGR colours, and
// the Markdown laid out again for another width from its blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "import/document_import.h"
#include "import/markdown_blocks.h"
#include "mixed_text.h"

namespace {

using quire::import::DocumentImportOptions;
using quire::import::Format;

std::string PlainText() {
  std::string text;
  for (const std::string& line : quire::bench::MixedText()) text += line + "\n";
  return text;
}

// Every fifth line coloured as git log does: a yellow hash, a bold name.
std::string ColouredText() {
  std::string text;
  int n = 0;
  for (const std::string& line : quire::bench::MixedText()) {
    if (n++ % 5 == 0)
      text += "\x1b[33mcommit " + std::to_string(n) + "\x1b[m \x1b[1;36m" + line + "\x1b[m\n";
    else
      text += line + "\n";
  }
  return text;
}

std::string MarkdownText() { return quire::bench::MixedMarkdown(); }

void Import(benchmark::State& state, const std::string& text, Format format) {
  DocumentImportOptions options;
  options.format = format;
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  uint64_t lines = 0;
  for (auto _ : state) {
    auto d = quire::import::ImportDocument("bench", bytes, options);
    lines = d.document->LineCount();
    benchmark::DoNotOptimize(d);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ImportMarkdown16000(benchmark::State& state) {
  static const std::string text = MarkdownText();
  Import(state, text, Format::kMarkdown);
}
BENCHMARK(BM_ImportMarkdown16000)->Unit(benchmark::kMillisecond);

void BM_ImportPlainText16000(benchmark::State& state) {
  static const std::string text = PlainText();
  Import(state, text, Format::kPlainText);
}
BENCHMARK(BM_ImportPlainText16000)->Unit(benchmark::kMillisecond);

void BM_ImportColouredText16000(benchmark::State& state) {
  static const std::string text = ColouredText();
  Import(state, text, Format::kPlainText);
}
BENCHMARK(BM_ImportColouredText16000)->Unit(benchmark::kMillisecond);

// Issue-20 style relayout: the blocks kept, laid out at 118 columns.
void BM_LayOutMarkdownAgain16000(benchmark::State& state) {
  static const quire::import::MarkdownBlocks blocks = quire::import::ParseMarkdown(MarkdownText());
  for (auto _ : state) {
    auto laid = quire::import::LayOutMarkdown(blocks, 118, 2);
    benchmark::DoNotOptimize(laid);
  }
}
BENCHMARK(BM_LayOutMarkdownAgain16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
