/*
 * Integer conversions from a note to a period and from a period to the card's frequency control,
 * plus the semitone and vibrato shifts applied to a period, all built on the tables in
 * pitch_tables.h.
 */
#include "sound/pitch_tables.h"

namespace glassmag::sound {
namespace {

constexpr std::uint16_t kSmallestPlayablePeriod = 6;  // 376764 / 6 still fits 16 bits
constexpr std::uint16_t kLowestPitch = 0xFFFF;

}  // namespace

std::uint16_t NotePeriod(std::uint8_t note, std::uint16_t c2spd) {
  const int semitone = note & 0x0F;
  const int octave = note >> 4;
  // The octave-4 period scaled by 16 x 8363; for C-4 (0x40) at C2SPD 8363, x >> 4 is 8363 x 1712,
  // and the division below gives 1712.
  std::uint32_t x = kNoteScale * kPeriodTable[static_cast<std::size_t>(semitone % 12)];
  if (octave > 0) {
    // Adds back the last bit shifted out, so a half rounds up.
    const std::uint32_t last_out = (x >> (octave - 1)) & 1;  // round half up
    x = (x >> octave) + last_out;
  }
  if (c2spd == 0) return kLowestPitch;
  const std::uint32_t period = x / c2spd;
  return period > 0xFFFF ? kLowestPitch : static_cast<std::uint16_t>(period);
}

std::uint16_t FrequencyControl(std::uint16_t period) {
  if (period < kSmallestPlayablePeriod) return 0;
  return static_cast<std::uint16_t>(kFrequencyScale / period);
}

std::uint16_t SemitoneStep(std::uint16_t period, int n) {
  const std::uint32_t product =
      static_cast<std::uint32_t>(period) * kSemitoneRatioTable[static_cast<std::size_t>(n & 0x0F)];
  // The ratio is a 16-bit fraction; for period 1712 and n 12, 1712 x 32768 >> 16 = 856, one octave
  // higher.
  return static_cast<std::uint16_t>(product >> 16);
}

int VibratoOffset(int depth, int position) {
  // Depth 15 at position 96 (-128) gives -1920, and -1920 >> 4 = -120.
  const auto product = static_cast<std::int16_t>(depth * kVibratoTable[static_cast<std::size_t>(position & 0x7F)]);
  return product >> 4;  // arithmetic: rounds toward minus infinity
}

}  // namespace glassmag::sound
