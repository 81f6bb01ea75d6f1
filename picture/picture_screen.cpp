#include "picture/picture_screen.h"

#include <algorithm>

#include "assets/assets.h"
#include "display/vga_ports.h"

namespace glassmag {
namespace {

constexpr std::size_t kPaletteOffset = 0x0A;
constexpr std::size_t kPixelOffset = 0x3A;
constexpr std::size_t kImageBytes = 32'058;
constexpr int kRows = 200;
constexpr int kPlaneRowBytes = 40;
constexpr int kRowsDown = 4;  // the picture is shown four rows down

}  // namespace

PictureScreen::PictureScreen(platform::Pc& pc, Video& video) : pc_(pc), video_(video) {
  const auto image = assets::PictureScreenImage();
  image_.assign(image.begin(), image.end());
  image_.resize(kImageBytes, 0);
}

void PictureScreen::UploadPicture() {
  constexpr std::uint8_t kLineColour[3] = {63, 31, 63};
  std::copy(std::begin(kLineColour), std::end(kLineColour), image_.begin() + kPaletteOffset + 8 * 3);
  pc_.Out(vga::kDacWriteIndex, 0);
  for (int i = 0; i < 48; ++i) pc_.Out(vga::kDacData, image_[kPaletteOffset + static_cast<std::size_t>(i)]);
  for (int row = 0; row < kRows; ++row) {
    for (int plane = 0; plane < 4; ++plane) {
      video_.SetMapMask(static_cast<std::uint8_t>(1 << plane));
      const std::size_t source = kPixelOffset + static_cast<std::size_t>((row * 4 + plane) * kPlaneRowBytes);
      const int target = kPlaneRowBytes * (row + kRowsDown);
      for (int b = 0; b < kPlaneRowBytes; ++b) {
        pc_.Poke8(vga::kVideoSegment, static_cast<std::uint16_t>(target + b), image_[source + static_cast<std::size_t>(b)]);
      }
    }
  }
}

void PictureScreen::LineEffectFrame() { video_.WaitRetrace(); }

void PictureScreen::RunPictureScreen() {
  video_.WaitRetrace();
  pc_.SetVideoMode(0x0D);
  video_.SetIdentityAttributes();
  video_.WaitRetrace();
  video_.SetBorderColour(0);
  UploadPicture();
  for (;;) {
    LineEffectFrame();
    video_.WaitRetrace();
    video_.WaitRetrace();
    const auto key = pc_.PeekKey();
    if (!key) continue;
    if ((*key >> 8) != kTabScanCode) return;
    pc_.WaitKey();  // Tab stays here: take it and go on
  }
}

}  // namespace glassmag
