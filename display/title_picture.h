// The title picture: a PCX image decoded straight into the unchained
// 320 x 240 mode, then faded in from its own palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/palette.h"
#include "platform/pc.h"

namespace glassmag {

class TitlePicture {
 public:
  TitlePicture(platform::Pc& pc, PaletteEngine& palette) : pc_(pc), palette_(palette) {}

  // Draws the picture and fades it in. Expects the title mode set, the screen
  // clear and the DAC black.
  void DecodeTitlePicture(std::span<const std::uint8_t> picture);
  // The palette the title shows (what the title's fade-out starts from).
  const std::uint8_t* picture_palette() const { return picture_palette_; }

 private:
  platform::Pc& pc_;
  PaletteEngine& palette_;
  std::array<std::uint8_t, 768> black_{};
  const std::uint8_t* picture_palette_ = black_.data();
};

}  // namespace glassmag
