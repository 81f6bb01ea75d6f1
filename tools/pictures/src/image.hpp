#pragma once
#include <cstdint>
#include <vector>

namespace pictures {

// One byte per pixel, holding a palette index.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    IndexedImage(int w, int h, std::uint8_t fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, std::uint8_t v) {
        if (inside(x, y)) at(x, y) = v;
    }
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// 4x4 ordered-dither threshold in [0, 1): choosing level floor(v + threshold)
// spreads a fractional level evenly over a 4x4 tile.
inline double bayer4(int x, int y) {
    static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

} // namespace pictures
