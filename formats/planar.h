// Bit-plane packing of the reader background, the seasonal overlay and the
// picture screen's RIX3 file, and back.
#pragma once

#include <array>

#include "formats/image.h"
#include "formats/layout.h"

namespace glassmag::formats {

// 640 x 480, colour bits 0..2 into three planes back to back.
Bytes PackBackground(const IndexedImage& page);
IndexedImage UnpackBackground(const Bytes& data);
// One bit per pixel, bit set where the pixel equals `on_value`.
Bytes PackBits(const IndexedImage& image, std::uint8_t on_value);
IndexedImage UnpackBits(const Bytes& data, int width, int height);

Bytes PackRix(const IndexedImage& image, const std::array<Dac6, 16>& palette);
IndexedImage UnpackRix(const Bytes& data, std::array<Dac6, 16>* palette);

}  // namespace glassmag::formats
