#pragma once
#include <string>
#include <vector>

#include "image.h"

namespace glassmag::tools::pictures {

// A true-colour picture as a person would see it on the screen.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

template <typename Palette>
RgbImage ApplyPalette(const IndexedImage& image, const Palette& palette) {
  RgbImage out(image.width, image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) out.pixels[i] = palette[image.pixels[i]];
  return out;
}

// Pixel-doubled copy, so that low-resolution screens are easier to judge.
RgbImage Enlarge(const RgbImage& image, int factor);

// Binary PPM (P6, maxval 255); throws std::runtime_error on failure.
void WritePpm(const std::string& path, const RgbImage& image);
// PNG when the tool was built with libpng, otherwise a PPM next to it.
// Returns the path written.
std::string WritePreview(const std::string& path_without_extension, const RgbImage& image);

}  // namespace glassmag::tools::pictures
