// One reader frame as the main loop runs it: type a character, draw the band,
// wait for the retrace. Emulated with no host, so no picture is rendered.
#include <benchmark/benchmark.h>

#include "display/video.h"
#include "platform/pc.h"
#include "reader/reader.h"

namespace {

constexpr std::uint8_t kReaderBiosMode = 0x12;
// Ten lines, then back to the top: the page never fills, so no pause or
// wipe gets into the measurement.
constexpr std::uint16_t kTypedBytes = 10 * glassmag::Reader::kLineBytes;

void BM_ReaderFrame(benchmark::State& bench) {
  platform::Pc pc;
  pc.SetVideoMode(kReaderBiosMode);
  glassmag::Video video(pc);
  glassmag::ReaderState state;
  state.current_text = 0;
  glassmag::Reader reader(pc, video, state);
  for (auto _ : bench) {
    if (state.cursor.text_offset >= kTypedBytes) state.cursor = glassmag::ReaderCursor{};
    reader.TypeNextCharacter();
    reader.ReaderFrame();
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ReaderFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->DisplayAggregatesOnly(true);

void BM_DrawOverlayBand(benchmark::State& bench) {
  platform::Pc pc;
  pc.SetVideoMode(kReaderBiosMode);
  glassmag::Video video(pc);
  glassmag::ReaderState state;
  state.current_text = 2;
  glassmag::Reader reader(pc, video, state);
  for (auto _ : bench) reader.DrawOverlayBand();
}
BENCHMARK(BM_DrawOverlayBand)->Unit(benchmark::kMicrosecond)->Repetitions(9)->DisplayAggregatesOnly(true);

}  // namespace
