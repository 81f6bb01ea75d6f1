#include "picture/picture_screen.h"

#include <algorithm>

#include "display/vga_ports.h"

namespace glassmag::picture {
namespace {

// The picture is RIX3; no header field is read, only these places.
constexpr std::size_t kPaletteOffset = 0x0A;
constexpr std::size_t kPaletteBytes = 48;  // 16 entries, 6-bit red, green, blue
constexpr std::size_t kLineColourOffset = kPaletteOffset + 8 * 3;
constexpr std::size_t kPixelOffset = 0x3A;
constexpr std::size_t kImageBytes = 32'058;
constexpr int kRows = 200;
constexpr int kPlanes = 4;
constexpr int kPlaneRowBytes = 40;
constexpr int kRowsDown = 4;  // screen rows 0..3 stay colour 0

}  // namespace

PictureScreen::PictureScreen(platform::Pc& pc, display::Video& video, std::span<const std::uint8_t> image)
    : pc_(pc), video_(video), effect_(pc, video) {
  // A short picture is padded with colour 0 so that the upload never reads
  // past the data; anything beyond the picture's size is never used.
  image_.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), kImageBytes)));
  image_.resize(kImageBytes, 0);
}

void PictureScreen::UploadPicture() {
  std::copy(std::begin(kLineColour), std::end(kLineColour), image_.begin() + kLineColourOffset);
  pc_.Out(display::vga::kDacWriteIndex, 0);
  for (std::size_t i = 0; i < kPaletteBytes; ++i) pc_.Out(display::vga::kDacData, image_[kPaletteOffset + i]);
  // Picture rows 196..199 land below the 200 visible rows.
  for (int row = 0; row < kRows; ++row) {
    for (int plane = 0; plane < kPlanes; ++plane) {
      video_.SetMapMask(static_cast<std::uint8_t>(1 << plane));
      const std::size_t source = kPixelOffset + static_cast<std::size_t>((row * kPlanes + plane) * kPlaneRowBytes);
      const int target = kPlaneRowBytes * (row + kRowsDown);
      for (int b = 0; b < kPlaneRowBytes; ++b) {
        pc_.Poke8(display::vga::kVideoSegment, static_cast<std::uint16_t>(target + b),
                  image_[source + static_cast<std::size_t>(b)]);
      }
    }
  }
}

void PictureScreen::RunPictureScreen() {
  video_.WaitRetrace();
  pc_.SetVideoMode(kBiosMode);
  video_.SetIdentityAttributes();
  video_.WaitRetrace();
  video_.SetBorderColour(0);
  UploadPicture();
  effect_.ClearLineBuffer();
  // One update every three retraces: one inside the update, two here.
  for (;;) {
    effect_.LineEffectFrame();
    video_.WaitRetrace();
    video_.WaitRetrace();
    const auto key = pc_.PeekKey();
    if (!key) continue;
    if ((*key >> 8) != kTabScanCode) return;
    pc_.WaitKey();  // Tab: taken, and the lines go on
  }
}

}  // namespace glassmag::picture
