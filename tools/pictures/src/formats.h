#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pcx.h"
#include "formats/planar.h"
#include "image.h"
#include "palettes.h"

namespace glassmag::tools::pictures {

using glassmag::formats::Bytes;

// The fixed layouts, as the program reads them.
using glassmag::formats::kBackgroundBytes;
using glassmag::formats::kOverlayBytes;
using glassmag::formats::kOverlayGroundColour;
using glassmag::formats::kOverlayLeft;
using glassmag::formats::kOverlayRows;
using glassmag::formats::kOverlayWidth;
using glassmag::formats::kPageHeight;
using glassmag::formats::kPageWidth;
using glassmag::formats::kPcxHeaderBytes;
using glassmag::formats::kPlaneBytes;
using glassmag::formats::kRixBlankTailRows;
using glassmag::formats::kRixBytes;
using glassmag::formats::kRixHeaderBytes;
using glassmag::formats::kScreenHeight;
using glassmag::formats::kScreenWidth;
using glassmag::formats::kTitleBytes;
using glassmag::formats::kTitleColours;
using glassmag::formats::kTitleHeight;
using glassmag::formats::kTitleRleBytes;
using glassmag::formats::kTitleWidth;

// The converters live in the format library, where the program's importer
// uses them too.
inline Bytes pack_background(const IndexedImage& page) { return glassmag::formats::PackBackground(page); }
inline IndexedImage unpack_background(const Bytes& data) { return glassmag::formats::UnpackBackground(data); }
// One bit per pixel, bit set where the pixel equals `on_value`.
inline Bytes pack_bits(const IndexedImage& image, std::uint8_t on_value) {
  return glassmag::formats::PackBits(image, on_value);
}
inline IndexedImage unpack_bits(const Bytes& data, int width, int height) {
  return glassmag::formats::UnpackBits(data, width, height);
}
inline Bytes pack_rix(const IndexedImage& image, const std::array<Dac6, 16>& palette) {
  return glassmag::formats::PackRix(image, palette);
}
inline IndexedImage unpack_rix(const Bytes& data, std::array<Dac6, 16>* palette) {
  return glassmag::formats::UnpackRix(data, palette);
}
// Length of the shortest run-length stream for the picture.
inline std::size_t natural_rle_bytes(const IndexedImage& image) { return glassmag::formats::NaturalRleBytes(image); }
// PCX with a run-length stream padded to exactly `rle_bytes` bytes; throws
// std::runtime_error when the picture does not fit.
inline Bytes encode_pcx(const IndexedImage& image, const std::array<Rgb, 256>& palette, std::size_t rle_bytes) {
  return glassmag::formats::EncodePcx(image, palette, rle_bytes);
}
// Decodes the stream the way the title decoder does (bit 7 marks a run);
// throws std::runtime_error naming the first fault.
IndexedImage decode_pcx(const Bytes& data, std::array<Rgb, 256>* palette);

// Every finding of the format library's check of one of our pictures
// (named by its file: background.bin, christmas.bin, title.pcx,
// picture.rix), warnings too: our own pictures keep every rule.
std::vector<std::string> own_picture_problems(const std::string& file, const Bytes& data);

}  // namespace glassmag::tools::pictures
