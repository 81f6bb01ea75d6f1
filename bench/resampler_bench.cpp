// The host resampler: one second of the card's stereo output at the
// magazine's rate (16 voices, 38,587 Hz) converted to 44,100 and 48,000 Hz,
// with each of libsoxr's recipes (0 low, 1 medium, 2 high, 3 very high), and with our fixed-ratio filter (4).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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
