// The VGA's share of a frame: rendering each mode's picture, and the status
// polling of one frame's retrace wait.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/bios_video.h"
#include "platform/vga.h"

namespace glassmag::platform {
namespace {

constexpr int kTitleMode = 0x100;       // 13h turned into 320 x 240 unchained
constexpr int kReadsPerFrame = 16'700;  // one read per microsecond at 60 Hz

void Out(Vga& vga, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  vga.WritePort(port, index);
  vga.WritePort(static_cast<std::uint16_t>(port + 1), value);
}

void SetTitleMode(Vga& vga, BiosVideo& bios) {
  bios.SetMode(0x13);
  Out(vga, 0x3C4, 0x04, 0x06);
  Out(vga, 0x3D4, 0x14, 0x00);
  Out(vga, 0x3D4, 0x17, 0xE3);
  vga.WritePort(0x3C2, 0xE3);
  Out(vga, 0x3D4, 0x11, 0x0E);  // unlock 00h..07h
  const std::uint8_t crtc[][2] = {{0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0xAC},
                                  {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}, {0x09, 0x41}};
  for (const auto& r : crtc) Out(vga, 0x3D4, r[0], r[1]);
}

// A picture of noise, so that no table look-up is always the same one.
void FillPlanes(Vga& vga) {
  std::uint32_t x = 12345;
  for (int p = 0; p < 4; ++p) {
    for (std::uint32_t i = 0; i < Vga::kPlaneBytes; ++i) {
      x = x * 1103515245u + 12345u;
      vga.Plane(p)[i] = static_cast<std::uint8_t>(x >> 16);
    }
  }
}

void BM_Render(benchmark::State& state) {
  Clock clock;
  Vga vga(clock);
  BiosVideo bios(vga);
  const int mode = static_cast<int>(state.range(0));
  if (mode == kTitleMode) {
    SetTitleMode(vga, bios);
  } else {
    bios.SetMode(static_cast<std::uint8_t>(mode));
  }
  FillPlanes(vga);
  const Vga::FrameSize size = vga.DisplaySize();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(size.width) * size.height);
  for (auto _ : state) {
    vga.Render(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_Render)
    ->ArgName("mode")
    ->Arg(0x03)
    ->Arg(0x0D)
    ->Arg(0x12)
    ->Arg(kTitleMode)
    ->Arg(0x13)
    ->Unit(benchmark::kMicrosecond);

// One frame of a retrace wait: 3DAh read once per emulated microsecond.
void BM_StatusPollFrame(benchmark::State& state) {
  Clock clock;
  Vga vga(clock);
  BiosVideo bios(vga);
  bios.SetMode(0x12);
  std::uint32_t seen = 0;
  Ticks next_event = vga.NextEventTime();
  for (auto _ : state) {
    for (int i = 0; i < kReadsPerFrame; ++i) {
      clock.now += kTicksPerMicrosecond;
      if (clock.now >= next_event) {  // as the scheduler would
        const Ticks now = clock.now;
        clock.now = next_event;
        vga.FireEvent();
        clock.now = now;
        next_event = vga.NextEventTime();
      }
      seen += vga.ReadPort(Vga::kStatusPort);
    }
  }
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * kReadsPerFrame);
}
BENCHMARK(BM_StatusPollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace glassmag::platform
