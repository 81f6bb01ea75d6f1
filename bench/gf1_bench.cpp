// What the wave-table card costs the host: one second of output at 16 active
// voices with 9 of them playing looped samples under running volume ramps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/gf1_registers.h"
#include "platform/audio.h"
#include "platform/gf1_line_out.h"
#include "platform/gf1_stretch.h"
#include "platform/pc.h"

namespace {

// Someone must listen, or the card only steps its voices.
struct Discard : glassmag::platform::AudioSink {
  void OnAudio(std::span<const std::int16_t> samples, std::uint32_t) override {
    benchmark::DoNotOptimize(samples.data());
  }
};

constexpr std::uint16_t kBase = bench::kGf1Base;

// Voice `v` loops over the first 4 KiB of card memory at `frequency`, ramping
// its volume up and down; one voice in three plays its loop both ways.
void StartLoopedVoice(glassmag::platform::Pc& pc, std::uint8_t v, std::uint16_t frequency, std::uint8_t pan) {
  pc.Out(kBase + 0x102, v);
  bench::Gf1Reg16(pc, 0x01, frequency);
  bench::Gf1Reg16(pc, 0x09, 0xC000);
  bench::Gf1Reg8(pc, 0x0C, pan);
  bench::Gf1Reg16(pc, 0x0A, 0);
  bench::Gf1Reg16(pc, 0x0B, 0);
  bench::Gf1Reg16(pc, 0x02, 0x0004);
  bench::Gf1Reg16(pc, 0x03, 0);
  bench::Gf1Reg16(pc, 0x04, 0x001F);
  bench::Gf1Reg16(pc, 0x05, 0);
  bench::Gf1Reg8(pc, 0x07, 0x80);
  bench::Gf1Reg8(pc, 0x08, 0xE0);
  bench::Gf1Reg8(pc, 0x06, 0x43);
  bench::Gf1Reg8(pc, 0x0D, 0x18);
  bench::Gf1Reg8(pc, 0x00, v % 3 == 0 ? 0x18 : 0x08);
}

void BM_Gf1OneSecond16Voices9Playing(benchmark::State& state) {
  glassmag::platform::Pc pc;
  Discard discard;
  pc.SetAudioSink(&discard);
  bench::Gf1Reg8(pc, 0x4C, 0x00);
  bench::Gf1Reg8(pc, 0x4C, 0x01);
  bench::Gf1Reg8(pc, 0x0E, 0xCF);
  bench::Gf1Reg8(pc, 0x4C, 0x07);
  pc.Out(kBase, 0x01);
  bench::Gf1Reg16(pc, 0x43, 0);
  bench::Gf1Reg8(pc, 0x44, 0);
  for (int i = 0; i < 4096; ++i) {
    bench::Gf1Reg16(pc, 0x43, static_cast<std::uint16_t>(i));
    pc.Out(kBase + 0x107, static_cast<std::uint8_t>((i * 37) ^ (i >> 3)));
  }
  for (std::uint8_t v = 0; v < 9; ++v) {
    StartLoopedVoice(pc, v, static_cast<std::uint16_t>(500 + 211 * v), v);
  }
  for (auto _ : state) {
    pc.Advance(glassmag::platform::kTicksPerSecond);
    pc.gf1()->Flush();
  }
  state.counters["samples"] = static_cast<double>(pc.gf1()->FramesMixed());
}
BENCHMARK(BM_Gf1OneSecond16Voices9Playing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One second of output with every active voice playing a looped sample
// under a running ramp: 14 voices (44,100 Hz) and 32 (19,293 Hz).
void BM_Gf1OneSecondAllPlaying(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  glassmag::platform::Pc pc;
  Discard discard;
  pc.SetAudioSink(&discard);
  bench::Gf1Reg8(pc, 0x4C, 0x00);
  bench::Gf1Reg8(pc, 0x4C, 0x01);
  bench::Gf1Reg8(pc, 0x0E, static_cast<std::uint8_t>(0xC0 | (voices - 1)));
  bench::Gf1Reg8(pc, 0x4C, 0x07);
  pc.Out(kBase, 0x01);
  for (int i = 0; i < 4096; ++i) {
    bench::Gf1Reg16(pc, 0x43, static_cast<std::uint16_t>(i));
    bench::Gf1Reg8(pc, 0x44, 0);
    pc.Out(kBase + 0x107, static_cast<std::uint8_t>((i * 37) ^ (i >> 3)));
  }
  for (int v = 0; v < voices; ++v) {
    StartLoopedVoice(pc, static_cast<std::uint8_t>(v), static_cast<std::uint16_t>(500 + 97 * v),
                     static_cast<std::uint8_t>(v & 15));
  }
  for (auto _ : state) {
    pc.Advance(glassmag::platform::kTicksPerSecond);
    pc.gf1()->Flush();
  }
  state.counters["rate_hz"] = pc.gf1()->OutputRate_hz();
}
BENCHMARK(BM_Gf1OneSecondAllPlaying)
    ->Arg(14)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// One 8-bit voice over steady stretches of `length` samples (most of a
// song's are 16 to 1,000; ramps every 8 samples cut them to 8, which every
// vector form mixes with SSE2), through each form of the stretch mixer this
// machine runs.
void BM_Gf1Stretch8(benchmark::State& state) {
  const auto path = static_cast<glassmag::platform::Gf1Mix8Path>(state.range(0));
  const auto length = static_cast<std::size_t>(state.range(1));
  if (path > glassmag::platform::BestGf1Mix8Path()) {
    state.SkipWithError("this machine lacks the instructions");
    return;
  }
  std::vector<std::uint8_t> dram(std::size_t{1} << 20);
  for (std::size_t i = 0; i < dram.size(); ++i) dram[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 3));
  constexpr std::size_t kFrames = 4096;
  std::vector<std::int32_t> sums(2 * kFrames);
  constexpr std::int32_t kStep = 300;  // 0.59 bytes a sample: a note a fifth below the sample's own
  for (auto _ : state) {
    std::uint32_t address = 0x1000 << 9;
    for (std::size_t at = 0; at + length <= kFrames; at += length) {
      address = glassmag::platform::MixGf1Stretch8On(path, dram.data(), address, kStep, {40'000, 20'000},
                                                     sums.data() + 2 * at, length);
    }
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_Gf1Stretch8)->ArgsProduct({{0, 1, 2, 3}, {8, 61, 64, 512}})->ArgNames({"form", "length"});

// The line output's high-pass over a block of 4,096 stereo frames.
void BM_Gf1LineOut(benchmark::State& state) {
  std::vector<std::int32_t> block(2 * 4096);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int32_t>((i * 7919) % 60'001) - 30'000;
  glassmag::platform::Gf1LineOut stage;
  for (auto _ : state) {
    stage.Process(block);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 4096));
}
BENCHMARK(BM_Gf1LineOut);
