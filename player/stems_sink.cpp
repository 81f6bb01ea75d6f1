/*
 * Takes the card's whole sum and each voice's sum, turns them into floats and resamples each to
 * the file rate. The whole sum also passes through the limiter into mix_, while its unlimited
 * rounding goes to target_. Samples are held until every stream has enough; then WriteHeld fades
 * them, rounds the stems so they add up to target_, writes the mix and each stem, and drops what
 * it wrote. Finish drains the resamplers and the limiter, writes the rest up to the requested
 * length and shuts the sink to further audio.
 */
#include "player/stems_sink.h"

#include <algorithm>
#include <cmath>

#include "player/render_sink.h"
#include "player/stem_rounding.h"

namespace glassmag::player {
namespace {

constexpr std::size_t kChannels = 2;
// Held back, written and resampled in pieces as -o's: the same bits.
constexpr std::uint32_t kHeldBackMs = RenderSink::kHeldBackMs;
constexpr std::uint32_t kWriteBatchMs = RenderSink::kWriteBatchMs;
constexpr double kFullScale = 32768.0;
constexpr std::uint64_t kNever = ~std::uint64_t{0};
constexpr std::uint32_t kResampleBatchFrames = RenderSink::kResampleBatchFrames;

// The card's sums as floats, full scale 1.0, as the mix's way takes them.
void ToFloats(std::span<const std::int32_t> sums, std::vector<float>& out) {
  out.resize(sums.size());
  // Full scale 32768 becomes 1.0, so a sum of 16384 gives 0.5.
  for (std::size_t i = 0; i < sums.size(); ++i) out[i] = static_cast<float>(sums[i]) * (1.0F / 32768.0F);
}

}  // namespace

struct StemsSink::Stem {
  Stem(int v, host::SoundFile& f, std::uint32_t rate_hz) : voice(v), file(f), resampler(rate_hz) {
    resampler.HoldInput(kResampleBatchFrames);
  }
  int voice;
  host::SoundFile& file;
  host::FloatResampler resampler;
  std::vector<float> card;
  std::vector<float> held;            // resampled, not written yet
  // Counted in output frames from the first frame ever written; kNever until a non-zero resampled
  // sample appears.
  std::uint64_t heard_from = kNever;  // the first frame other than 0, before rounding
  bool sounded = false;               // one written
};

StemsSink::StemsSink(host::SoundFile& mix, std::vector<host::SoundFile*> stems, std::uint32_t rate_hz)
    : mix_file_(mix), rate_hz_(rate_hz), resampler_(rate_hz), limiter_(rate_hz) {
  resampler_.HoldInput(kResampleBatchFrames);
  // Null entries are skipped but keep their index as the voice, and at most kMostStems stems are
  // kept, the size of the fixed arrays in WriteHeld.
  for (std::size_t v = 0; v < stems.size() && stems_.size() < kMostStems; ++v) {
    if (stems[v] != nullptr) stems_.push_back(std::make_unique<Stem>(static_cast<int>(v), *stems[v], rate_hz));
  }
}

StemsSink::~StemsSink() = default;

void StemsSink::OnVoiceAudio(int voice, std::span<const std::int32_t> sums, std::uint32_t card_rate_hz) {
  if (!error_.empty()) return;
  for (auto& stem : stems_) {
    if (stem->voice != voice) continue;
    if (!open_) return;
    ToFloats(sums, stem->card);
    const std::size_t at = stem->held.size();
    stem->resampler.Process(stem->card, card_rate_hz, stem->held);
    if (stem->heard_from == kNever) {
      // Only the newly resampled samples are searched; held starts at frame written_, so with
      // written_ 1000 and a first non-zero sample at held index 250, heard_from is 1125.
      const auto first = std::find_if(stem->held.begin() + static_cast<std::ptrdiff_t>(at), stem->held.end(),
                                      [](float s) { return s != 0; });
      if (first != stem->held.end()) {
        stem->heard_from = written_ + static_cast<std::uint64_t>(first - stem->held.begin()) / kChannels;
      }
    }
  }
}

void StemsSink::OnWideAudio(std::span<const std::int32_t> sums, std::uint32_t card_rate_hz) {
  if (!open_ || !error_.empty()) return;
  ToFloats(sums, card_);
  converted_.clear();
  resampler_.Process(card_, card_rate_hz, converted_);
  // target_ takes the resampled mix before the limiter, so the stems are rounded towards the
  // card's own sum and not the limited one.
  for (const float s : converted_) target_.push_back(host::FloatToInt16(s));  // the mix as the limiter rounds it
  limiter_.Process(converted_, mix_);
  const std::size_t keep = std::size_t{rate_hz_} * kHeldBackMs / 1000;
  const std::size_t held = HeldFrames();
  // Writes only once a whole write batch has built up beyond the held-back tail, and that tail
  // stays unwritten.
  if (held >= keep + std::size_t{rate_hz_} * kWriteBatchMs / 1000) WriteHeld(held - keep, 0);
}

std::size_t StemsSink::HeldFrames() const {
  // Only frames present in mix_, target_ and every stem can be written, so the least of them
  // counts.
  std::size_t frames = std::min(mix_.size(), target_.size()) / kChannels;
  for (const auto& stem : stems_) frames = std::min(frames, stem->held.size() / kChannels);
  return frames;
}

void StemsSink::WriteHeld(std::size_t frames, std::size_t click_fade) {
  if (!error_.empty()) return;
  const std::size_t n = stems_.size();
  std::vector<double> exact(n);
  bool may_move[kMostStems] = {};
  std::int16_t rounded[kMostStems] = {};
  std::int16_t alone[kMostStems] = {};
  std::vector<std::vector<std::int16_t>> outs(n, std::vector<std::int16_t>(frames * kChannels));
  for (std::size_t f = 0; f < frames; ++f) {
    // The planned fade, or the click's at the very end; the mix's own way.
    const double planned = plan_.Gain(written_ + f);
    double gain = planned;
    const std::size_t click_k = f + click_fade - frames;  // valid when f >= frames - click_fade
    const bool clicking = click_fade > 0 && f + click_fade >= frames;
    if (clicking) gain *= ClickGain(click_k, click_fade);
    // A stem may move only from its first heard frame on, so the zeros before it are never nudged.
    for (std::size_t k = 0; k < n; ++k) may_move[k] = written_ + f >= stems_[k]->heard_from;
    for (std::size_t c = 0; c < kChannels; ++c) {
      const std::size_t i = f * kChannels + c;
      std::int16_t mix = mix_[i];
      std::int16_t target = target_[i];
      if (clicking) {
        mix = ClickFaded(mix, click_k, click_fade);
        target = ClickFaded(target, click_k, click_fade);
      }
      // Mix, target and every stem get the same click fade and planned gain, so they stay
      // comparable sample by sample.
      mix = AtGain(mix, planned);
      target = AtGain(target, planned);
      mix_[i] = mix;
      for (std::size_t k = 0; k < n; ++k) {
        // Each stem as it would be written alone, the mix's way; and exactly.
        const double value = static_cast<double>(stems_[k]->held[i]) * kFullScale;
        std::int16_t own = RoundedSample(value);
        if (clicking) own = ClickFaded(own, click_k, click_fade);
        rounded[k] = AtGain(own, planned);
        alone[k] = rounded[k];
        // exact keeps the combined gain unrounded, so RoundToSum can judge which stems lean
        // furthest.
        exact[k] = value * gain;
      }
      const bool together = RoundToSum(exact, std::span<const bool>(may_move, n), target, std::span(rounded, n));
      // Apart only where the mix written is not the mix before the limiter.
      if (!together || mix != target) ++apart_;
      for (std::size_t k = 0; k < n; ++k) {
        // moved_ counts samples that RoundToSum changed; apart_ counts those where the stems do
        // not sum to the written mix.
        if (rounded[k] != alone[k]) ++moved_;
        outs[k][i] = rounded[k];
      }
    }
  }
  const std::size_t samples = frames * kChannels;
  error_ = mix_file_.Write(std::span<const std::int16_t>(mix_.data(), samples));
  // The mix is written first; the first error stops the writing and is kept, and every later call
  // then does nothing.
  for (std::size_t k = 0; k < n && error_.empty(); ++k) {
    Stem& stem = *stems_[k];
    error_ = stem.file.Write(outs[k]);
    if (!stem.sounded)
      stem.sounded = std::any_of(outs[k].begin(), outs[k].end(), [](std::int16_t s) { return s != 0; });
  }
  auto drop = [samples](auto& held) { held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(samples)); };
  drop(mix_);
  drop(target_);
  for (auto& stem : stems_) drop(stem->held);
  // Written samples are dropped from the front of every buffer, so index 0 is again frame
  // written_.
  written_ += frames;
}

std::string StemsSink::Finish(double seconds) {
  converted_.clear();
  resampler_.Drain(converted_);
  for (const float s : converted_) target_.push_back(host::FloatToInt16(s));  // the mix as the limiter rounds it
  limiter_.Process(converted_, mix_);
  limiter_.Flush(mix_);
  for (auto& stem : stems_) stem->resampler.Drain(stem->held);
  const std::uint64_t available = written_ + HeldFrames();
  std::uint64_t total = available;
  if (seconds >= 0)
    total = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(std::llround(seconds * rate_hz_)));
  const auto frames = static_cast<std::size_t>(total > written_ ? total - written_ : 0);
  // The closing click fade is skipped only when a planned fade already reaches the last frame.
  const std::size_t click = plan_.Planned() && total >= plan_.total ? 0 : ClickFadeFrames(rate_hz_, frames);
  WriteHeld(frames, click);
  // From here on, any audio that arrives is ignored.
  open_ = false;
  return error_;
}

bool StemsSink::Sounded(int voice) const {
  for (const auto& stem : stems_) {
    if (stem->voice == voice) return stem->sounded;
  }
  // A voice without a stem, whether null or past kMostStems, counts as silent.
  return false;
}

}  // namespace glassmag::player
