// The rules both PNG readers share (formats/png_io.cpp with libpng, the web
// page's web/png_read.cpp), so that they take and refuse the same files.
#include <algorithm>

#include "formats/png_io.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr std::size_t kChunkFrameBytes = 12;  // length, type, check sum
constexpr std::size_t kSignatureBytes = 8;

// Where a pass starts and how far it steps, in x and in y.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
// The seven Adam7 passes in order; kWhole is the single pass of a picture without interlace.
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Counts the positions start, start+step, ... below side: side=5, start=4, step=8 gives (5-4+7)/8
// = 1, and side=4 gives 0.
std::size_t PassSide(std::uint32_t side, std::uint32_t start, std::uint32_t step) {
  return side > start ? (side - start + step - 1) / step : 0;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// Each non-empty pass adds, for every one of its rows, one filter byte plus its pixels' bits
// rounded up to bytes; 640 x 480 at 8 bits without interlace gives 480 x 641 = 307,680.
std::size_t UnpackedBytes(std::uint32_t width, std::uint32_t height, int bits_per_pixel, bool interlaced) {
  std::size_t total = 0;
  for (const Pass& pass : interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
    const std::size_t w = PassSide(width, pass.x0, pass.dx), rows = PassSide(height, pass.y0, pass.dy);
    if (w != 0 && rows != 0) total += rows * (1 + (w * static_cast<std::size_t>(bits_per_pixel) + 7) / 8);
  }
  return total;
}

// Walks the chunks after the signature, summing IDAT lengths, and stops at IEND or at a chunk
// whose frame or data would run past the file; neither the signature nor any check sum is looked
// at.
std::size_t CompressedBytes(std::span<const std::uint8_t> data) {
  std::size_t total = 0;
  for (std::size_t pos = kSignatureBytes; data.size() >= pos && data.size() - pos >= kChunkFrameBytes;) {
    const std::size_t length = Be32(data.data() + pos);
    const std::uint8_t* type = data.data() + pos + 4;
    // Comparing against the bytes left, rather than adding length to pos, cannot overflow, since
    // the loop test keeps at least one frame's bytes after pos.
    if (length > data.size() - pos - kChunkFrameBytes) break;
    if (std::equal(type, type + 4, "IDAT")) total += length;
    if (std::equal(type, type + 4, "IEND")) break;
    pos += kChunkFrameBytes + length;
  }
  return total;
}

// Only indexed pictures can fail; the first pixel whose index reaches the palette's size is
// reported with its x,y, and the rest go unreported.
bool PixelsWithinPalette(const PngPicture& picture, const std::string& file, Report& report) {
  if (!picture.indexed) return true;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    if (picture.pixels[i] < picture.palette.size()) continue;
    const std::size_t width = static_cast<std::size_t>(picture.width);
    report.Error(
        file, Say("pixel ", i % width, ",", i / width),
        Say("colour index ", int{picture.pixels[i]}, " past the palette's ", picture.palette.size(), " colours"),
        Say("indexes below ", picture.palette.size(), ", the colours of the PLTE chunk"));
    return false;
  }
  return true;
}

}  // namespace glassmag::formats
