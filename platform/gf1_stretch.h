// The card mixer's inner loops: one voice over a steady stretch, in which its
// address moves by the same step every sample and meets no bound, at one
// stereo gain; and the sums limited to 16 bits. Split from gf1_mix.cpp
// because they have vector forms (SSE2, and SSSE3 or AVX2 chosen at run time)
// beside the plain ones; all give the same samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glassmag::platform {

struct Gf1StereoGain {
  std::int32_t left;  // fractions of 1 << kGf1GainBits, below 1 << 16
  std::int32_t right;
};

inline constexpr int kGf1GainBits = 16;

// Adds `count` samples of the voice at `address` (20.9 fixed point, moving by
// `step` each sample, never past a DRAM bound within the stretch), interpolated
// and scaled by `gain`, to interleaved stereo sums in `out`. Returns the
// address after the stretch.
std::uint32_t MixGf1Stretch8(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                             std::int32_t* out, std::size_t count);

// The forms of MixGf1Stretch8, each giving exactly the same sums: a plain
// loop, 4 samples at a time (SSE2), 8 (SSSE3) or 16 (AVX2) at a time over
// stretches longer than 8 samples in which a voice moves at most two bytes
// a sample, so that 8 samples' byte pairs can be picked from one 16-byte
// load.
enum class Gf1Mix8Path { kPlain, kSse2, kSsse3, kAvx2 };
// The widest form this machine runs; MixGf1Stretch8 uses it.
Gf1Mix8Path BestGf1Mix8Path();
// MixGf1Stretch8 in the given form, at most BestGf1Mix8Path() (for tests
// that compare the forms).
std::uint32_t MixGf1Stretch8On(Gf1Mix8Path path, const std::uint8_t* dram, std::uint32_t address, std::int32_t step,
                               Gf1StereoGain gain, std::int32_t* out, std::size_t count);

std::uint32_t MixGf1Stretch16(const std::uint8_t* dram, std::uint32_t address, std::int32_t step, Gf1StereoGain gain,
                              std::int32_t* out, std::size_t count);

// Adds the same left and right to `count` interleaved stereo sums (a voice
// that holds one sample at one gain).
void AddGf1Held(std::int32_t left, std::int32_t right, std::int32_t* out, std::size_t count);

// out[i] = sums[i] limited to -32768..32767.
void LimitGf1Sums(const std::int32_t* sums, std::int16_t* out, std::size_t count);

}  // namespace glassmag::platform
