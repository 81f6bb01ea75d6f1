/*
 * Decodes a run-length PCX title picture into the unchained 320 x 240 screen one pixel at a time,
 * recording the first fault it meets in a TitleDecodeReport rather than stopping with an error.
 * DrawTitlePicture writes the pixels and points picture_palette_ at the palette inside the given
 * span. DecodeTitlePicture then fades that palette in through the PaletteEngine, but only if one
 * was found.
 */
#include "display/title_picture.h"

#include <algorithm>

#include "display/vga_ports.h"

namespace glassmag::display {
namespace {

constexpr std::uint8_t kRunFlag = 0x80;
constexpr std::uint8_t kRunCountMask = 0x3F;

}  // namespace

std::string TitleDecodeReport::Describe() const {
  if (whole()) return "title picture: whole, " + std::to_string(pixels) + " pixels";
  return "title picture, byte " + std::to_string(problem_offset) + ": " + problem;
}

void TitlePicture::PutUnchainedPixel(std::uint32_t n, std::uint8_t value) {
  // Pixel n lies in plane n mod 4 at byte n div 4; for n = 5 that is map-mask bit 2 and offset 1.
  // The word carries the mask value in its high byte and the register index in its low byte.
  const auto plane_bit = static_cast<std::uint8_t>(1u << (n % 4));
  pc_.OutWord(vga::kSequencer, static_cast<std::uint16_t>(plane_bit << 8 | vga::kSeqMapMask));
  pc_.Poke8(vga::kVideoSegment, static_cast<std::uint16_t>(n / 4), value);
}

TitleDecodeReport TitlePicture::DrawTitlePicture(std::span<const std::uint8_t> picture) {
  TitleDecodeReport report;
  // The palette is reset to black first, so a failed decode never leaves an earlier picture's
  // palette in place.
  picture_palette_ = black_.data();
  auto fault = [&report](const char* problem, std::size_t offset) {
    // Only the first fault is kept; later calls leave it unchanged.
    if (report.whole()) {
      report.problem = problem;
      report.problem_offset = offset;
    }
  };
  if (picture.size() < kHeaderBytes) {
    fault("the file is shorter than its 128-byte header", picture.size());
    report.data_end = picture.size();
    return report;
  }

  std::size_t at = kHeaderBytes;
  std::uint32_t n = 0;
  while (n < kPixels) {
    if (at >= picture.size()) {
      fault("the pixel data ends before the last pixel", at);
      break;
    }
    const std::uint8_t b = picture[at++];
    // Bytes 00h..7Fh are single pixels of that value.
    if (!(b & kRunFlag)) {
      PutUnchainedPixel(n++, b);
      continue;
    }
    if (at >= picture.size()) {
      fault("a run header ends the data without its pixel value", at - 1);
      break;
    }
    const std::uint8_t value = picture[at++];
    // Bit 6 of a run header is ignored, and a count of 0 still consumes its value byte.
    const std::uint32_t count = b & kRunCountMask;
    // A run is written whole, except what would fall past the screen's last
    // pixel: video memory after the picture is not the picture's to write.
    if (count > kPixels - n) fault("a run carries past the last pixel; its end is dropped", at - 2);
    const std::uint32_t end = std::min(n + count, kPixels);
    while (n < end) PutUnchainedPixel(n++, value);
  }
  report.pixels = n;
  report.data_end = at;
  // A short picture reports where its data ended and skips the marker check.
  if (n < kPixels) return report;

  if (at >= picture.size() || picture[at] != kPaletteMarker) {
    fault("no palette marker 0Ch after the pixel data", at);
    return report;
  }
  // The fades read PaletteLength bytes from this palette, now and at the
  // title's fade-out; a shorter one is no palette at all.
  const std::size_t palette_at = at + 1;
  const std::size_t available = picture.size() - palette_at;
  // Fewer bytes than the fades read leaves the palette black and palette_found false.
  if (available < palette_.palette_length()) {
    fault("the palette is shorter than the colours the fades read", picture.size());
    return report;
  }
  picture_palette_ = picture.data() + palette_at;
  report.palette_found = true;
  return report;
}

TitleDecodeReport TitlePicture::DecodeTitlePicture(std::span<const std::uint8_t> picture) {
  const TitleDecodeReport report = DrawTitlePicture(picture);
  if (report.palette_found) palette_.FadeIn(picture_palette_);
  return report;
}

}  // namespace glassmag::display
