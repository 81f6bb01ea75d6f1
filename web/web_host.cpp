#include "web/web_host.h"

namespace glassmag::web {

WebHost::WebHost(const WebRunConfig& config, PageLink& page)
    : config_(config), page_(page), rule_(config.keys, config.frame_limit) {}

void WebHost::Start(platform::Pc& pc) {
  if (config_.card) pc.SetAudioSink(this);
  fast_forward_ = config_.paced && config_.fast_forward_frames > 0;
  rule_.Start(pc.keyboard());
}

bool WebHost::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  if (!config_.paced) return rule_.OnFrame(pc.keyboard(), frame);
  if (stop_requested_) return false;
  rule_.OnFrame(pc.keyboard(), frame);  // the keys that lead to a screen: a paced run has no frame limit
  fast_forward_ = frame < config_.fast_forward_frames;
  if (fast_forward_) return true;
  const double emulated_ms = static_cast<double>(pc.Now()) / static_cast<double>(platform::kTicksPerSecond) * 1000.0;
  if (emulated_ms < target_ms_) return true;
  // Ahead of the page's clock: show this frame and wait for the page's next
  // frame. The card hands over its sound in blocks of its own (about 12 ms)
  // as it mixes them; the page keeps a little more than that buffered.
  Present(pc);
  target_ms_ = page_.WaitFrame(emulated_ms);
  return !stop_requested_;
}

void WebHost::OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) {
  if (fast_forward_) return;
  page_.Audio(interleaved_stereo.data(), interleaved_stereo.size() / 2, sample_rate_hz);
}

void WebHost::Present(platform::Pc& pc) {
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  if (size.width <= 0 || size.height <= 0) return;
  const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
  argb_.resize(pixels);
  rgba_.resize(pixels * 4);
  pc.vga().Render(argb_.data());
  // The renderer gives 0xAARRGGBB words; a canvas takes R, G, B, A bytes.
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t p = argb_[i];
    rgba_[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
    rgba_[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba_[i * 4 + 2] = static_cast<std::uint8_t>(p);
    rgba_[i * 4 + 3] = 0xFF;
  }
  page_.Present(rgba_.data(), size.width, size.height);
}

}  // namespace glassmag::web
