// What one frame of the reader costs the host: the retrace wait emulated
// (about 16,700 polls of port 3DAh), and the frame rendered to pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/video.h"
#include "platform/pc.h"

namespace {

void BM_ReaderRetraceWait(benchmark::State& state) {
  platform::Pc pc;
  pc.SetVideoMode(0x12);
  glassmag::Video video(pc);
  for (auto _ : state) video.WaitRetrace();
}
BENCHMARK(BM_ReaderRetraceWait);

void BM_ReaderFrameEmulatedAndRendered(benchmark::State& state) {
  platform::Pc pc;
  pc.SetVideoMode(0x12);
  glassmag::Video video(pc);
  std::vector<std::uint32_t> pixels(640 * 480);
  for (auto _ : state) {
    video.WaitRetrace();
    pc.vga().Render(pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ReaderFrameEmulatedAndRendered);

}  // namespace
