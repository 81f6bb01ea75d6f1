// The card's line output: no constant offset leaves the card, the audible
// band passes unchanged, and a song whose one-shot samples end on a high byte
// settles back to exact silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "platform/gf1_line_out.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"
#include "tests/sound/tiny_song.h"

namespace {

using glassmag::platform::Gf1LineOut;

constexpr double kRateHz = 38'587;  // the card at 16 active voices

// Runs `frames` stereo frames of left = f(n), right = g(n) through a fresh stage.
template <typename Left, typename Right>
std::vector<std::int32_t> Filter(int frames, Left left, Right right) {
  std::vector<std::int32_t> samples;
  for (int n = 0; n < frames; ++n) {
    samples.push_back(left(n));
    samples.push_back(right(n));
  }
  Gf1LineOut stage;
  // In uneven pieces, as the card hands them over.
  for (std::size_t at = 0; at < samples.size();) {
    const std::size_t piece = std::min<std::size_t>(2 * (1 + at % 613), samples.size() - at);
    stage.Process(std::span<std::int32_t>(samples.data() + at, piece));
    at += piece;
  }
  return samples;
}

double PeakOfSide(const std::vector<std::int32_t>& s, int side, std::size_t from_frame) {
  double peak = 0;
  for (std::size_t i = 2 * from_frame + static_cast<std::size_t>(side); i < s.size(); i += 2) {
    peak = std::max(peak, std::abs(static_cast<double>(s[i])));
  }
  return peak;
}

TEST(Gf1LineOut, AConstantOffsetDecaysToExactlyZeroAndSilenceStaysSilent) {
  const int second = static_cast<int>(kRateHz);
  for (const std::int32_t offset : {20'000, -20'000, 1, -1, 400'000}) {
    const auto out = Filter(
        second, [&](int) { return offset; }, [](int) { return 0; });
    EXPECT_EQ(out[0], offset);                                                             // a step passes at once ...
    EXPECT_EQ(PeakOfSide(out, 0, static_cast<std::size_t>(second) * 3 / 4), 0) << offset;  // ... and fades away
    EXPECT_EQ(PeakOfSide(out, 1, 0), 0) << "the other side stays silent";
  }
}

TEST(Gf1LineOut, TheAudibleBandPassesAtItsLevel) {
  struct Case {
    double frequency_hz;
    double min_gain;
  };
  // 20 Hz loses less than 0.1 dB; a bass note none that shows.
  for (const Case c : {Case{20, 0.988}, Case{55, 0.998}, Case{1000, 0.999}}) {
    const double amplitude = 16'000;
    const auto sine = [&](int n) {
      return static_cast<std::int32_t>(
          std::lround(amplitude * std::sin(2 * std::numbers::pi * c.frequency_hz * n / kRateHz)));
    };
    // With an offset on top: the offset goes, the tone stays.
    const auto out = Filter(
        static_cast<int>(kRateHz) * 2, [&](int n) { return sine(n) + 5000; }, sine);
    const double gain = PeakOfSide(out, 0, static_cast<std::size_t>(kRateHz)) / amplitude;
    EXPECT_GE(gain, c.min_gain) << c.frequency_hz << " Hz";
    EXPECT_LE(gain, 1.001) << c.frequency_hz << " Hz";
  }
}

// The stage's formula one sample at a time, as plainly as it reads; the card
// computes both sides at once, with its state offset to avoid a shift it
// lacks (see gf1_line_out.cpp), and must give exactly these samples.
TEST(Gf1LineOut, GivesExactlyItsFormulasSamplesForAnyInput) {
  struct Reference {
    std::int64_t last = 0;
    std::int64_t state = 0;  // y × 2^16
    std::int32_t Step(std::int32_t x) {
      state += (x - last) * 65'536 - (state >> Gf1LineOut::kPoleShift);
      last = x;
      return static_cast<std::int32_t>((state + 32'768) >> 16);
    }
  };
  std::mt19937 random(3);
  // Quiet and loud songs, the 32-bit extremes back and forth (the state's
  // largest swing), and steps between them.
  const std::vector<std::function<std::int32_t(int)>> inputs = {
      [&](int) { return static_cast<std::int32_t>(random() % 2001) - 1000; },
      [&](int) { return static_cast<std::int32_t>(random()); },
      [](int n) { return n % 2 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min(); },
      [](int n) { return (n / 5000) % 2 ? 900'000 : -900'000; },
  };
  for (std::size_t left = 0; left < inputs.size(); ++left) {
    const std::size_t right = (left + 1) % inputs.size();
    std::vector<std::int32_t> in;
    const auto out = Filter(
        40'000, [&](int n) { return in.emplace_back(inputs[left](n)); },
        [&](int n) { return in.emplace_back(inputs[right](n)); });
    Reference sides[2];
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], sides[i % 2].Step(in[i])) << "inputs " << left << " and " << right << ", sample " << i;
    }
  }
}

// A recorder of everything the card outputs.
class Recorder : public glassmag::platform::AudioSink {
 public:
  void OnAudio(std::span<const std::int16_t> samples, std::uint32_t) override {
    this->samples.insert(this->samples.end(), samples.begin(), samples.end());
  }
  std::vector<std::int16_t> samples;
};

TEST(Gf1LineOut, AOneShotSampleThatEndsOnAHighByteLeavesNoOffset) {
  using glassmag::testing::SongEvent;
  glassmag::testing::TinySong song;
  // Short one-shot samples that end at the top of the range: the voices hold
  // that byte once they stop, at full volume.
  song.instruments = {{.length = 200, .fill = 0xFF}};
  song.patterns = {{{SongEvent{.channel = 0, .note = glassmag::testing::kNoteC4, .instrument = 1},
                     SongEvent{.channel = 1, .note = glassmag::testing::kNoteC4 + 0x10, .instrument = 1}}}};
  const std::vector<std::uint8_t> module = song.Build();

  glassmag::platform::Pc pc;
  Recorder sink;
  pc.SetAudioSink(&sink);
  glassmag::sound::WaveTableDriver driver(pc);
  const glassmag::platform::Ticks seconds = 2 * glassmag::platform::kTicksPerSecond;
  const glassmag::platform::RunResult result = pc.Run([&] {
    glassmag::sound::SoundArgs init;
    init.device = 0x41;
    init.port = 0x240;
    driver.Command(glassmag::sound::SoundCommand::kInit, init);
    glassmag::sound::SoundArgs load;
    load.module = module.data();
    load.module_size = module.size();
    if (!driver.Command(glassmag::sound::SoundCommand::kLoadModule, load)) pc.Terminate(1);
    driver.Command(glassmag::sound::SoundCommand::kStart, {});
    while (pc.Now() < seconds) pc.Idle();
    pc.Terminate(0);
  });
  ASSERT_EQ(result.exit_code, 0) << "the song loads";
  pc.gf1()->Flush();
  const std::size_t frames = sink.samples.size() / 2;
  ASSERT_GT(frames, 60'000u);
  bool heard = false;
  for (std::int16_t s : sink.samples) heard |= s > 10'000;
  EXPECT_TRUE(heard) << "the notes sound";
  // The second second: the notes ended long ago, and the output is back at 0.
  std::size_t offset_frames = 0;
  for (std::size_t i = frames; i < sink.samples.size(); ++i) offset_frames += sink.samples[i] != 0;
  EXPECT_EQ(offset_frames, 0u);
}

}  // namespace
