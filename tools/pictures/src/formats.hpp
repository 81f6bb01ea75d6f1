#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pcx.h"
#include "formats/planar.h"
#include "image.hpp"
#include "palettes.hpp"

namespace pictures {

using glassmag::formats::Bytes;

// Reader background: 640x480, three bit planes back to back.
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 480;
constexpr std::size_t kPlaneBytes = 38400;
constexpr std::size_t kBackgroundBytes = 3 * kPlaneBytes;
// The rectangle that the seasonal overlay replaces; plain colour 3 otherwise.
constexpr int kOverlayLeft = 288;
constexpr int kOverlayRows = 332;
constexpr int kOverlayWidth = 352;
constexpr std::size_t kOverlayBytes = 44 * 332;
constexpr std::uint8_t kOverlayGroundColour = 3;

// Title picture: 320x240 PCX whose run-length data is exactly this long.
constexpr int kTitleWidth = 320;
constexpr int kTitleHeight = 240;
constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::size_t kTitleRleBytes = 21957;
constexpr std::size_t kTitleBytes = kPcxHeaderBytes + kTitleRleBytes + 1 + 768;
constexpr int kTitleColours = 64;

// Picture screen: RIX3 320x200, four planes per row.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::size_t kRixHeaderBytes = 10 + 48;
constexpr std::size_t kRixBytes = kRixHeaderBytes + 200 * 160;
constexpr int kRixBlankTailRows = 7;

// The converters live in the format library, where the program's importer
// uses them too.
inline Bytes pack_background(const IndexedImage& page) { return glassmag::formats::PackBackground(page); }
inline IndexedImage unpack_background(const Bytes& data) { return glassmag::formats::UnpackBackground(data); }
// One bit per pixel, bit set where the pixel equals `on_value`.
inline Bytes pack_bits(const IndexedImage& image, std::uint8_t on_value) { return glassmag::formats::PackBits(image, on_value); }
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

// Each returns a list of problems; empty means the asset obeys every rule.
std::vector<std::string> check_background(const Bytes& data);
std::vector<std::string> check_overlay(const Bytes& data);
std::vector<std::string> check_title(const Bytes& data);
std::vector<std::string> check_picture_screen(const Bytes& data);

} // namespace pictures
