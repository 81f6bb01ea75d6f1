// The fixed-ratio resampler: it keeps time and level in its flat band, keeps
// images and aliases 100 dB down, and gives the same bits however the input
// is split and whichever vector unit runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "host/audio/polyphase.h"
#include "host/audio/polyphase_table.h"

namespace glassmag::host {
namespace {

constexpr double kAmplitude = 0.5;

struct Rates {
  std::uint64_t input_num, input_den;  // input Hz = num / den
  std::uint32_t output_hz;
};

double InputHz(const Rates& r) { return static_cast<double>(r.input_num) / static_cast<double>(r.input_den); }

std::vector<float> Sine(double hz, double rate_hz, std::size_t frames) {
  std::vector<float> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate_hz;
    samples[2 * i] = static_cast<float>(kAmplitude * std::sin(phase));
    samples[2 * i + 1] = static_cast<float>(kAmplitude * std::cos(phase));
  }
  return samples;
}

std::vector<float> Convert(const Rates& r, const std::vector<float>& in) {
  const auto ratio = PolyphaseResampler::SmallRatio(r.input_num, r.input_den, r.output_hz);
  EXPECT_TRUE(ratio.has_value());
  PolyphaseResampler resampler(*ratio);
  std::vector<float> out;
  resampler.Process(in, out);
  resampler.Drain(out);
  return out;
}

// The amplitude of `hz` in the left channel, by correlation over whole
// seconds' worth of frames from `from` on.
double Level(const std::vector<float>& samples, double hz, double rate_hz, std::size_t from, std::size_t frames) {
  double re = 0;
  double im = 0;
  for (std::size_t i = from; i < from + frames; ++i) {
    // A Hann window keeps the strong tone's leakage away from the weak one.
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - from) / frames);
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate_hz;
    re += w * samples[2 * i] * std::cos(phase);
    im += w * samples[2 * i] * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / (0.5 * static_cast<double>(frames));
}

const Rates kCases[] = {
    {617'400, 16, 44'100},  // the card's 16 voices: 8 / 7
    {617'400, 32, 44'100},  // 32 voices: 16 / 7
    {617'400, 16, 48'000},  // 1280 / 1029
    {617'400, 16, 96'000},  // 2560 / 1029: most rows start at their neighbour's frame
    {22'050, 1, 44'100},    // 2 / 1
    {44'100, 1, 22'050},    // 1 / 2, down
    {48'000, 1, 44'100},    // 147 / 160, down
};

TEST(Polyphase, AToneInTheFlatBandKeepsItsTimeAndLevel) {
  for (const Rates& r : kCases) {
    const double in_hz = InputHz(r);
    const double tone_hz = 1'000;
    const auto in_frames = static_cast<std::size_t>(in_hz);
    const std::vector<float> out = Convert(r, Sine(tone_hz, in_hz, in_frames));
    const auto ratio = *PolyphaseResampler::SmallRatio(r.input_num, r.input_den, r.output_hz);
    ASSERT_EQ(out.size() / 2, (in_frames * ratio.up + ratio.down - 1) / ratio.down) << r.output_hz;
    // Away from the ends, where the filter sees silence, output n is the
    // tone at time n / output rate: no delay, no change of level.
    double worst = 0;
    for (std::size_t n = 200; n + 200 < out.size() / 2; ++n) {
      const double phase = 2 * std::numbers::pi * tone_hz * static_cast<double>(n) / r.output_hz;
      worst = std::max(worst, std::fabs(out[2 * n] - kAmplitude * std::sin(phase)));
      worst = std::max(worst, std::fabs(out[2 * n + 1] - kAmplitude * std::cos(phase)));
    }
    EXPECT_LT(worst, 1e-5) << in_hz << " Hz to " << r.output_hz;
  }
}

TEST(Polyphase, ImagesAndAliasesAreAHundredDecibelsDown) {
  struct Case {
    Rates rates;
    double tone_hz;    // in the flat band
    double mirror_hz;  // where its image or alias would land in the output
  };
  const Case cases[] = {
      // Up 8 / 7: the image at 38,587.5 - 15,000 Hz folds to 44,100 - 23,587.5.
      {{617'400, 16, 44'100}, 15'000, 20'512.5},
      // Down 1 / 2: 9,000 Hz stays, but a filter letting 13,000 through
      // would fold it to 9,050; here the tone itself is 13,000 and must vanish.
      {{44'100, 1, 22'050}, 13'000, 9'050},
  };
  for (const Case& c : cases) {
    const double in_hz = InputHz(c.rates);
    const std::vector<float> out = Convert(c.rates, Sine(c.tone_hz, in_hz, static_cast<std::size_t>(in_hz)));
    const std::size_t frames = c.rates.output_hz / 2;
    const double level = Level(out, c.mirror_hz, c.rates.output_hz, c.rates.output_hz / 4, frames);
    EXPECT_LT(20 * std::log10(level / kAmplitude + 1e-30), -100) << c.tone_hz << " Hz";
  }
}

TEST(Polyphase, TheSameBitsHoweverTheInputIsSplitAndWhateverRunsIt) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1, 1);
  std::vector<float> in(2 * 20'000);
  for (float& v : in) v = noise(random);
  for (const Rates& r : kCases) {
    const auto ratio = *PolyphaseResampler::SmallRatio(r.input_num, r.input_den, r.output_hz);
    const std::vector<float> whole = Convert(r, in);
    using Path = PolyphaseResampler::Path;
    // A file's resampler holds its input back until a piece this long has
    // come (0: none), so that its rows serve many outputs at once.
    for (const auto& [path, hold] :
         {std::pair{Path::kPlain, 0u}, std::pair{Path::kAvx, 0u}, std::pair{Path::kAvx512, 0u},
          std::pair{Path::kPlain, 5'000u}, std::pair{Path::kAvx, 5'000u}, std::pair{Path::kAvx512, 5'000u},
          std::pair{Path::kAvx, 30'000u}, std::pair{Path::kAvx512, 30'000u}}) {
      if (!PolyphaseResampler::UsePath(path)) continue;
      PolyphaseResampler resampler(ratio);
      resampler.HoldInput(hold);
      std::vector<float> pieces;
      std::uniform_int_distribution<std::size_t> size(0, 700);
      for (std::size_t at = 0; at < in.size() / 2;) {
        const std::size_t n = std::min(size(random), in.size() / 2 - at);
        resampler.Process(std::span<const float>(in).subspan(2 * at, 2 * n), pieces);
        at += n;
      }
      resampler.Drain(pieces);
      PolyphaseResampler::UsePath(std::nullopt);
      EXPECT_EQ(pieces, whole) << r.output_hz << " path " << static_cast<int>(path) << " hold " << hold;
    }
  }
}

// The build writes the usual rates' tables as source; a difference in one
// bit would change every file written at that rate.
TEST(Polyphase, TheTablesBuiltWithTheProgramAreThoseARunBuilds) {
  const std::uint32_t usual_hz[] = {44'100, 48'000, 96'000};
  ASSERT_EQ(BuiltInPolyphaseRatios().size(), std::size(usual_hz));
  for (const std::uint32_t hz : usual_hz) {
    const RateRatio ratio = *PolyphaseResampler::SmallRatio(617'400, 16, hz);
    const std::span<const float> built_in = BuiltInPolyphaseRows(ratio);
    ASSERT_EQ(built_in.size(), std::size_t{ratio.up / 2 + 1} * PolyphaseTaps(ratio)) << hz;
    for (const auto path : {PolyphaseWindowPath::kPlain, PolyphaseWindowPath::kAvx512}) {
      const std::vector<float> rows = BuildPolyphaseRows(ratio, path);
      ASSERT_EQ(rows.size(), built_in.size());
      EXPECT_EQ(std::memcmp(rows.data(), built_in.data(), rows.size() * sizeof(float)), 0)
          << hz << " Hz, window path " << static_cast<int>(path);
    }
  }
  EXPECT_TRUE(BuiltInPolyphaseRows({16, 7}).empty());  // 32 voices: built at run time
}

TEST(Polyphase, OnlyRatiosOfFewPhasesAreTaken) {
  EXPECT_EQ(PolyphaseResampler::SmallRatio(617'400, 16, 44'100)->up, 8u);
  EXPECT_EQ(PolyphaseResampler::SmallRatio(617'400, 16, 44'100)->down, 7u);
  EXPECT_FALSE(PolyphaseResampler::SmallRatio(38'587, 1, 44'100).has_value());  // 44,100 / 38,587 has 44,100 phases
  EXPECT_FALSE(PolyphaseResampler::SmallRatio(0, 1, 44'100).has_value());
  EXPECT_FALSE(PolyphaseResampler::SmallRatio(192'000, 1, 8'000).has_value());  // down 24 times: rows too long
}

}  // namespace
}  // namespace glassmag::host
