// A picture as the format converters see it: one byte per pixel holding a
// palette index, and the colour types of the two palettes the magazine uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glassmag::formats {

using Bytes = std::vector<std::uint8_t>;

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  IndexedImage() = default;
  IndexedImage(int w, int h, std::uint8_t fill)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  std::uint8_t& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void set(int x, int y, std::uint8_t v) {
    if (inside(x, y)) at(x, y) = v;
  }
};

// 8-bit colour, as PCX palettes and PNG files hold it.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// 6-bit colour, as the VGA DAC takes it.
struct Dac6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Dac6&, const Dac6&) = default;
};

// 6-bit to 8-bit and back, so that an exported palette comes back unchanged.
inline Rgb ToRgb(Dac6 c) {
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  return {up(c.r), up(c.g), up(c.b)};
}
inline Dac6 ToDac6(Rgb c) {
  return {static_cast<std::uint8_t>(c.r >> 2), static_cast<std::uint8_t>(c.g >> 2),
          static_cast<std::uint8_t>(c.b >> 2)};
}

}  // namespace glassmag::formats
