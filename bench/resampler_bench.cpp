// The host resampler: one second of the card's stereo output at the
// magazine's rate (16 voices, 38,587 Hz) converted to 44,100 and 48,000 Hz,
// with each of libsoxr's recipes (0 low, 1 medium, 2 high, 3 very high), and with our fixed-ratio filter (4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "host/audio/resampler.h"

namespace {

constexpr std::uint32_t kCardRateHz = 38'587;

void BM_ResampleOneSecond(benchmark::State& state) {
  const auto output_rate_hz = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::int16_t> input(2 * kCardRateHz);
  for (std::size_t i = 0; i < kCardRateHz; ++i) {
    const double t = static_cast<double>(i) / kCardRateHz;
    input[2 * i] = static_cast<std::int16_t>(12'000 * std::sin(2 * M_PI * 440 * t));
    input[2 * i + 1] = static_cast<std::int16_t>(12'000 * std::sin(2 * M_PI * 1'000 * t));
  }
  const auto quality = static_cast<glassmag::host::Resampler::Quality>(state.range(1));
  glassmag::host::Resampler resampler(output_rate_hz, quality);
  std::vector<std::int16_t> out;
  out.reserve(4 * output_rate_hz);
  for (auto _ : state) {
    out.clear();
    resampler.Process(input, kCardRateHz, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ResampleOneSecond)
    ->ArgsProduct({{44'100, 48'000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"rate", "quality"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The player's way: the card's blocks of 512 frames as floats, ten seconds
// of them, held back in pieces of `hold` frames (0: each block converted as
// it comes, as for a listener), at 44,100, 48,000 and 96,000 Hz. The loop
// taken is the host's best, or GLASSMAG_RESAMPLER_PATH's.
void BM_ResampleBlocks(benchmark::State& state) {
  constexpr std::size_t kBlockFrames = 512;
  constexpr std::size_t kSeconds = 10;
  const auto output_rate_hz = static_cast<std::uint32_t>(state.range(0));
  std::vector<float> input(2 * kCardRateHz * kSeconds);
  for (std::size_t i = 0; i < input.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kCardRateHz;
    input[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t));
    input[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 1'000 * t));
  }
  std::vector<float> out;
  out.reserve(4 * output_rate_hz * kSeconds);
  for (auto _ : state) {
    glassmag::host::FloatResampler resampler(output_rate_hz);
    resampler.HoldInput(static_cast<std::uint32_t>(state.range(1)));
    out.clear();
    for (std::size_t at = 0; at < input.size(); at += 2 * kBlockFrames) {
      const std::size_t n = std::min(2 * kBlockFrames, input.size() - at);
      resampler.Process(std::span<const float>(input).subspan(at, n), kCardRateHz, out);
    }
    resampler.Drain(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ResampleBlocks)
    ->ArgsProduct({{44'100, 48'000, 96'000}, {0, 4'096, 16'384, 65'536}})
    ->ArgNames({"rate", "hold"})
    ->Unit(benchmark::kMillisecond);
