/*
 * Takes the card's wide 32-bit sums, scales them to floats with 32768 as full scale, resamples
 * them and hands them to the peak limiter, which writes the 16-bit samples.
 */
#include "host/player/wide_output.h"

namespace glassmag::player {

void WideOutput::Process(std::span<const std::int32_t> wide, std::uint32_t card_rate_hz,
                         std::vector<std::int16_t>& out) {
  card_.resize(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) card_[i] = static_cast<float>(wide[i]) / 32768.0F;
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

}  // namespace glassmag::player
