// The card's voice mixer against a plain one-sample-at-a-time loop built from
// the voice's own steps, over random voices: loops, bidirectional and
// decreasing voices, one-shots, roll-over, ramps of every speed, addresses
// past their bounds and a zero increment. Stepping a voice without summing
// (nobody listens) must leave it exactly where mixing it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gf1.h"
#include "platform/gf1_voice.h"

namespace platform {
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

}  // namespace
}  // namespace platform
