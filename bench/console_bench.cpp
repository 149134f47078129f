// Benchmarks of the screen output services: a full row of text per adapter
// (with and without retrace waits), a pop-up round trip, the text search, and
// the port writes of the timer set-up with and without a back end's record.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/adapter.h"
#include "console/services.h"
#include "console/screen.h"
#include "platform/headless.h"
#include "platform/pc.h"

namespace {

using namespace quire;

platform::MachineConfig Config(platform::Adapter adapter) {
  platform::MachineConfig m;
  m.adapter = adapter;
  m.video_mode = adapter == platform::Adapter::kMonochrome ? 7 : 3;
  return m;
}

void BM_PutTextRow(benchmark::State& state) {
  const auto adapter = static_cast<platform::Adapter>(state.range(0));
  platform::HeadlessBackend backend(Config(adapter));
  platform::Pc pc(backend);
  console::Services c(pc);
  console::ScreenSetup(c);
  const std::string row(80, 'x');
  for (auto _ : state) {
    console::PutText(c, 1, 12, 0x1F, row);
    benchmark::DoNotOptimize(pc.vram.data());
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_PutTextRow)->Arg(1)->Arg(2)->Arg(3)->ArgName("adapter");

void BM_PopupRoundTrip(benchmark::State& state) {
  platform::HeadlessBackend backend(Config(platform::Adapter::kEgaVga));
  platform::Pc pc(backend);
  console::Services c(pc);
  console::ScreenSetup(c);
  console::PopupSetup(c);
  for (auto _ : state) {
    console::OpenPopup(c, 8, 6, 72, 20, 15, 1, 1);
    console::ClosePopup(c);
  }
}
BENCHMARK(BM_PopupRoundTrip);

// The worst everyday case of the search: a 255-byte line without a hit.
void BM_FindTextMiss(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 255; ++i) text += static_cast<char>('A' + i % 23);
  const std::string pattern = std::string(state.range(0) == 1 ? "Z" : "QRSTUZ");
  for (auto _ : state) benchmark::DoNotOptimize(console::FindText(pattern, text));
  state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_FindTextMiss)->Arg(1)->Arg(6)->ArgName("pattern");

// A back end that keeps no record, as the terminal back end.
struct UnrecordedBackend : platform::HeadlessBackend {
  std::vector<std::string>* EventLog() override { return nullptr; }
};

// The timer set-up and its restore: six port writes, each recorded as text
// by the headless back end (recorded = 1) and by nobody on the terminal.
void BM_TimerSetupPortWrites(benchmark::State& state) {
  platform::HeadlessBackend recorded(Config(platform::Adapter::kEgaVga));
  UnrecordedBackend unrecorded;
  platform::Backend& backend = state.range(0) == 1
                                   ? static_cast<platform::Backend&>(recorded)
                                   : static_cast<platform::Backend&>(unrecorded);
  platform::Pc pc(backend);
  console::Services c(pc);
  for (auto _ : state) {
    console::TimerSetup(c);
    platform::RunExitChain(pc);
    if (state.range(0) == 1 && recorded.log.size() > 4096) recorded.log.clear();
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_TimerSetupPortWrites)->Arg(1)->Arg(0)->ArgName("recorded");

}  // namespace

BENCHMARK_MAIN();
