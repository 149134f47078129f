// Opening a document: the import and the layout of a 16,000-line Markdown
// document and of a 16,000-line plain text, the binder's build of the same,
// and the time from the start of `quire FILE` to its first full screen on
// a pseudo-terminal, side by side with `less FILE` in the same run (ratio);
// QUIRE_OPEN_FILE names one more document to time that way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "import/book.h"
#include "import/document.h"
#include "bench_text.h"
#include "pty_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 16000;


std::string MarkdownDocument() { return quire::bench::MarkdownDocument(kLines); }

std::string PlainDocument() { return quire::bench::PlainDocument(kLines); }

struct Files {
  std::string dir, markdown, plain, small, markdown_text, plain_text;
  Files() {
    char tmpl[] = "/tmp/quire-open-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    markdown_text = MarkdownDocument();
    plain_text = PlainDocument();
    markdown = dir + "/long.md";
    plain = dir + "/long.txt";
    std::ofstream(markdown) << markdown_text;
    std::ofstream(plain) << plain_text;
    small = dir + "/small.txt";
    std::ofstream(small) << PlainDocument().substr(0, 4000);
  }
  ~Files() {
    unlink(markdown.c_str());
    unlink(plain.c_str());
    unlink(small.c_str());
    rmdir(dir.c_str());
  }
};

const Files& GetFiles() {
  static const Files files;
  return files;
}

const std::string& Text(bool markdown) {
  return markdown ? GetFiles().markdown_text : GetFiles().plain_text;
}

quire::import::Format FormatOf(bool markdown) {
  return markdown ? quire::import::Format::kMarkdown : quire::import::Format::kPlainText;
}

void BM_Import(benchmark::State& state) {
  const bool markdown = state.range(0) != 0;
  quire::import::ImportOptions options;
  options.name = "long";
  size_t lines = 0;
  for (auto _ : state) {
    auto doc = quire::import::ImportDocument(Text(markdown), FormatOf(markdown), options);
    lines = doc.source.image.lines.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetLabel(markdown ? "markdown" : "plain text");
}
BENCHMARK(BM_Import)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Markdown that once took time or memory beyond its size: quotes and lists
// nested 20,000 deep (each level copied the whole indent before it), and
// 200 KB of image openers never closed before links (the parser walks the
// open ones at every link).
void BM_ImportHostileMarkdown(benchmark::State& state) {
  std::string text;
  const auto repeat = [&](std::string_view s, int n) {
    for (int i = 0; i < n; ++i) text += s;
  };
  switch (state.range(0)) {
    case 0: repeat(">", 20000), text += " x\n"; state.SetLabel("quotes 20,000 deep"); break;
    case 1: repeat("- ", 20000), text += "x\n"; state.SetLabel("list 20,000 deep"); break;
    default: repeat("![[]()", 33000), text += "\n"; state.SetLabel("200 KB of ![[]()"); break;
  }
  quire::import::ImportOptions options;
  options.name = "hostile";
  for (auto _ : state) {
    auto doc = quire::import::ImportDocument(text, quire::import::Format::kMarkdown, options);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ImportHostileMarkdown)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What the reader does before its first screen: import and lay out, plain
// when the text fits the slots, compressed otherwise.
void BM_ImportAndLayOut(benchmark::State& state) {
  const bool markdown = state.range(0) != 0;
  quire::import::ImportOptions options;
  options.name = "long";
  bool compressed = false, cut = false;
  size_t plain = 0, stored = 0;
  for (auto _ : state) {
    auto doc = quire::import::ImportDocument(Text(markdown), FormatOf(markdown), options);
    auto laid = quire::import::LayOutImage(&doc, false, true);
    compressed = laid.compressed;
    plain = laid.plain_bytes;
    stored = laid.stored_bytes;
    cut = doc.report.cut;
    benchmark::DoNotOptimize(laid);
  }
  state.counters["plain_KB"] = static_cast<double>(plain) / 1024;
  state.counters["stored_KB"] = static_cast<double>(stored) / 1024;
  state.counters["cut"] = cut ? 1 : 0;
  state.SetLabel(std::string(markdown ? "markdown" : "plain text") +
                 (compressed ? ", compressed: too big for the slots plain" : ", plain"));
}
BENCHMARK(BM_ImportAndLayOut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The binder's build of the same document (always compressed).
void BM_BinderBuild(benchmark::State& state) {
  const bool markdown = state.range(0) != 0;
  const std::string& text = Text(markdown);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    auto built = quire::import::BuildBook(bytes, "long", FormatOf(markdown), true, false);
    benchmark::DoNotOptimize(built);
  }
  state.SetLabel(markdown ? "markdown" : "plain text");
}
BENCHMARK(BM_BinderBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Starts a program on a pseudo-terminal of 80 x 25 and returns the time from
// the start to the last byte of its first screen (the output then quiet for
// 40 ms), then ends it with q.
double FirstScreenMs(const std::vector<std::string>& argv) {
  quire::bench::PtyChild child;
  const quire::bench::PtyClock::time_point start = quire::bench::PtyClock::now();
  if (!child.Start(argv)) return -1;
  quire::bench::PtyClock::time_point last = start;
  child.AwaitOutput(5000);
  child.Drain(&last);
  child.Stop("q");
  return std::chrono::duration<double, std::milli>(last - start).count();
}

// quire and less on the same file, taking turns, as counters of the state.
void FirstScreensAgainstLess(benchmark::State& state, const std::string& file) {
  const std::string quire = quire::bench::BuildDir() + "/quire";
  double quire_ms = 0, less_ms = 0;
  int runs = 0;
  for (auto _ : state) {
    quire_ms += FirstScreenMs({quire, file});
    less_ms += FirstScreenMs({"less", file});
    ++runs;
  }
  state.counters["quire_ms"] = quire_ms / runs;
  state.counters["less_ms"] = less_ms / runs;
  state.counters["ratio"] = less_ms > 0 ? quire_ms / less_ms : 0;
}

// quire and less on the same file, alternately, in one run: the long
// Markdown document (1), the long plain text (0), and a text of one screen
// (2) for the start-up that does not depend on the document.
void BM_FirstScreenAgainstLess(benchmark::State& state) {
  const bool markdown = state.range(0) == 1;
  const std::string& file = state.range(0) == 2 ? GetFiles().small
                            : markdown          ? GetFiles().markdown
                                                : GetFiles().plain;
  FirstScreensAgainstLess(state, file);
  state.SetLabel(state.range(0) == 2 ? "one screen of plain text"
                 : markdown          ? "markdown"
                                     : "plain text");
}
BENCHMARK(BM_FirstScreenAgainstLess)->Arg(1)->Arg(0)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond);

// The same for a document of one's own, named by QUIRE_OPEN_FILE.
void BM_FirstScreenOfFileAgainstLess(benchmark::State& state, const std::string& file) {
  FirstScreensAgainstLess(state, file);
  state.SetLabel(file);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (const char* file = std::getenv("QUIRE_OPEN_FILE")) {
    benchmark::RegisterBenchmark("BM_FirstScreenOfFileAgainstLess", BM_FirstScreenOfFileAgainstLess,
                                 std::string(file))
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
