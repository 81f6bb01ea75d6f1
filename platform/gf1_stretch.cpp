#include "platform/gf1_stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)  // GCC and clang: kernels for wider units chosen at run time
#define GLASSMAG_GF1_WINDOWS 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/gf1_voice.h"
#include "platform/host_cpu.h"

namespace glassmag::platform {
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
// Inlined into its callers: a stretch of 8 samples (a ramp updating every 8)
// costs little more than the call.
[[gnu::always_inline]] inline std::uint32_t MixVector8(const std::uint8_t* dram, std::uint32_t address,
                                                       std::int32_t step, Gf1StereoGain gain, std::int32_t* out,
                                                       std::size_t count) {
  const auto ustep = static_cast<std::uint32_t>(step);
  const auto left = static_cast<short>(static_cast<std::uint16_t>(gain.left));
  const auto right = static_cast<short>(static_cast<std::uint16_t>(gain.right));
  const short left_fix = gain.left >= 0x8000 ? -1 : 0;
  const short right_fix = gain.right >= 0x8000 ? -1 : 0;
  const __m128i gains = _mm_setr_epi16(left, right, left, right, left, right, left, right);
  const __m128i fixes =
      _mm_setr_epi16(left_fix, right_fix, left_fix, right_fix, left_fix, right_fix, left_fix, right_fix);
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
    _mm_storeu_si128(sums,
                     _mm_add_epi32(_mm_loadu_si128(sums), _mm_srai_epi32(_mm_unpacklo_epi16(scaled, scaled), 16)));
    _mm_storeu_si128(sums + 1,
                     _mm_add_epi32(_mm_loadu_si128(sums + 1), _mm_srai_epi32(_mm_unpackhi_epi16(scaled, scaled), 16)));
  }
  return MixPlain<false>(dram, address, step, gain, out + 2 * i, count - i);
}
#endif

#if defined(GLASSMAG_GF1_WINDOWS)
// Most voices play slower than one DRAM byte per output sample, so the byte
// pairs of 8 consecutive samples lie within a few bytes: one 16-byte load
// (the window, from the byte of the group's lowest address) holds them all,
// and a byte shuffle picks each sample's pair, instead of 8 loads and inserts.
//
// With a step of at most two bytes a sample, the 8 addresses lie within
// 7 × 1,024 units above the lowest, so the last pair's second byte is at most
// (511 + 7,168) / 512 + 1 = 15 bytes into the window.
constexpr std::uint32_t kWindowStepMax = 2u << kGf1FractionBits;
constexpr std::uint32_t kWindowBytes = 16;
constexpr std::size_t kGroup = 8;  // samples per window

// The arithmetic runs on 16-bit lanes, one sample each, and gives exactly
// MixPlain<false>'s samples:
//  - each lane holds the low 16 bits of its address (they wrap, but the
//    difference from the window's first byte, below 16 × 512, is exact);
//    that difference is the pair's offset in the window (bits 12..9) and the
//    fraction f (bits 8..0);
//  - sample = here × 256 + ((next − here) × 256 × f >> 9), and with
//    d = next − here and f = 2h + l, (d × f) >> 1 = d × h + (l ? d >> 1 : 0);
//    the terms overflow 16 bits but the sample does not, so adding them
//    modulo 2^16 is exact;
//  - the gain as in MixVector8.
struct WindowConstants8 {
  __m128i lowest_word;  // shuffle control spreading each group's lowest address
  __m128i gain_left, gain_right, fix_left, fix_right;
};

[[gnu::always_inline]] inline WindowConstants8 __attribute__((target("ssse3")))
MakeWindowConstants8(std::int32_t step, Gf1StereoGain gain) {
  // Spreads the group's lowest address to every lane: its first (bytes 0
  // and 1) when the voice moves up, its last (bytes 14 and 15) when down.
  return {_mm_set1_epi16(step < 0 ? 0x0F0E : 0x0100),
          _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(gain.left))),
          _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(gain.right))),
          _mm_set1_epi16(gain.left >= 0x8000 ? -1 : 0), _mm_set1_epi16(gain.right >= 0x8000 ? -1 : 0)};
}

// Low 16 bits of address + k × step in lane k.
[[gnu::always_inline]] inline __m128i __attribute__((target("ssse3")))
LowAddresses8(std::uint32_t address, std::uint32_t step) {
  const __m128i k = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm_add_epi16(_mm_set1_epi16(static_cast<short>(address)),
                       _mm_mullo_epi16(k, _mm_set1_epi16(static_cast<short>(step))));
}

[[gnu::always_inline]] inline __m128i __attribute__((target("ssse3")))
WindowSamples8(__m128i window, __m128i low, __m128i lowest_word) {
  const __m128i first_byte = _mm_andnot_si128(_mm_set1_epi16(kFractionMask), _mm_shuffle_epi8(low, lowest_word));
  const __m128i from_first = _mm_sub_epi16(low, first_byte);
  const __m128i offset = _mm_srli_epi16(from_first, kGf1FractionBits);
  const __m128i pick = _mm_add_epi16(_mm_or_si128(offset, _mm_slli_epi16(offset, 8)), _mm_set1_epi16(0x0100));
  const __m128i pairs = _mm_shuffle_epi8(window, pick);  // here in bits 7..0, next in bits 15..8
  const __m128i here = _mm_slli_epi16(pairs, 8);         // × 256
  const __m128i d = _mm_sub_epi16(_mm_srai_epi16(pairs, 8), _mm_srai_epi16(here, 8));
  const __m128i h = _mm_and_si128(_mm_srli_epi16(from_first, 1), _mm_set1_epi16(0xFF));
  const __m128i l = _mm_srai_epi16(_mm_slli_epi16(from_first, 15), 15);
  return _mm_add_epi16(_mm_add_epi16(here, _mm_mullo_epi16(d, h)), _mm_and_si128(_mm_srai_epi16(d, 1), l));
}

[[gnu::always_inline]] inline void AddWide(std::int32_t* out, __m128i sums) {
  auto* at = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), sums));
}

// 8 samples at the stereo gain, as in MixVector8.
[[gnu::always_inline]] inline void __attribute__((target("ssse3")))
Scale8(__m128i samples, const WindowConstants8& c, __m128i& left, __m128i& right) {
  left = _mm_add_epi16(_mm_mulhi_epi16(samples, c.gain_left), _mm_and_si128(samples, c.fix_left));
  right = _mm_add_epi16(_mm_mulhi_epi16(samples, c.gain_right), _mm_and_si128(samples, c.fix_right));
}

// Adds 8 samples at the stereo gain to 8 interleaved sums.
[[gnu::always_inline]] inline void __attribute__((target("ssse3")))
AddScaled8(__m128i samples, const WindowConstants8& c, std::int32_t* out) {
  __m128i left, right;
  Scale8(samples, c, left, right);
  const __m128i low = _mm_unpacklo_epi16(left, right);  // samples 0..3, left and right
  const __m128i high = _mm_unpackhi_epi16(left, right);
  AddWide(out, _mm_srai_epi32(_mm_unpacklo_epi16(low, low), 16));
  AddWide(out + 4, _mm_srai_epi32(_mm_unpackhi_epi16(low, low), 16));
  AddWide(out + 8, _mm_srai_epi32(_mm_unpacklo_epi16(high, high), 16));
  AddWide(out + 12, _mm_srai_epi32(_mm_unpackhi_epi16(high, high), 16));
}

[[gnu::always_inline]] inline __m128i LoadWindow(const std::uint8_t* dram, std::uint32_t lowest_address) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + (lowest_address >> kGf1FractionBits)));
}

// What is left after the windows: below 8 samples.
std::uint32_t MixRest(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                      std::int32_t* out, std::size_t count) {
  if (count >= 4) return MixVector8(dram, address, step, gain, out, count);
  return MixPlain<false>(dram, address, step, gain, out, count);
}

// 8 samples at a time through windows; the rest as MixVector8 does them.
// The step is at most kWindowStepMax either way, and every window lies within DRAM.
std::uint32_t __attribute__((target("ssse3")))
MixWindows8(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain, std::int32_t* out,
            std::size_t count) {
  const auto ustep = static_cast<std::uint32_t>(step);
  const std::uint32_t to_lowest = step < 0 ? (kGroup - 1) * ustep : 0;
  const WindowConstants8 c = MakeWindowConstants8(step, gain);
  __m128i low = LowAddresses8(address, ustep);
  const __m128i advance = _mm_set1_epi16(static_cast<short>(kGroup * ustep));
  std::size_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    const __m128i window = LoadWindow(dram, address + to_lowest);
    AddScaled8(WindowSamples8(window, low, c.lowest_word), c, out + 2 * i);
    low = _mm_add_epi16(low, advance);
    address += kGroup * ustep;
  }
  return MixRest(dram, address, step, gain, out + 2 * i, count - i);
}

// The same, 16 samples (two windows, one per 128-bit half) at a time.
[[gnu::always_inline]] inline __m256i __attribute__((target("avx2")))
WindowSamples16(__m256i window, __m256i low, __m256i lowest_word) {
  const __m256i first_byte =
      _mm256_andnot_si256(_mm256_set1_epi16(kFractionMask), _mm256_shuffle_epi8(low, lowest_word));
  const __m256i from_first = _mm256_sub_epi16(low, first_byte);
  const __m256i offset = _mm256_srli_epi16(from_first, kGf1FractionBits);
  const __m256i pick =
      _mm256_add_epi16(_mm256_or_si256(offset, _mm256_slli_epi16(offset, 8)), _mm256_set1_epi16(0x0100));
  const __m256i pairs = _mm256_shuffle_epi8(window, pick);
  const __m256i here = _mm256_slli_epi16(pairs, 8);
  const __m256i d = _mm256_sub_epi16(_mm256_srai_epi16(pairs, 8), _mm256_srai_epi16(here, 8));
  const __m256i h = _mm256_and_si256(_mm256_srli_epi16(from_first, 1), _mm256_set1_epi16(0xFF));
  const __m256i l = _mm256_srai_epi16(_mm256_slli_epi16(from_first, 15), 15);
  return _mm256_add_epi16(_mm256_add_epi16(here, _mm256_mullo_epi16(d, h)),
                          _mm256_and_si256(_mm256_srai_epi16(d, 1), l));
}

[[gnu::always_inline]] inline void __attribute__((target("avx2"))) AddWide(std::int32_t* out, __m256i sums) {
  auto* at = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), sums));
}

// Adds the first `frames` (1..3) stereo frames of `sums` to `out`.
[[gnu::always_inline]] inline void __attribute__((target("avx2")))
AddFewFrames(std::int32_t* out, __m256i sums, std::size_t frames) {
  __m128i part = _mm256_castsi256_si128(sums);
  if (frames >= 2) {
    AddWide(out, part);
    part = _mm256_extracti128_si256(sums, 1);
    out += 4;
  }
  if (frames % 2 != 0) {
    auto* at = reinterpret_cast<__m128i*>(out);
    _mm_storel_epi64(at, _mm_add_epi32(_mm_loadl_epi64(at), part));
  }
}

struct WindowConstants16 {
  __m256i lowest_word, gain_left, gain_right, fix_left, fix_right;
};

// Sixteen samples' contributions at the stereo gain, as four runs of 4
// interleaved stereo frames; `lowest` is the first group's lowest address.
[[gnu::always_inline]] inline void __attribute__((target("avx2")))
Block16(const WindowConstants16& c, const std::uint8_t* dram, std::uint32_t lowest, std::uint32_t group_distance,
        __m256i low, __m256i* quarters) {
  const __m256i window = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadWindow(dram, lowest)),
                                                 LoadWindow(dram, lowest + group_distance), 1);
  const __m256i samples = WindowSamples16(window, low, c.lowest_word);
  const __m256i left =
      _mm256_add_epi16(_mm256_mulhi_epi16(samples, c.gain_left), _mm256_and_si256(samples, c.fix_left));
  const __m256i right =
      _mm256_add_epi16(_mm256_mulhi_epi16(samples, c.gain_right), _mm256_and_si256(samples, c.fix_right));
  const __m256i first = _mm256_unpacklo_epi16(left, right);   // samples 0..3 and 8..11, left and right
  const __m256i second = _mm256_unpackhi_epi16(left, right);  // samples 4..7 and 12..15
  quarters[0] = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(first));
  quarters[1] = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(second));
  quarters[2] = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(first, 1));
  quarters[3] = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(second, 1));
}

// Eight samples' contributions at the stereo gain, as two runs of 4
// interleaved stereo frames.
[[gnu::always_inline]] inline void __attribute__((target("avx2")))
Group8(const WindowConstants8& c, const std::uint8_t* dram, std::uint32_t lowest, __m128i low, __m256i* runs) {
  __m128i left, right;
  Scale8(WindowSamples8(LoadWindow(dram, lowest), low, c.lowest_word), c, left, right);
  runs[0] = _mm256_cvtepi16_epi32(_mm_unpacklo_epi16(left, right));
  runs[1] = _mm256_cvtepi16_epi32(_mm_unpackhi_epi16(left, right));
}

// Adds the first `frames` stereo frames of runs of 4 to `out`.
[[gnu::always_inline]] inline void __attribute__((target("avx2")))
AddRuns(std::int32_t* out, const __m256i* runs, std::size_t frames) {
  for (; frames >= 4; frames -= 4, out += 8) AddWide(out, *runs++);
  if (frames > 0) AddFewFrames(out, *runs, frames);
}

// 16 samples at a time. A last block of fewer computes 16 (or 8, when it
// has no more) and adds only those the stretch has, so the windows of the
// whole last block must lie within DRAM. More than 8 samples.
std::uint32_t __attribute__((target("avx2")))
MixWindows16(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain, std::int32_t* out,
             std::size_t count) {
  constexpr std::size_t kBlock = 2 * kGroup;
  const auto ustep = static_cast<std::uint32_t>(step);
  const std::uint32_t to_lowest = step < 0 ? (kGroup - 1) * ustep : 0;
  const WindowConstants8 c8 = MakeWindowConstants8(step, gain);
  const WindowConstants16 c = {_mm256_broadcastsi128_si256(c8.lowest_word), _mm256_broadcastsi128_si256(c8.gain_left),
                               _mm256_broadcastsi128_si256(c8.gain_right), _mm256_broadcastsi128_si256(c8.fix_left),
                               _mm256_broadcastsi128_si256(c8.fix_right)};
  __m256i low = _mm256_set_m128i(LowAddresses8(address + kGroup * ustep, ustep), LowAddresses8(address, ustep));
  const __m256i advance = _mm256_set1_epi16(static_cast<short>(kBlock * ustep));
  __m256i runs[4];
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    Block16(c, dram, address + to_lowest, kGroup * ustep, low, runs);
    std::int32_t* sums = out + 2 * i;
    AddWide(sums, runs[0]);
    AddWide(sums + 8, runs[1]);
    AddWide(sums + 16, runs[2]);
    AddWide(sums + 24, runs[3]);
    low = _mm256_add_epi16(low, advance);
    address += kBlock * ustep;
  }
  if (count - i > kGroup) {
    Block16(c, dram, address + to_lowest, kGroup * ustep, low, runs);
    AddRuns(out + 2 * i, runs, count - i);
    address += static_cast<std::uint32_t>(count - i) * ustep;
    i = count;
  }
  if (i < count) {
    Group8(c8, dram, address + to_lowest, LowAddresses8(address, ustep), runs);
    AddRuns(out + 2 * i, runs, count - i);
    address += static_cast<std::uint32_t>(count - i) * ustep;
  }
  // Legacy SSE code run next (the host's, a library's) slows down badly
  // while the upper halves hold data, and the compiler does not always
  // clear them on return.
  _mm256_zeroupper();
  return address;
}

Gf1Mix8Path DetectMix8Path() {
  if (HostHas(HostCpuFeature::kAvx2)) return Gf1Mix8Path::kAvx2;
  if (HostHas(HostCpuFeature::kSsse3)) return Gf1Mix8Path::kSsse3;
  return Gf1Mix8Path::kSse2;
}
#endif

}  // namespace

#if defined(GLASSMAG_GF1_WINDOWS)
namespace {
const Gf1Mix8Path kBestMix8Path = DetectMix8Path();
}  // namespace
#endif

Gf1Mix8Path BestGf1Mix8Path() {
#if defined(GLASSMAG_GF1_WINDOWS)
  return kBestMix8Path;
#elif defined(__SSE2__)
  return Gf1Mix8Path::kSse2;
#else
  return Gf1Mix8Path::kPlain;
#endif
}

namespace {

#if defined(GLASSMAG_GF1_WINDOWS)
// Whether the windows of `samples` samples from `address` lie within DRAM.
bool WindowsFit(std::uint32_t address, std::int32_t step, std::size_t samples) {
  const std::int64_t last = std::int64_t{address} + std::int64_t{step} * static_cast<std::int64_t>(samples - 1);
  return std::min<std::int64_t>(address, last) >= 0 &&
         (std::max<std::int64_t>(address, last) >> kGf1FractionBits) + kWindowBytes <= kDramBytes;
}
#endif

[[gnu::always_inline]] inline std::uint32_t Mix8(Gf1Mix8Path path, const std::uint8_t* dram, std::uint32_t address,
                                                 std::int32_t step, Gf1StereoGain gain, std::int32_t* out,
                                                 std::size_t count) {
  if (path == Gf1Mix8Path::kPlain || count < 4) return MixPlain<false>(dram, address, step, gain, out, count);
#if defined(GLASSMAG_GF1_WINDOWS)
  // Up to 8 samples (a ramp updating every 8) the windows' setup costs what
  // they save: the whole card mixed a little slower through them.
  if (count > kGroup && step >= -static_cast<std::int32_t>(kWindowStepMax) &&
      step <= static_cast<std::int32_t>(kWindowStepMax)) {
    if (path == Gf1Mix8Path::kAvx2 && WindowsFit(address, step, (count + 15) / 16 * 16)) {
      return MixWindows16(dram, address, step, gain, out, count);
    }
    if (path >= Gf1Mix8Path::kSsse3 && WindowsFit(address, step, count)) {
      return MixWindows8(dram, address, step, gain, out, count);
    }
  }
#endif
#if defined(__SSE2__)
  // The address moves one way through the stretch, so its ends bound it.
  const std::uint32_t last = address + static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(count - 1);
  if (std::max(address, last) >> kGf1FractionBits < kDramAddressMask) {  // no pair wraps round to byte 0
    return MixVector8(dram, address, step, gain, out, count);
  }
#endif
  return MixPlain<false>(dram, address, step, gain, out, count);
}

}  // namespace

std::uint32_t MixGf1Stretch8(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                             std::int32_t* out, std::size_t count) {
  return Mix8(BestGf1Mix8Path(), dram, address, step, gain, out, count);
}

std::uint32_t MixGf1Stretch8On(Gf1Mix8Path path, const std::uint8_t* dram, std::uint32_t address, std::int32_t step,
                               Gf1StereoGain gain, std::int32_t* out, std::size_t count) {
  return Mix8(std::min(path, BestGf1Mix8Path()), dram, address, step, gain, out, count);
}

std::uint32_t MixGf1Stretch16(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                              std::int32_t* out, std::size_t count) {
  return MixPlain<true>(dram, address, step, gain, out, count);
}

void AddGf1Held(std::int32_t left, std::int32_t right, std::int32_t* out, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i both = _mm_setr_epi32(left, right, left, right);
  for (; i + 4 <= count; i += 4) {
    auto* sums = reinterpret_cast<__m128i*>(out + 2 * i);
    _mm_storeu_si128(sums, _mm_add_epi32(_mm_loadu_si128(sums), both));
    _mm_storeu_si128(sums + 1, _mm_add_epi32(_mm_loadu_si128(sums + 1), both));
  }
#endif
  for (; i < count; ++i) {
    out[2 * i] += left;
    out[2 * i + 1] += right;
  }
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

}  // namespace glassmag::platform
