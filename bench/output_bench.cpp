// Benchmarks of the output: the largest manuscript sent to a text file,
// written as plain text (as into a pipe), and printed to a printer channel
// that is a file (and to the in-memory printer sink, as the cost of the
// printing alone), in MB/s of bytes written.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>

#include "largest_manuscript.h"
#include "output/pipe_output.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "platform/printer_channel.h"

namespace {

using namespace quire;

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = bench::LargestImage();
  return image;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

std::string TempPath(const char* stem) {
  return "/tmp/quire-" + std::string(stem) + "-" + std::to_string(::getpid());
}

void BM_SendToFile(benchmark::State& state) {
  bench::StartedReader<platform::HeadlessBackend> run(Image());
  const std::string path = TempPath("send");
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    run.backend.Type("w").Type(path).Key(platform::key::kEnter);  // the whole manuscript, the name
    state.ResumeTiming();
    if (!run.Command([](reader::Session& r) { output::SendToFile(r.viewer, r.output); })) {
      state.SkipWithError("the command waited for a key");
      break;
    }
    bytes = FileSize(path);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SendToFile)->Unit(benchmark::kMillisecond);

// The whole manuscript as plain UTF-8 text into a file, as the reader writes
// it when its standard output is not a terminal.
void BM_PlainText(benchmark::State& state) {
  store::ManuscriptStore s;
  std::string error;
  if (!store::OpenManuscript(s, Image(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string path = TempPath("plain");
  int64_t bytes = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || !output::WritePlainText(s, f)) {
      state.SkipWithError("cannot write the text");
      if (f) std::fclose(f);
      break;
    }
    std::fclose(f);
    bytes = FileSize(path);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

// The headless machine with its printer port on the real printer channel.
class FilePrinterBackend : public platform::HeadlessBackend {
 public:
  platform::PrinterChannel channel;
  uint8_t PrinterStatus() override { return channel.Status(); }
  platform::PrinterWriteResult PrinterWrite(platform::Pc&, std::span<const uint8_t> bytes,
                                            size_t* written) override {
    return channel.Write(bytes, written);
  }
};

// P with Epson codes, the whole manuscript, the default length, no pause.
void TypePrint(platform::HeadlessBackend& b) {
  b.Type("e").Type("w").Key(platform::key::kEnter).Type("n");
}

void BM_PrintToFileChannel(benchmark::State& state) {
  bench::StartedReader<FilePrinterBackend> run(Image());
  const std::string path = TempPath("printer");
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    run.backend.channel.Close();
    std::remove(path.c_str());
    run.backend.channel.Open(path);
    TypePrint(run.backend);
    state.ResumeTiming();
    if (!run.Command([](reader::Session& r) { output::PrintRange(r.viewer, r.output); })) {
      state.SkipWithError("the command waited for a key");
      break;
    }
    state.PauseTiming();
    run.backend.channel.Close();  // everything on disk before it is counted
    bytes = FileSize(path);
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["printed_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PrintToFileChannel)->Unit(benchmark::kMillisecond);

void BM_PrintToMemorySink(benchmark::State& state) {
  bench::StartedReader<platform::HeadlessBackend> run(Image());
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    run.backend.printer_bytes.clear();
    TypePrint(run.backend);
    state.ResumeTiming();
    if (!run.Command([](reader::Session& r) { output::PrintRange(r.viewer, r.output); })) {
      state.SkipWithError("the command waited for a key");
      break;
    }
    bytes = static_cast<int64_t>(run.backend.printer_bytes.size());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_PrintToMemorySink)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
