#include "platform/gf1_stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/gf1_voice.h"

namespace platform {
namespace {

constexpr std::uint32_t kDramBytes = 1u << 20;
constexpr std::uint32_t kDramAddressMask = kDramBytes - 1;
constexpr std::uint32_t kFractionMask = (1u << kGf1FractionBits) - 1;

// Gf1Voice::Sample, for one sample width.
template <bool kWide>
std::int32_t SampleAt(const std::uint8_t* dram, std::uint32_t address) {
  const std::uint32_t at = address >> kGf1FractionBits;
  const auto fraction = static_cast<std::int32_t>(address & kFractionMask);
  std::int32_t here = 0;
  std::int32_t next = 0;
  if constexpr (kWide) {
    auto word = [dram](std::uint32_t sample) {
      const std::uint32_t byte = (sample & 0xC0000) | ((sample & 0x1FFFF) << 1);
      return static_cast<std::int32_t>(static_cast<std::int16_t>(
          static_cast<std::uint16_t>(dram[byte & kDramAddressMask] | dram[(byte + 1) & kDramAddressMask] << 8)));
    };
    here = word(at);
    next = word((at + 1) & kDramAddressMask);
  } else {
    here = static_cast<std::int8_t>(dram[at & kDramAddressMask]) * 256;
    next = static_cast<std::int8_t>(dram[(at + 1) & kDramAddressMask]) * 256;
  }
  return here + (((next - here) * fraction) >> kGf1FractionBits);
}

template <bool kWide>
std::uint32_t MixPlain(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                       std::int32_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t sample = SampleAt<kWide>(dram, address);
    out[2 * i] += (sample * gain.left) >> kGf1GainBits;
    out[2 * i + 1] += (sample * gain.right) >> kGf1GainBits;
    address += static_cast<std::uint32_t>(step);
  }
  return address;
}

#if defined(__SSE2__)
// The two bytes a sample lies between, as one word: the first in bits 7..0
// (x86 is little-endian).
int BytePair(const std::uint8_t* dram, std::uint32_t address) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, dram + (address >> kGf1FractionBits), sizeof pair);
  return pair;
}

// Four 8-bit samples at a time, exactly as MixPlain<false>:
//  - sample = here × 256 + ((next − here) × 256 × fraction >> 9), and
//    (d × 256 × f) >> 9 is (d × f) >> 1, a 16 × 16-bit product (pmaddwd);
//  - (sample × gain) >> 16 is the high half of a 16 × 16-bit product. The
//    gain is unsigned and may reach 65,408; read as signed it is 65,536 too
//    small when at or above 32,768, which takes exactly `sample` off the high
//    half, so those lanes add the sample back.
// The stretch must not read the last DRAM byte's neighbour (no wrap to 0).
std::uint32_t MixVector8(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                         std::int32_t* out, std::size_t count) {
  const auto ustep = static_cast<std::uint32_t>(step);
  const auto left = static_cast<short>(static_cast<std::uint16_t>(gain.left));
  const auto right = static_cast<short>(static_cast<std::uint16_t>(gain.right));
  const short left_fix = gain.left >= 0x8000 ? -1 : 0;
  const short right_fix = gain.right >= 0x8000 ? -1 : 0;
  const __m128i gains = _mm_setr_epi16(left, right, left, right, left, right, left, right);
  const __m128i fixes = _mm_setr_epi16(left_fix, right_fix, left_fix, right_fix, left_fix, right_fix, left_fix, right_fix);
  const __m128i fraction_mask = _mm_set1_epi32(static_cast<int>(kFractionMask));
  const __m128i advance = _mm_set1_epi32(static_cast<int>(4 * ustep));
  __m128i addresses = _mm_setr_epi32(static_cast<int>(address), static_cast<int>(address + ustep),
                                     static_cast<int>(address + 2 * ustep), static_cast<int>(address + 3 * ustep));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i pairs = _mm_cvtsi32_si128(BytePair(dram, address));
    pairs = _mm_insert_epi16(pairs, BytePair(dram, address + ustep), 2);
    pairs = _mm_insert_epi16(pairs, BytePair(dram, address + 2 * ustep), 4);
    pairs = _mm_insert_epi16(pairs, BytePair(dram, address + 3 * ustep), 6);
    address += 4 * ustep;
    // Per 32-bit lane: the pair in bits 15..0, zero above.
    const __m128i here = _mm_srai_epi16(_mm_slli_epi16(pairs, 8), 8);
    const __m128i next = _mm_srai_epi16(pairs, 8);
    const __m128i fraction = _mm_and_si128(addresses, fraction_mask);
    addresses = _mm_add_epi32(addresses, advance);
    const __m128i slope = _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi16(next, here), fraction), 1);
    const __m128i sample = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(pairs, 24), 16), slope);
    const __m128i packed = _mm_packs_epi32(sample, sample);  // in range: no saturation
    const __m128i twice = _mm_unpacklo_epi16(packed, packed);
    const __m128i scaled = _mm_add_epi16(_mm_mulhi_epi16(twice, gains), _mm_and_si128(twice, fixes));
    auto* sums = reinterpret_cast<__m128i*>(out + 2 * i);
    _mm_storeu_si128(sums, _mm_add_epi32(_mm_loadu_si128(sums), _mm_srai_epi32(_mm_unpacklo_epi16(scaled, scaled), 16)));
    _mm_storeu_si128(sums + 1,
                     _mm_add_epi32(_mm_loadu_si128(sums + 1), _mm_srai_epi32(_mm_unpackhi_epi16(scaled, scaled), 16)));
  }
  return MixPlain<false>(dram, address, step, gain, out + 2 * i, count - i);
}
#endif

}  // namespace

std::uint32_t MixGf1Stretch8(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                             std::int32_t* out, std::size_t count) {
#if defined(__SSE2__)
  if (count >= 4) {
    // The address moves one way through the stretch, so its ends bound it.
    const std::uint32_t last = address + static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(count - 1);
    if (std::max(address, last) >> kGf1FractionBits < kDramAddressMask) {
      return MixVector8(dram, address, step, gain, out, count);
    }
  }
#endif
  return MixPlain<false>(dram, address, step, gain, out, count);
}

std::uint32_t MixGf1Stretch16(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                              std::int32_t* out, std::size_t count) {
  return MixPlain<true>(dram, address, step, gain, out, count);
}

void LimitGf1Sums(const std::int32_t* sums, std::int16_t* out, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {  // a saturating pack is the limit
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<std::int16_t>(std::clamp(sums[i], -32768, 32767));
}

}  // namespace platform
