/*
 * Collects frames converted to the file's rate and writes them in batches, but keeps the newest
 * quarter second unwritten. That held tail lets Finish cut the sound at the song's length and fade
 * it out. A planned --fade is applied by each frame's position in the whole file as the frames
 * leave the buffer.
 */
#include "player/render_sink.h"

#include <algorithm>
#include <cmath>

namespace glassmag::player {
namespace {

constexpr std::size_t kChannels = 2;

}  // namespace

RenderSink::RenderSink(host::SoundFile& file, std::uint32_t rate_hz)
    : file_(file), rate_hz_(rate_hz), output_(rate_hz, kResampleBatchFrames) {}

void RenderSink::OnWideAudio(std::span<const std::int32_t> samples, std::uint32_t sample_rate_hz) {
  if (!open_ || !error_.empty()) return;
  output_.Process(samples, sample_rate_hz, held_);
  const std::size_t keep = std::size_t{rate_hz_} * kHeldBackMs / 1000;
  // At 48,000 Hz this keeps 12,000 frames back and writes once 36,000 are held.
  if (held_.size() / kChannels >= keep + std::size_t{rate_hz_} * kWriteBatchMs / 1000) WriteHeldBeyond(keep);
}

void RenderSink::WriteHeldBeyond(std::size_t keep_frames) {
  const std::size_t frames = held_.size() / kChannels;
  if (frames <= keep_frames || !error_.empty()) return;
  const std::size_t out = (frames - keep_frames) * kChannels;
  if (plan_.Planned()) {
    // The gain uses the frame's position in the file, written_ plus its index, so batch sizes do
    // not move the fade.
    for (std::size_t i = 0; i < out; ++i) held_[i] = AtGain(held_[i], plan_.Gain(written_ + i / kChannels));
  }
  error_ = file_.Write(std::span<const std::int16_t>(held_.data(), out));
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(out));
  written_ += out / kChannels;
}

std::string RenderSink::Finish(double seconds) {
  output_.Drain(held_);
  const std::uint64_t available = written_ + held_.size() / kChannels;
  std::uint64_t total = available;
  if (seconds >= 0)
    total = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(std::llround(seconds * rate_hz_)));
  // Drops what lies past the end; an end before the frames already written leaves nothing held.
  held_.resize(static_cast<std::size_t>(total > written_ ? total - written_ : 0) * kChannels);
  // A linear fade over the last few milliseconds of what is still held,
  // unless a planned one ends there anyway.
  const std::size_t frames = held_.size() / kChannels;
  // A planned fade that has reached its own end is already silent, so no click fade is added.
  // Otherwise, at 48,000 Hz, the click fade spans 960 frames, the first scaled by 960/961 and the
  // last by 1/961.
  const std::size_t fade = plan_.Planned() && total >= plan_.total ? 0 : ClickFadeFrames(rate_hz_, frames);
  for (std::size_t k = 0; k < fade; ++k) {
    const std::size_t frame = frames - fade + k;
    for (std::size_t c = 0; c < kChannels; ++c) {
      std::int16_t& s = held_[frame * kChannels + c];
      s = ClickFaded(s, k, fade);
    }
  }
  WriteHeldBeyond(0);
  open_ = false;
  return error_;
}

}  // namespace glassmag::player
