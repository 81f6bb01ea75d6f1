// The picture screen: the magazine's picture in the 320 x 200 16-colour mode
// with ten random-walk lines flickering over it in plane 3.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/video.h"
#include "platform/pc.h"

namespace glassmag {

class PictureScreen {
 public:
  static constexpr std::uint8_t kTabScanCode = 0x0F;

  PictureScreen(platform::Pc& pc, Video& video);

  // Runs until a key other than Tab waits in the keyboard buffer, and leaves
  // that key there. Tab is taken and swallowed.
  void RunPictureScreen();

 private:
  void UploadPicture();
  void LineEffectFrame();

  platform::Pc& pc_;
  Video& video_;
  std::vector<std::uint8_t> image_;  // the picture, palette entry 8 changed on entry
};

}  // namespace glassmag
