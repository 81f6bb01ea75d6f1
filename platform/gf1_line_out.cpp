#include "platform/gf1_line_out.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host_cpu.h"

namespace glassmag::platform {

std::int32_t Gf1LineOut::Step(Side& side, std::int32_t input) {
  const std::int64_t difference = static_cast<std::int64_t>(input) - side.last_input;
  side.last_input = input;
  // Arithmetic shifts round towards minus infinity: under a constant input
  // the state settles between 0 and 2^kPoleShift - 1, far below half an
  // output unit, so the output settles at exactly 0. The input's step is
  // added before the decay is taken off, so that only the shift and one
  // subtraction stand between one sample's state and the next.
  const std::int64_t stepped = side.state + difference * (std::int64_t{1} << kFractionBits);
  side.state = stepped - (side.state >> kPoleShift);
  const std::int64_t half = std::int64_t{1} << (kFractionBits - 1);
  return static_cast<std::int32_t>((side.state + half) >> kFractionBits);
}

#if defined(__SSE2__)
namespace {

// Both sides at once, one per 64-bit lane, exactly as Step. SSE2 has no
// 64-bit arithmetic shift, so the lanes hold the states plus 2^62, which
// keeps them positive: the state stays within ±2^60 for any 32-bit input
// (|y| is at most the largest input step, 2^32, times 2^kPoleShift, times
// 2^kFractionBits), and a logical shift of state + 2^62 is the arithmetic
// shift of the state plus 2^62 shifted. So:
//   state' + 2^62 = (state + 2^62) + step × 2^16 + 2^(62 - 11) - ((state + 2^62) >>> 11)
//   (state + 2^62 + 2^15) >>> 16 = ((state + 2^15) >> 16) + 2^46, whose low 32 bits are the output.
constexpr std::uint64_t kOffset = std::uint64_t{1} << 62;

[[gnu::always_inline]] inline __m128i SignExtended(__m128i two) {
  return _mm_unpacklo_epi32(two, _mm_srai_epi32(two, 31));
}

// `frames` frames of interleaved stereo in place; `state` (offset) and
// `last` carried in and out, one side a lane.
[[gnu::always_inline]] inline void FilterFrames(std::int32_t* samples, std::size_t frames, __m128i& state,
                                                __m128i& last) {
  const __m128i decay_offset = _mm_set1_epi64x(static_cast<long long>(kOffset >> Gf1LineOut::kPoleShift));
  const __m128i half = _mm_set1_epi64x(std::int64_t{1} << (Gf1LineOut::kFractionBits - 1));
  __m128i s = state;
  __m128i previous = last;
  for (std::size_t f = 0; f < frames; ++f) {
    auto* frame = reinterpret_cast<__m128i*>(samples + 2 * f);
    const __m128i input = SignExtended(_mm_loadl_epi64(frame));
    __m128i step =
        _mm_add_epi64(_mm_slli_epi64(_mm_sub_epi64(input, previous), Gf1LineOut::kFractionBits), decay_offset);
    previous = input;
    // The step whole, and added apart from the subtraction: the compiler
    // would otherwise reorder the sums so that three operations instead of
    // two stand between one sample's state and the next.
    __asm__("" : "+x"(step));
    __m128i stepped = _mm_add_epi64(s, step);
    __asm__("" : "+x"(stepped));
    s = _mm_sub_epi64(stepped, _mm_srli_epi64(s, Gf1LineOut::kPoleShift));
    const __m128i output = _mm_srli_epi64(_mm_add_epi64(s, half), Gf1LineOut::kFractionBits);
    _mm_storel_epi64(frame, _mm_shuffle_epi32(output, _MM_SHUFFLE(3, 1, 2, 0)));  // the lanes' low halves
  }
  state = s;
  last = previous;
}

void FilterFramesSse2(std::int32_t* samples, std::size_t frames, __m128i& state, __m128i& last) {
  FilterFrames(samples, frames, state, last);
}

// The same with the VEX encoding's three operands: a third fewer
// instructions (no register copies), which bound the loop once the state's
// chain is two operations long (the stage was 6 % of a render to a file).
[[gnu::target("avx2")]] void FilterFramesAvx2(std::int32_t* samples, std::size_t frames, __m128i& state,
                                              __m128i& last) {
  FilterFrames(samples, frames, state, last);
}

using FilterFunction = void (*)(std::int32_t*, std::size_t, __m128i&, __m128i&);

FilterFunction ChooseFilter() { return HostHas(HostCpuFeature::kAvx2) ? FilterFramesAvx2 : FilterFramesSse2; }

const FilterFunction kFilterFrames = ChooseFilter();

}  // namespace
#endif

void Gf1LineOut::Process(std::span<std::int32_t> interleaved_stereo) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (interleaved_stereo.size() >= 2) {
    auto lanes = [](std::int64_t left, std::int64_t right) {
      return _mm_set_epi64x(static_cast<long long>(right), static_cast<long long>(left));
    };
    __m128i state = lanes(static_cast<std::int64_t>(static_cast<std::uint64_t>(sides_[0].state) + kOffset),
                          static_cast<std::int64_t>(static_cast<std::uint64_t>(sides_[1].state) + kOffset));
    __m128i last = lanes(sides_[0].last_input, sides_[1].last_input);
    const std::size_t frames = interleaved_stereo.size() / 2;
    kFilterFrames(interleaved_stereo.data(), frames, state, last);
    i = 2 * frames;
    alignas(16) std::uint64_t states[2];
    alignas(16) std::int64_t inputs[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(states), state);
    _mm_store_si128(reinterpret_cast<__m128i*>(inputs), last);
    for (std::size_t side = 0; side < 2; ++side) {
      sides_[side].state = static_cast<std::int64_t>(states[side] - kOffset);
      sides_[side].last_input = static_cast<std::int32_t>(inputs[side]);
    }
  }
#endif
  // On copies: the samples are written in place, and the compiler would
  // otherwise have to assume each write may change a side's last input.
  Side left = sides_[0];
  Side right = sides_[1];
  for (; i + 1 < interleaved_stereo.size(); i += 2) {
    interleaved_stereo[i] = Step(left, interleaved_stereo[i]);
    interleaved_stereo[i + 1] = Step(right, interleaved_stereo[i + 1]);
  }
  sides_[0] = left;
  sides_[1] = right;
}

}  // namespace glassmag::platform
