#include "host/resampler.h"

#include <speex/speex_resampler.h>

#include <stdexcept>

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;

}  // namespace

Resampler::Resampler(std::uint32_t output_rate_hz) : output_rate_hz_(output_rate_hz) {}

Resampler::~Resampler() {
  if (state_ != nullptr) speex_resampler_destroy(state_);
}

void Resampler::Process(std::span<const std::int16_t> in, std::uint32_t input_rate_hz,
                        std::vector<std::int16_t>& out) {
  if (input_rate_hz == 0 || in.size() < kChannels) return;
  if (state_ == nullptr) {
    int error = 0;
    state_ = speex_resampler_init(kChannels, input_rate_hz, output_rate_hz_, kQuality, &error);
    if (state_ == nullptr) throw std::runtime_error(speex_resampler_strerror(error));
    input_rate_hz_ = input_rate_hz;
  } else if (input_rate_hz != input_rate_hz_) {
    speex_resampler_set_rate(state_, input_rate_hz, output_rate_hz_);
    input_rate_hz_ = input_rate_hz;
  }
  spx_uint32_t frames_left = static_cast<spx_uint32_t>(in.size() / kChannels);
  const std::int16_t* from = in.data();
  while (frames_left > 0) {
    // Room for the whole conversion and a little: the ratio is known.
    const std::size_t room = static_cast<std::size_t>(frames_left) * output_rate_hz_ / input_rate_hz + 16;
    const std::size_t at = out.size();
    out.resize(at + room * kChannels);
    spx_uint32_t consumed = frames_left;
    auto produced = static_cast<spx_uint32_t>(room);
    speex_resampler_process_interleaved_int(state_, from, &consumed, out.data() + at, &produced);
    out.resize(at + static_cast<std::size_t>(produced) * kChannels);
    if (consumed == 0 && produced == 0) break;  // cannot happen with room to spare; never spin
    from += static_cast<std::size_t>(consumed) * kChannels;
    frames_left -= consumed;
  }
}

void Resampler::Drain(std::vector<std::int16_t>& out) {
  if (state_ == nullptr) return;
  const std::vector<std::int16_t> zeros(
      static_cast<std::size_t>(speex_resampler_get_input_latency(state_)) * kChannels, 0);
  Process(zeros, input_rate_hz_, out);
}

}  // namespace glassmag::host
