// The page's host, driven natively by a page of our own: every picture the
// page holds at every frame is the VGA's picture, although only the changed
// rectangle was copied and only the rows the VGA saw written were drawn;
// unchanged frames are not presented; sound flows.
#include "web/web_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "host/run/machine.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

namespace glassmag::web {
namespace {

class CanvasPage : public PageLink {
 public:
  explicit CanvasPage(platform::Pc& pc) : pc_(pc) {}

  void Present(const std::uint8_t* rgba, int width, int height, const host::Block& changed) override {
    if (width != width_ || height != height_) {
      EXPECT_EQ(changed, (host::Block{0, 0, width, height})) << "a new size is presented whole";
      width_ = width;
      height_ = height;
      canvas_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    }
    EXPECT_FALSE(changed.Empty());
    // As putImageData with a dirty rectangle: only the changed pixels.
    for (int y = changed.top; y < changed.bottom; ++y) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + changed.left) * 4;
      std::memcpy(&canvas_[at], rgba + at, static_cast<std::size_t>(changed.right - changed.left) * 4);
    }
    ++presents;
    if (width == 320 && height == 200) ++picture_screen_presents;
    if (!CanvasIsTheVgaPicture()) ++wrong_pictures;
  }
  void Audio(const std::int16_t*, std::size_t frames, std::uint32_t rate_hz) override {
    audio_frames += frames;
    EXPECT_GT(rate_hz, 0u);
  }
  double WaitFrame(double emulated_ms) override {
    ++waits;
    // A frame not presented must be one the page already shows.
    if (width_ > 0 && !CanvasIsTheVgaPicture()) ++wrong_pictures;
    // The title, text 1, then the picture screen (another mode, its own
    // palette) and back into the reader.
    for (const auto& [at, key] : {std::pair{30, "1"}, std::pair{400, "tab"}, std::pair{600, "2"}}) {
      if (waits == at) pc_.keyboard().Press(*platform::KeyByName(key));
      if (waits == at + 1) pc_.keyboard().Release(*platform::KeyByName(key));
    }
    if (waits == kWaits && host != nullptr) host->RequestStop();
    return emulated_ms + 1000.0 / 60.0;
  }

  static constexpr int kWaits = 800;
  WebHost* host = nullptr;
  int presents = 0;
  int picture_screen_presents = 0;
  int waits = 0;
  int wrong_pictures = 0;
  std::size_t audio_frames = 0;

 private:
  bool CanvasIsTheVgaPicture() {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width_) * height_);
    pc_.vga().Render(argb.data());
    for (std::size_t i = 0; i < argb.size(); ++i) {
      const std::uint8_t want[4] = {static_cast<std::uint8_t>(argb[i] >> 16), static_cast<std::uint8_t>(argb[i] >> 8),
                                    static_cast<std::uint8_t>(argb[i]), 0xFF};
      if (std::memcmp(&canvas_[i * 4], want, 4) != 0) return false;
    }
    return true;
  }

  platform::Pc& pc_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> canvas_;
};

TEST(WebHost, APacedRunPresentsOnlyChangesAndTheCanvasIsAlwaysThePicture) {
  WebRunConfig config;
  ASSERT_TRUE(platform::MakeDate(2026, 3, 14, config.date));
  host::Machine machine({.date = config.date, .card = true}, assets::EmbeddedSet());
  CanvasPage page(machine.pc());
  WebHost web_host(config, page);
  page.host = &web_host;
  machine.pc().SetHost(&web_host);
  web_host.Start(machine.pc());
  const platform::RunResult result = machine.Run();
  EXPECT_FALSE(result.exited) << "stopped by the page, not ended";
  EXPECT_EQ(page.waits, CanvasPage::kWaits);
  EXPECT_EQ(page.wrong_pictures, 0);
  // The still title is presented once per change, the reader's band nearly
  // every frame: far more than a few, fewer than the frames waited for.
  EXPECT_GT(page.presents, 100);
  EXPECT_LT(page.presents, page.waits);
  EXPECT_GT(page.picture_screen_presents, 0) << "the picture screen was reached";
  EXPECT_GT(page.audio_frames, 0u);
}

}  // namespace
}  // namespace glassmag::web
