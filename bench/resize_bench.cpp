// The first screen after a resize of a document's screen: the document laid
// out again for the new width (Markdown from its blocks; plain text's rows
// measured lazily, only for the lines the pane shows), the top line kept and
// the pane and bars drawn, for the 16,000-line Markdown and plain documents,
// half-way through them, between 80 x 25 and 120 x 40 and back; and the
// reader's own part of PgDn at 200 x 60.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "import/document_import.h"
#include "mixed_text.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "reader/command_loop.h"
#include "reader/document_view.h"
#include "reader/program.h"
#include "reader/session.h"
#include "viewer/pane.h"

namespace {

using quire::import::Format;

std::string PlainText() {
  std::string text;
  for (const std::string& line : quire::bench::MixedText()) text += line + "\n";
  return text;
}

// Repeats every plain line four times on one line, so that at 80 columns
// most lines wrap onto several rows.
std::string LongLines() {
  std::string text;
  for (const std::string& line : quire::bench::MixedText()) {
    text += line + " " + line + " " + line + " " + line + "\n";
  }
  return text;
}

void Resizes(benchmark::State& state, const std::string& text, Format format) {
  quire::import::DocumentImportOptions options;
  options.format = format;
  quire::import::DocumentImport imported = quire::import::ImportDocument(
      "bench", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
  quire::platform::MachineConfig config;
  config.document = true;
  config.columns = 80;
  config.rows = 25;
  config.unicode = true;
  config.styles = quire::platform::kStylesShown;
  quire::platform::HeadlessBackend backend(config);
  quire::platform::Pc pc(backend);
  quire::reader::Session s(pc, std::move(imported.document));
  s.viewer.source_lines = imported.source_lines;
  s.markdown = imported.markdown;
  s.markdown_width = imported.markdown != nullptr ? 78 : 0;
  // Started, then half-way through the document.
  backend.Extended(quire::platform::key::kDown);
  quire::reader::RunProgram(s);
  quire::viewer::SetTop(s.viewer, {s.viewer.view.TotalLines / 2, 0});
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    quire::platform::ResizeScreen(pc, wide ? 120 : 80, wide ? 40 : 25);
    pc.keys.clear();
    quire::reader::DocumentResized(s);
  }
  state.counters["lines"] = static_cast<double>(s.viewer.view.TotalLines);
}

void BM_ResizeMarkdown16000(benchmark::State& state) {
  static const std::string text = quire::bench::MixedMarkdown();
  Resizes(state, text, Format::kMarkdown);
}
BENCHMARK(BM_ResizeMarkdown16000)->Unit(benchmark::kMillisecond);

void BM_ResizePlainText16000(benchmark::State& state) {
  static const std::string text = PlainText();
  Resizes(state, text, Format::kPlainText);
}
BENCHMARK(BM_ResizePlainText16000)->Unit(benchmark::kMillisecond);

void BM_ResizeLongLines16000(benchmark::State& state) {
  static const std::string text = LongLines();
  Resizes(state, text, Format::kPlainText);
}
BENCHMARK(BM_ResizeLongLines16000)->Unit(benchmark::kMillisecond);

// The reader's own part of a key at 200 x 60 (the presenter left out): PgDn
// through the 16,000-line plain document, wrapped, from its top again at
// its end.
void BM_PageDown200x60(benchmark::State& state) {
  static const std::string text = PlainText();
  quire::import::DocumentImportOptions options;
  options.format = Format::kPlainText;
  quire::import::DocumentImport imported = quire::import::ImportDocument(
      "bench", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
  quire::platform::MachineConfig config;
  config.document = true;
  config.columns = 200;
  config.rows = 60;
  config.unicode = true;
  config.styles = quire::platform::kStylesShown;
  quire::platform::HeadlessBackend backend(config);
  quire::platform::Pc pc(backend);
  quire::reader::Session s(pc, std::move(imported.document));
  backend.Extended(quire::platform::key::kDown);
  quire::reader::RunProgram(s);
  for (auto _ : state) {
    if (quire::viewer::PaneShowsEnd(s.viewer)) quire::reader::DocumentTop(s);
    quire::reader::DocumentPageDown(s);
    quire::viewer::DrawPositionIndicators(s.viewer);
  }
}
BENCHMARK(BM_PageDown200x60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
