// One reader frame as the main loop runs it: type a character, draw the band,
// wait for the retrace. Emulated with no host, so no picture is rendered.
// And one emulated second of the whole magazine in the reader, with its music.
#include <benchmark/benchmark.h>

#include <time.h>
#include <optional>

#include "app/magazine.h"
#include "assets/assets.h"
#include "display/video.h"
#include "host/run/frame_rule.h"
#include "host/run/key_script.h"
#include "host/run/machine.h"
#include "platform/pc.h"
#include "reader/reader.h"
#include "sound/sound_driver.h"

namespace {

constexpr std::uint8_t kReaderBiosMode = 0x12;
// Ten lines, then back to the top: the page never fills, so no pause or
// wipe gets into the measurement.
constexpr std::uint16_t kTypedBytes = 10 * glassmag::reader::Reader::kLineBytes;

void BM_ReaderFrame(benchmark::State& bench) {
  glassmag::platform::Pc pc;
  pc.SetVideoMode(kReaderBiosMode);
  glassmag::display::Video video(pc);
  glassmag::reader::ReaderState state;
  state.current_text = 0;
  glassmag::reader::Reader reader(pc, video, state);
  for (auto _ : bench) {
    if (state.cursor.text_offset >= kTypedBytes) state.cursor = glassmag::reader::ReaderCursor{};
    reader.TypeNextCharacter();
    reader.ReaderFrame();
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ReaderFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->DisplayAggregatesOnly(true);

void BM_DrawOverlayBand(benchmark::State& bench) {
  glassmag::platform::Pc pc;
  pc.SetVideoMode(kReaderBiosMode);
  glassmag::display::Video video(pc);
  glassmag::reader::ReaderState state;
  state.current_text = 2;
  glassmag::reader::Reader reader(pc, video, state);
  for (auto _ : bench) reader.DrawOverlayBand();
}
BENCHMARK(BM_DrawOverlayBand)->Unit(benchmark::kMicrosecond)->Repetitions(9)->DisplayAggregatesOnly(true);

// The headless run that the speed goal is about (`--headless --date
// 2026-06-01 --keys 400:1`, no output): the title, then text 1 typed with the
// music playing. Each iteration starts the machine afresh and times the 70
// frames (one emulated second at 70 Hz) from frame kFirstTimedFrame on, in
// CPU time of this thread.
constexpr std::uint64_t kFirstTimedFrame = 600;  // typing for 200 frames by then
constexpr std::uint64_t kTimedFrames = 70;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class TimedFrames : public glassmag::platform::Host {
 public:
  explicit TimedFrames(glassmag::platform::Pc& pc)
      : rule_(glassmag::host::ParseKeyScript("400:1").events, std::nullopt) {
    rule_.Start(pc.keyboard());
  }
  bool OnFrame(glassmag::platform::Pc& pc, std::uint64_t frame) override {
    if (frame == kFirstTimedFrame) started_ = ThreadCpuSeconds();
    if (frame == kFirstTimedFrame + kTimedFrames) {
      seconds_ = ThreadCpuSeconds() - started_;
      return false;
    }
    return rule_.OnFrame(pc.keyboard(), frame);
  }
  double seconds() const { return seconds_; }

 private:
  glassmag::host::FrameRule rule_;
  double started_ = 0;
  double seconds_ = 0;
};

void BM_ReaderOneEmulatedSecond(benchmark::State& bench) {
  for (auto _ : bench) {
    glassmag::host::MachineConfig config;
    glassmag::platform::MakeDate(2026, 6, 1, config.date);
    glassmag::host::Machine machine(config, glassmag::assets::EmbeddedSet());
    TimedFrames host(machine.pc());
    machine.pc().SetHost(&host);
    machine.Run();
    if (machine.magazine().reader_state().current_text != 0) bench.SkipWithError("the reader did not show text 1");
    bench.SetIterationTime(host.seconds());
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(kTimedFrames));
}
BENCHMARK(BM_ReaderOneEmulatedSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace
