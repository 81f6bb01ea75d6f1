/*
 * Turns the card's 32-bit stereo sums into floats scaled so that 32768 becomes 1.0, resamples
 * them, then sends them through the peak limiter into 16-bit output. Drain empties the resampler,
 * then flushes the limiter.
 */
#include "host/audio/wide_output.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glassmag::host {

void WideOutput::Process(std::span<const std::int32_t> wide, std::uint32_t card_rate_hz,
                         std::vector<std::int16_t>& out) {
  card_.resize(wide.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(1.0F / 32768.0F);  // exact: a power of two
  for (; i + 4 <= wide.size(); i += 4) {
    const __m128i sums = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide.data() + i));
    _mm_storeu_ps(card_.data() + i, _mm_mul_ps(_mm_cvtepi32_ps(sums), scale));
  }
#endif
  // Converts what the four-at-a-time SSE2 loop left over, or all of it without SSE2.
  for (; i < wide.size(); ++i) card_[i] = static_cast<float>(wide[i]) / 32768.0F;
  converted_.clear();
  resampler_.Process(card_, card_rate_hz, converted_);
  limiter_.Process(converted_, out);
}

void WideOutput::Drain(std::vector<std::int16_t>& out) {
  converted_.clear();
  resampler_.Drain(converted_);
  limiter_.Process(converted_, out);
  limiter_.Flush(out);
}

}  // namespace glassmag::host
