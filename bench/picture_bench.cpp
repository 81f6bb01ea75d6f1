// One update of the picture screen's lines without its retrace wait: the
// hundred segments drawn into the buffer and the 8,000-byte copy to plane 3.
#include <benchmark/benchmark.h>

#include "display/video.h"
#include "picture/line_effect.h"
#include "platform/pc.h"

namespace {

void BM_LineEffectUpdate(benchmark::State& state) {
  glassmag::platform::Pc pc;
  pc.SetVideoMode(0x0D);
  glassmag::display::Video video(pc);
  glassmag::picture::LineEffect effect(pc, video);
  effect.ClearLineBuffer();
  for (auto _ : state) {
    effect.DrawWalks();
    effect.CopyToPlaneThree();
    benchmark::DoNotOptimize(pc.vga().Plane(3)[0]);
  }
}
BENCHMARK(BM_LineEffectUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_LineEffectDrawing(benchmark::State& state) {
  glassmag::platform::Pc pc;
  glassmag::display::Video video(pc);
  glassmag::picture::LineEffect effect(pc, video);
  for (auto _ : state) {
    effect.DrawWalks();
    benchmark::DoNotOptimize(effect.line_buffer().data());
  }
}
BENCHMARK(BM_LineEffectDrawing)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
