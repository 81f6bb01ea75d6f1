/*
 * Packs indexed pictures into bit-plane byte layouts and unpacks them again. Each Pack has an
 * Unpack that reverses it through the same At offset and Bit mask, with the leftmost pixel in bit
 * 7 of its byte. The two fixed-size Packs throw std::runtime_error on a picture of the wrong size,
 * and every Unpack throws on data of the wrong length.
 */
#include "formats/planar.h"

#include <stdexcept>
#include <string>

namespace glassmag::formats {
namespace {

// Checked first by the fixed-size Packs, so their loops over the layout's own width and height
// never read outside the picture.
void RequireSize(const IndexedImage& image, int w, int h, const char* what) {
  if (image.width != w || image.height != h) {
    throw std::runtime_error(std::string(what) + ": picture must be " + std::to_string(w) + "x" + std::to_string(h));
  }
}

// Byte offset of pixel x in row y of a plane starting at base, eight pixels to a byte: y=2,
// row_bytes=80, x=13 gives base+161.
std::size_t At(std::size_t base, int y, int row_bytes, int x) {
  return base + static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes) + static_cast<std::size_t>(x / 8);
}

// Mask for x within its byte, leftmost pixel highest: x=13 gives 0x80>>5 = 0x04.
std::uint8_t Bit(int x) { return static_cast<std::uint8_t>(0x80 >> (x & 7)); }

}  // namespace

Bytes PackBackground(const IndexedImage& page) {
  RequireSize(page, kPageWidth, kPageHeight, "background");
  Bytes out(kBackgroundBytes, 0);
  // Plane p holds bit p of every index, the planes kPlaneBytes apart; index bits at or above
  // kBackgroundPlanes are not stored.
  for (int p = 0; p < kBackgroundPlanes; ++p) {
    for (int y = 0; y < kPageHeight; ++y) {
      for (int x = 0; x < kPageWidth; ++x) {
        if ((page.at(x, y) >> p) & 1) out[At(static_cast<std::size_t>(p) * kPlaneBytes, y, kPageRowBytes, x)] |= Bit(x);
      }
    }
  }
  return out;
}

IndexedImage UnpackBackground(const Bytes& data) {
  if (data.size() != kBackgroundBytes) throw std::runtime_error("background: wrong size");
  // Every pixel starts at 0 and gains bit p where plane p's bit is set, so the result stays below
  // 2 to the power of kBackgroundPlanes.
  IndexedImage page(kPageWidth, kPageHeight, 0);
  for (int p = 0; p < kBackgroundPlanes; ++p) {
    for (int y = 0; y < kPageHeight; ++y) {
      for (int x = 0; x < kPageWidth; ++x) {
        if (data[At(static_cast<std::size_t>(p) * kPlaneBytes, y, kPageRowBytes, x)] & Bit(x)) {
          page.at(x, y) = static_cast<std::uint8_t>(page.at(x, y) | (1 << p));
        }
      }
    }
  }
  return page;
}

Bytes PackBits(const IndexedImage& image, std::uint8_t on_value) {
  // Rows round up to whole bytes: a width of 10 takes 2 bytes, the last 6 bits left zero.
  const int row_bytes = (image.width + 7) / 8;
  Bytes out(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Only pixels equal to on_value set a bit; every other value, not only 0, gives a clear bit.
      if (image.at(x, y) == on_value) out[At(0, y, row_bytes, x)] |= Bit(x);
    }
  }
  return out;
}

IndexedImage UnpackBits(const Bytes& data, int width, int height) {
  const int row_bytes = (width + 7) / 8;
  if (data.size() != static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height)) {
    throw std::runtime_error("bitmap: wrong size");
  }
  IndexedImage image(width, height, 0);
  for (int y = 0; y < height; ++y) {
    // Each pixel comes back as 0 or 1, whatever on_value was packed.
    for (int x = 0; x < width; ++x) image.at(x, y) = (data[At(0, y, row_bytes, x)] >> (7 - (x & 7))) & 1;
  }
  return image;
}

Bytes PackRix(const IndexedImage& image, const std::array<Dac6, 16>& palette) {
  RequireSize(image, kScreenWidth, kScreenHeight, "picture screen");
  // The signature, width and height low byte first, two fixed bytes; the 16 palette entries follow
  // from byte 10, three components each, and the resize zeros the rest for the pixel bits to be
  // ORed into.
  Bytes out{'R',  'I', 'X', '3', kScreenWidth & 0xFF, kScreenWidth >> 8, kScreenHeight & 0xFF, kScreenHeight >> 8,
            0xAB, 0x04};
  for (const Dac6& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  out.resize(kRixBytes, 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    // Planes interleave by row: each screen row holds plane 0's bytes, then planes 1 to 3, each
    // kScreenPlaneRowBytes long; index bits above 3 are not stored.
    for (int p = 0; p < 4; ++p) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if ((image.at(x, y) >> p) & 1) {
          out[kRixHeaderBytes + static_cast<std::size_t>(y) * kRixRowBytes +
              static_cast<std::size_t>(p * kScreenPlaneRowBytes + x / 8)] |= Bit(x);
        }
      }
    }
  }
  return out;
}

IndexedImage UnpackRix(const Bytes& data, std::array<Dac6, 16>* palette) {
  if (data.size() != kRixBytes) throw std::runtime_error("picture screen: wrong size");
  // A null palette skips reading the colours; they are read from byte 10, where PackRix writes
  // them.
  if (palette) {
    for (std::size_t i = 0; i < 16; ++i) (*palette)[i] = {data[10 + 3 * i], data[11 + 3 * i], data[12 + 3 * i]};
  }
  IndexedImage image(kScreenWidth, kScreenHeight, 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int p = 0; p < 4; ++p) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (data[kRixHeaderBytes + static_cast<std::size_t>(y) * kRixRowBytes +
                 static_cast<std::size_t>(p * kScreenPlaneRowBytes + x / 8)] &
            Bit(x)) {
          image.at(x, y) = static_cast<std::uint8_t>(image.at(x, y) | (1 << p));
        }
      }
    }
  }
  return image;
}

}  // namespace glassmag::formats
