// What one frame of the reader costs the host: the retrace wait emulated
// (about 16,700 polls of port 3DAh), and the frame rendered to pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/video.h"
#include "platform/pc.h"

namespace {

void BM_ReaderRetraceWait(benchmark::State& state) {
  glassmag::platform::PcConfig config;
  config.card_port = static_cast<std::uint16_t>(state.range(0));
  glassmag::platform::Pc pc(config);
  pc.SetVideoMode(0x12);
  glassmag::display::Video video(pc);
  for (auto _ : state) video.WaitRetrace();
}
// With the card on the bus (240h) and without (0): the card mixes its idle
// voices while time passes.
BENCHMARK(BM_ReaderRetraceWait)->Arg(0x240)->Arg(0);

void BM_ReaderFrameEmulatedAndRendered(benchmark::State& state) {
  glassmag::platform::Pc pc;
  pc.SetVideoMode(0x12);
  glassmag::display::Video video(pc);
  std::vector<std::uint32_t> pixels(640 * 480);
  for (auto _ : state) {
    video.WaitRetrace();
    pc.vga().Render(pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ReaderFrameEmulatedAndRendered);

}  // namespace
