// PNG in and out through libpng, on byte buffers. Reading is bounded: the
// size is checked against what the caller wants before any pixel is decoded,
// the compressed data against what the picture can need, and inflating stops
// once the picture's last row is complete.
#pragma once

#include <cstdint>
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
  bool indexed = false;              // palette file: `pixels` are indexes into `palette`
  std::vector<Rgb> palette;          // indexed only
  std::vector<std::uint8_t> pixels;  // indexed: one index a pixel; otherwise R, G, B a pixel
};

// Reads a PNG whose size must be `width` x `height`. Other sizes, broken
// files, files libpng refuses, too much compressed data and pixels past the
// palette are errors in `report`. Compressed data after the last row is not
// read. The web page has its own reader of the same name (web/png_read.cpp)
// that takes and gives the same.
std::optional<PngPicture> ReadPng(std::span<const std::uint8_t> data, int width, int height, const std::string& file,
                                  Report& report);

// Bytes the picture data unpacks to: a filter byte and the samples of each
// row, of every pass when interlaced.
std::size_t UnpackedBytes(std::uint32_t width, std::uint32_t height, int bits_per_pixel, bool interlaced);
// The most compressed picture data (all IDAT chunks) a file may hold for that:
// twice the unpacked size and 64 KiB, more than any encoder writes even when
// it stores the data uncompressed.
inline std::size_t MaxCompressedBytes(std::size_t unpacked) { return 2 * unpacked + (std::size_t{64} << 10); }
// Total length of the IDAT chunks, walking the chunks up to IEND or the
// first that does not fit in `data`.
std::size_t CompressedBytes(std::span<const std::uint8_t> data);
// An error naming the first pixel whose index is past the palette; true when
// none is (or the picture is not indexed).
bool PixelsWithinPalette(const PngPicture& picture, const std::string& file, Report& report);

// An 8-bit indexed PNG with `palette` (at most 256 colours); no time stamp,
// so the same picture gives the same file.
Bytes WriteIndexedPng(const IndexedImage& image, const std::vector<Rgb>& palette);

}  // namespace glassmag::formats
