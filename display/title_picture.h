// The title picture: a PCX image (8 bits per pixel, run-length encoded, the
// 256-colour palette after a 0Ch marker at the end) decoded straight into the
// unchained 320 x 240 mode, one pixel at a time, then faded in from its own
// palette.
//
// | offset in the file | what                 | read here |
// |--------------------|----------------------|-----------|
// | 0                  | 128-byte header      | no: the size is fixed at 320 x 240 |
// | 128                | run-length data      | yes: bit 7 set = run of (b & 3Fh) copies of the next byte |
// | after the data     | marker 0Ch           | yes |
// | marker + 1         | 256 x R, G, B, 8-bit | the first PaletteLength bytes |
//
// The picture is outside input to this class: it is read only inside the span
// it is given, whatever it holds. Faults are reported, not fatal:
// - a run that carries past pixel 76,799 is clipped there (nothing is written
//   outside the screen) and decoding goes on with the marker;
// - data that ends early (mid-run, before the last pixel, before the marker)
//   ends the picture where it ends;
// - a missing marker, or fewer palette bytes than the fades read, leaves the
//   title on a black palette with no fade-in: the title's fade-out still has a
//   palette to start from and runs its full length over a black screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "display/palette.h"
#include "platform/pc.h"

namespace glassmag::display {

// What one decoding found. `problem` is empty for a whole picture; otherwise
// it names the first fault and `problem_offset` the byte of the file where it
// lies.
struct TitleDecodeReport {
  std::uint32_t pixels = 0;    // pixels drawn, at most 76,800
  std::size_t data_end = 0;    // file offset just past the pixel data
  bool palette_found = false;  // marker present and palette long enough
  const char* problem = "";
  std::size_t problem_offset = 0;

  bool whole() const { return problem[0] == '\0'; }
  // "title picture, byte 22085: no palette marker 0Ch after the pixel data"
  std::string Describe() const;
};

class TitlePicture {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr std::uint32_t kPixels = kWidth * kHeight;  // 76,800
  static constexpr std::size_t kHeaderBytes = 128;
  static constexpr std::uint8_t kPaletteMarker = 0x0C;
  static constexpr std::size_t kPaletteBytes = 768;

  TitlePicture(platform::Pc& pc, PaletteEngine& palette) : pc_(pc), palette_(palette) {}

  // Draws the picture (the whole PCX file) and fades it in. Expects the title
  // mode set, the screen clear and the DAC black.
  TitleDecodeReport DecodeTitlePicture(std::span<const std::uint8_t> picture);
  // The drawing alone: the pixels and `picture_palette()`, no fade.
  TitleDecodeReport DrawTitlePicture(std::span<const std::uint8_t> picture);
  // Map mask = plane n mod 4, then the byte at n div 4 of A000h.
  void PutUnchainedPixel(std::uint32_t n, std::uint8_t value);

  // The palette the title shows (what the title's fade-out starts from):
  // inside the picture's data once decoded, black until then or when the
  // picture has none.
  const std::uint8_t* picture_palette() const { return picture_palette_; }

 private:
  platform::Pc& pc_;
  PaletteEngine& palette_;
  std::array<std::uint8_t, kPaletteBytes> black_{};
  const std::uint8_t* picture_palette_ = black_.data();
};

}  // namespace glassmag::display
