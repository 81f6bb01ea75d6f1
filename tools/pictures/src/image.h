#pragma once
#include <cstdint>
#include <vector>

#include "formats/image.h"

namespace glassmag::tools::pictures {

// One byte per pixel holding a palette index, and 8-bit colours: the
// format library's own types.
using glassmag::formats::IndexedImage;
using glassmag::formats::Rgb;

// 4x4 ordered-dither threshold in [0, 1): choosing level floor(v + threshold)
// spreads a fractional level evenly over a 4x4 tile.
inline double Bayer4(int x, int y) {
  static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

}  // namespace glassmag::tools::pictures
