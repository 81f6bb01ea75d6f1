// PNG in and out through libpng, on byte buffers. Reading is bounded: the
// size is checked against what the caller wants before any pixel is decoded.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/finding.h"
#include "formats/image.h"

namespace glassmag::formats {

struct PngPicture {
  int width = 0;
  int height = 0;
  bool indexed = false;          // palette file: `pixels` are indexes into `palette`
  std::vector<Rgb> palette;      // indexed only
  std::vector<std::uint8_t> pixels;  // indexed: one index a pixel; otherwise R, G, B a pixel
};

// Reads a PNG whose size must be `width` x `height`. Other sizes, broken
// files and files libpng refuses are errors in `report`.
std::optional<PngPicture> ReadPng(std::span<const std::uint8_t> data, int width, int height, const std::string& file,
                                  Report& report);

// An 8-bit indexed PNG with `palette` (at most 256 colours); no time stamp,
// so the same picture gives the same file.
Bytes WriteIndexedPng(const IndexedImage& image, const std::vector<Rgb>& palette);

}  // namespace glassmag::formats
