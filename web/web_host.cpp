#include "web/web_host.h"

#include <bit>

namespace glassmag::web {

WebHost::WebHost(const WebRunConfig& config, PageLink& page)
    : config_(config),
      page_(page),
      rule_(config.keys, config.frame_limit),
      approach_(config.paced && config.start ? host::ScreenApproach(*config.start) : host::ScreenApproach()) {}

void WebHost::Start(platform::Pc& pc) {
  if (config_.card) pc.SetAudioSink(this);
  fast_forward_ = config_.paced && config_.start.has_value();
  rule_.Start(pc.keyboard());
  approach_.Start(pc);
}

bool WebHost::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  if (!config_.paced) return rule_.OnFrame(pc.keyboard(), frame);
  if (stop_requested_) return false;
  fast_forward_ = approach_.Unseen(pc, frame);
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
  const std::size_t width = static_cast<std::size_t>(size.width);
  const std::size_t pixels = width * static_cast<std::size_t>(size.height);
  std::uint32_t* next = picture_.Next(size.width, size.height);
  // Rows whose memory nobody wrote are neither drawn nor compared: at rest,
  // the reader's page costs nothing but its band.
  pc.vga().RenderChanged(next, picture_.Whole(), drawn_);
  if (rgba_.size() != pixels) rgba_.assign(pixels, 0);
  // The canvas takes one rectangle: a reader frame often changes nothing
  // but the band, or nothing.
  const std::vector<host::Block> blocks = picture_.Take(1, drawn_.data());
  if (blocks.empty()) return;
  const host::Block changed = blocks.front();
  // The renderer gives 0xAARRGGBB words; a canvas takes R, G, B, A bytes,
  // which in a little-endian word is 0xAABBGGRR: red and blue trade places.
  // Only what changed in each row is converted: the rest of the rectangle
  // is the frame before, converted then.
  static_assert(std::endian::native == std::endian::little);
  const std::uint32_t* argb = picture_.Shown();
  const std::vector<platform::Vga::Columns>& rows = picture_.ChangedRows();
  for (int y = changed.top; y < changed.bottom; ++y) {
    const platform::Vga::Columns columns = rows[static_cast<std::size_t>(y)];
    const std::size_t row = static_cast<std::size_t>(y) * width;
    const std::uint32_t* from = argb + row;
    std::uint32_t* to = rgba_.data() + row;
    for (int x = columns.left; x < columns.right; ++x) {
      const std::uint32_t p = from[x];
      to[x] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
  }
  page_.Present(reinterpret_cast<const std::uint8_t*>(rgba_.data()), size.width, size.height, changed);
}

}  // namespace glassmag::web
