#pragma once
#include <array>

#include "image.h"
#include "palettes.h"

namespace glassmag::tools::pictures {

// Reader background, 640x480 in colours 1..7.
IndexedImage DrawBackground();

// Seasonal picture for the right-hand rectangle, 352x332: every pixel is
// kOverlayGroundColour (shown as colour 3) or 1 (the dark tone).
IndexedImage DrawChristmas();

// Title page, 320x240 in 64 colours (8-bit palette, colours 64..255 black).
struct TitlePage {
  IndexedImage image{320, 240, 0};
  std::array<Rgb, 256> palette{};
};
TitlePage DrawTitle();

// Picture screen, 320x200 in colours 0..7 with its 16-colour palette.
struct ScreenPicture {
  IndexedImage image{320, 200, 0};
  std::array<Dac6, 16> palette{};
};
ScreenPicture DrawPictureScreen();

}  // namespace glassmag::tools::pictures
