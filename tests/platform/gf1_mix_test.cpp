// The card's voice mixer against a plain one-sample-at-a-time loop built from
// the voice's own steps, over random voices: loops, bidirectional and
// decreasing voices, one-shots, roll-over, ramps of every speed, addresses
// past their bounds and a zero increment. Stepping a voice without summing
// (nobody listens) must leave it exactly where mixing it does. Every vector
// form of the stretch mixer this machine runs gives the plain loop's sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gf1.h"
#include "platform/gf1_stretch.h"
#include "platform/gf1_voice.h"

namespace glassmag::platform {
namespace {

// The volume law as the card's header states it: 2^exponent × (256 +
// mantissa) / 256 with full scale at exponent 16, and the far side of a pan
// position taken down by a number of log steps.
std::int32_t LinearGain(int volume) {
  volume = std::max(volume, 0);
  return static_cast<std::int32_t>(((256 + (volume & 0xFF)) << (volume >> 8)) >> 8);
}
constexpr std::array<int, 16> kPanSteps = {0,   13,  26,  41,  57,  75,  94,  116,
                                           141, 169, 203, 244, 297, 372, 500, kGf1VolumeMax};

void MixOneByOne(Gf1Voice& v, std::span<const std::uint8_t> dram, std::vector<std::int32_t>& sums) {
  for (std::size_t i = 0; i < sums.size(); i += 2) {
    const std::int32_t left = LinearGain(v.volume - kPanSteps[v.pan & 15]);
    const std::int32_t right = LinearGain(v.volume - kPanSteps[15 - (v.pan & 15)]);
    const std::int32_t sample = v.Sample(dram);
    sums[i] += (sample * left) >> 16;
    sums[i + 1] += (sample * right) >> 16;
    v.StepAddress();
    v.StepVolume();
  }
}

bool SameVoice(const Gf1Voice& a, const Gf1Voice& b) {
  return a.control == b.control && a.address == b.address && a.volume == b.volume &&
         a.volume_control == b.volume_control && a.ramp_countdown == b.ramp_countdown && a.wave_irq == b.wave_irq &&
         a.ramp_irq == b.ramp_irq;
}

TEST(Gf1Mixer, MixesEveryVoiceAsTheOneSampleAtATimeLoopDoes) {
  std::mt19937 random(20261213);
  auto pick = [&random](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
  std::vector<std::uint8_t> dram(Gf1::kDramBytes);
  for (auto& b : dram) b = static_cast<std::uint8_t>(random());

  constexpr std::uint32_t kRegion = 1u << 14;  // voices play in the first 16 KB and at the top of DRAM
  constexpr std::size_t kFrames = 700;
  for (int trial = 0; trial < 3000; ++trial) {
    Gf1Voice v;
    const std::uint32_t base = pick(2) == 0 ? 0 : Gf1::kDramBytes - kRegion;
    auto address = [&] { return ((base + pick(kRegion)) << kGf1FractionBits | pick(512)) & kGf1AddressMask; };
    v.start = address() & ~0x1Fu;
    v.end = address() & ~0x1Fu;
    if (v.end < v.start && pick(4) != 0) std::swap(v.start, v.end);
    v.address = pick(8) == 0 ? address() : v.start + (v.end > v.start ? pick(v.end - v.start + 1) : 0);
    const std::uint32_t frequencies[] = {0, 2, 1024, 1024 * 3 + 1, pick(65536), pick(4096), 65534};
    v.frequency = static_cast<std::uint16_t>(frequencies[pick(7)]);
    v.control = static_cast<std::uint8_t>(pick(256) & 0x7F & ~kGf1IrqPending);
    if (pick(3) != 0) v.control &= static_cast<std::uint8_t>(~(kGf1Stopped | kGf1Stop));
    v.volume = static_cast<std::uint16_t>(pick(kGf1VolumeMax + 1));
    v.volume_control = static_cast<std::uint8_t>(pick(128));
    if (pick(2) != 0) v.volume_control &= static_cast<std::uint8_t>(~(kGf1Stopped | kGf1Stop));
    v.ramp_rate = static_cast<std::uint8_t>(pick(256));
    v.ramp_start = static_cast<std::uint8_t>(pick(256));
    v.ramp_end = static_cast<std::uint8_t>(pick(256));
    v.ramp_countdown = static_cast<std::uint16_t>(pick(4) == 0 ? 0 : 1 + pick(v.RampDivisor()));
    v.pan = static_cast<std::uint8_t>(pick(16));

    Gf1Voice expected_voice = v;
    std::vector<std::int32_t> expected(2 * kFrames, 7);
    MixOneByOne(expected_voice, dram, expected);

    // In blocks of uneven sizes, as register writes split the card's work.
    Gf1Voice unheard = v;
    std::vector<std::int32_t> got(2 * kFrames, 7);
    std::size_t done = 0;
    while (done < kFrames) {
      const std::size_t n = std::min<std::size_t>(kFrames - done, 1 + pick(300));
      MixGf1Voice(v, dram, std::span<std::int32_t>(got.data() + 2 * done, 2 * n));
      AdvanceGf1Voice(unheard, n);
      done += n;
    }
    ASSERT_EQ(got, expected) << "trial " << trial;
    ASSERT_TRUE(SameVoice(v, expected_voice)) << "trial " << trial;
    ASSERT_TRUE(SameVoice(unheard, expected_voice)) << "trial " << trial;
  }
}

// The stretch mixer's vector forms pick their samples differently by step
// (one 16-byte load up to two bytes a sample, single loads beyond) and
// fall back near the top of DRAM, and handle 16, 8, 4 and single samples;
// the steps, lengths, places and gains below sit on each of those edges.
TEST(Gf1Mixer, EveryFormOfTheStretchMixerGivesThePlainLoopsSums) {
  std::mt19937 random(1213);
  auto pick = [&random](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
  std::vector<std::uint8_t> dram(Gf1::kDramBytes);
  for (auto& b : dram) b = static_cast<std::uint8_t>(random());
  for (std::size_t i = 0; i < 4096; ++i) dram[i] = i % 2 ? 0x80 : 0x7F;  // the widest differences
  constexpr std::uint32_t kTop = Gf1::kDramBytes << kGf1FractionBits;

  const std::int32_t steps[] = {0, 1, 255, 511, 512, 513, 1023, 1024, 1025, 2047, 32767};
  const std::int32_t gains[] = {0, 1, 0x7FFF, 0x8000, 65408};
  for (int form = static_cast<int>(Gf1Mix8Path::kSse2); form <= static_cast<int>(BestGf1Mix8Path()); ++form) {
    const auto path = static_cast<Gf1Mix8Path>(form);
    for (int trial = 0; trial < 20000; ++trial) {
      std::int32_t step = pick(3) == 0 ? static_cast<std::int32_t>(pick(2049)) : steps[pick(std::size(steps))];
      if (pick(2) == 0) step = -step;
      const std::size_t count = pick(4) == 0 ? pick(40) : pick(300);
      const std::uint32_t span = static_cast<std::uint32_t>(std::abs(step)) * static_cast<std::uint32_t>(count);
      // Low in DRAM (where the widest differences are), anywhere, or with the stretch's
      // far end within a few bytes of the top.
      std::uint32_t address = 0;
      switch (pick(3)) {
        case 0:
          address = pick(4096 << kGf1FractionBits);
          break;
        case 1:
          address = pick(kTop);
          break;
        default:
          address = kTop - pick(40 << kGf1FractionBits) - (step > 0 ? span : 0);
          break;
      }
      const Gf1StereoGain gain{gains[pick(std::size(gains))],
                               pick(2) == 0 ? gains[pick(std::size(gains))] : static_cast<std::int32_t>(pick(65409))};
      std::vector<std::int32_t> expected(2 * count);
      for (auto& sum : expected) sum = static_cast<std::int32_t>(random()) >> 8;
      std::vector<std::int32_t> got = expected;
      const std::uint32_t expected_end =
          MixGf1Stretch8On(Gf1Mix8Path::kPlain, dram.data(), address, step, gain, expected.data(), count);
      const std::uint32_t got_end = MixGf1Stretch8On(path, dram.data(), address, step, gain, got.data(), count);
      ASSERT_EQ(got, expected) << "form " << form << " trial " << trial << " step " << step << " count " << count;
      ASSERT_EQ(got_end, expected_end) << "form " << form << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace glassmag::platform
