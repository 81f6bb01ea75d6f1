// Pitch and volume tables against the rules they are built from.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/pitch_tables.h"

namespace glassmag::sound {
namespace {

TEST(SoundPitch, VibratoTableIsARoundedSine) {
  for (int i = 0; i < 128; ++i) {
    const long expected = std::clamp(std::lround(128.0 * std::sin(2.0 * M_PI * i / 128.0)), -128L, 127L);
    EXPECT_EQ(kVibratoTable[static_cast<std::size_t>(i)], expected) << i;
  }
}

TEST(SoundPitch, SemitoneRatiosAreTwelfthRootsOfTwo) {
  EXPECT_EQ(kSemitoneRatioTable[0], 65535);
  for (int n = 1; n < 16; ++n) {
    EXPECT_EQ(kSemitoneRatioTable[static_cast<std::size_t>(n)], std::lround(65536.0 * std::pow(2.0, -n / 12.0))) << n;
  }
}

TEST(SoundPitch, VolumeTableRisesFromSilence) {
  EXPECT_EQ(kGf1VolumeTable[0], kSilentLevel);
  EXPECT_EQ(kGf1VolumeTable[64], 0xDFDC);
  for (int v = 1; v <= 64; ++v)
    EXPECT_GT(kGf1VolumeTable[static_cast<std::size_t>(v)], kGf1VolumeTable[static_cast<std::size_t>(v - 1)]);
  EXPECT_EQ(kGf1VolumeTable[1] >> 8, 0x98);
  // The stop level lies between volume 0 and volume 1.
  EXPECT_GT(kStopLevel, kGf1VolumeTable[0]);
  EXPECT_LT(kStopLevel, kGf1VolumeTable[1]);
}

struct NoteCase {
  std::uint8_t note;
  std::uint16_t c2spd;
  std::uint16_t period;
  std::uint16_t fc;  // 0: too small to write
};

TEST(SoundPitch, NotePeriodAndFrequency) {
  const NoteCase cases[] = {
      {0x40, 8363, 1712, 220}, {0x42, 8363, 1524, 247}, {0x20, 8363, 6848, 55},
      {0x70, 8363, 214, 1760}, {0x40, 16726, 856, 440}, {0x00, 8363, 27392, 13},
      {0x4B, 8363, 907, 415},  {0x9B, 8363, 28, 13455},  // octave 9 rounds half up: 907/32 = 28.34
      {0x00, 3495, 0xFFFF, 5},                           // the quotient no longer fits: lowest pitch
      {0x40, 0, 0xFFFF, 5},                              // a rate of 0 cannot divide
  };
  for (const NoteCase& c : cases) {
    EXPECT_EQ(NotePeriod(c.note, c.c2spd), c.period) << std::hex << int{c.note} << " " << std::dec << c.c2spd;
    EXPECT_EQ(FrequencyControl(c.period), c.fc) << c.period;
  }
  // Rounding: x >> o plus the last bit shifted out.
  const std::uint32_t x = 133808u * 907u;
  EXPECT_EQ(NotePeriod(0x5B, 8363), ((x >> 5) + ((x >> 4) & 1)) / 8363);
}

TEST(SoundPitch, FrequencyControlLimits) {
  EXPECT_EQ(FrequencyControl(5), 0);
  EXPECT_EQ(FrequencyControl(6), 62794);
  EXPECT_EQ(FrequencyControl(428), 880);
}

TEST(SoundPitch, SemitoneStepsAndVibratoOffsets) {
  EXPECT_EQ(SemitoneStep(1712, 12), 856);
  EXPECT_EQ(SemitoneStep(1712, 7), 1142);
  EXPECT_EQ(SemitoneStep(1712, 0), 1711);
  EXPECT_EQ(VibratoOffset(4, 32), 31);
  EXPECT_EQ(VibratoOffset(4, 96), -32);
  EXPECT_EQ(VibratoOffset(15, 32), 119);
  EXPECT_EQ(VibratoOffset(15, 96), -120);
  EXPECT_EQ(VibratoOffset(1, 64 + 1), -1);  // -6 >> 4 rounds toward minus infinity
}

}  // namespace
}  // namespace glassmag::sound
