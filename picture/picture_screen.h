// The picture screen: the magazine's picture in the 320 x 200 16-colour mode
// with ten random-walk lines flickering over it in plane 3.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "display/video.h"
#include "picture/line_effect.h"
#include "platform/pc.h"

namespace glassmag::picture {

class PictureScreen {
 public:
  static constexpr std::uint8_t kTabScanCode = 0x0F;
  static constexpr std::uint8_t kBiosMode = 0x0D;
  // Entry 8 is stored equal to entry 0; this pink shows the lines on the ground.
  static constexpr std::uint8_t kLineColour[3] = {63, 31, 63};

  // `image` is the RIX3 picture; the magazine's own by default.
  PictureScreen(platform::Pc& pc, display::Video& video,
                std::span<const std::uint8_t> image = assets::PictureScreenImage());

  // Runs until a key other than Tab waits in the keyboard buffer, and leaves
  // that key there. Tab is taken and swallowed.
  void RunPictureScreen();

  LineEffect& line_effect() { return effect_; }
  const LineEffect& line_effect() const { return effect_; }

 private:
  void UploadPicture();

  platform::Pc& pc_;
  display::Video& video_;
  LineEffect effect_;
  std::vector<std::uint8_t> image_;  // the picture, palette entry 8 changed on entry
};

}  // namespace glassmag::picture
