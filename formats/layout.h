// Sizes and places of the magazine's fixed asset layouts, in one place for
// the converters, the checker and the catalogue.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glassmag::formats {

// Reader background: 640 x 480, three bit planes back to back.
inline constexpr int kPageWidth = 640;
inline constexpr int kPageHeight = 480;
inline constexpr int kPageRowBytes = kPageWidth / 8;
inline constexpr std::size_t kPlaneBytes = 38'400;
inline constexpr int kBackgroundPlanes = 3;
inline constexpr std::size_t kBackgroundBytes = kBackgroundPlanes * kPlaneBytes;
// The rectangle the seasonal overlay replaces: rows 0..331, pixels 288..639.
inline constexpr int kOverlayLeft = 288;
inline constexpr int kOverlayRows = 332;
inline constexpr int kOverlayWidth = 352;
inline constexpr int kOverlayRowBytes = kOverlayWidth / 8;
inline constexpr std::size_t kOverlayBytes = kOverlayRowBytes * kOverlayRows;  // 14,608
inline constexpr std::uint8_t kOverlayGroundColour = 3;
inline constexpr std::uint8_t kOverlayInkColour = 1;

// Title picture: PCX, 320 x 240, 8 bits per pixel; only colours 0..63 reach the DAC.
inline constexpr int kTitleWidth = 320;
inline constexpr int kTitleHeight = 240;
inline constexpr std::size_t kTitlePixels = static_cast<std::size_t>(kTitleWidth) * kTitleHeight;
inline constexpr std::size_t kPcxHeaderBytes = 128;
inline constexpr std::uint8_t kPcxPaletteMarker = 0x0C;
inline constexpr std::size_t kPcxPaletteBytes = 768;
inline constexpr std::size_t kTitleRleBytes = 21'957;  // the embedded picture's stream
inline constexpr std::size_t kTitleBytes = kPcxHeaderBytes + kTitleRleBytes + 1 + kPcxPaletteBytes;
inline constexpr int kTitleColours = 64;
// The longest stream that still describes 76,800 pixels: a two-byte run per pixel.
inline constexpr std::size_t kTitleMaxBytes = kPcxHeaderBytes + 2 * kTitlePixels + 1 + kPcxPaletteBytes;

// Picture screen: RIX3, 320 x 200, four planes per row.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenPlaneRowBytes = kScreenWidth / 8;
inline constexpr std::size_t kRixHeaderBytes = 10 + 48;
inline constexpr std::size_t kRixRowBytes = 4 * kScreenPlaneRowBytes;
inline constexpr std::size_t kRixBytes = kRixHeaderBytes + kScreenHeight * kRixRowBytes;  // 32,058
inline constexpr int kRixBlankTailRows = 7;
inline constexpr int kPictureColours = 8;  // plane 3 belongs to the line effect
inline constexpr int kRixShownRows = 196;  // the picture is shown four rows down

// Reader font and character set.
inline constexpr int kGlyphCount = 58;
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphRows = 24;
inline constexpr std::size_t kFontBytes = kGlyphCount * kGlyphRows;  // 1,392
inline constexpr std::size_t kCharsetBytes = kGlyphCount;

// Texts: 64-byte lines, one NUL at the end; the reader's offset is 16 bits.
inline constexpr int kTextCount = 3;
inline constexpr std::size_t kTextLineBytes = 64;
inline constexpr std::size_t kTextMaxBytes = 65'535;
inline constexpr std::size_t kTextMaxLines = (kTextMaxBytes - 1) / kTextLineBytes;  // 1,023

// Text palettes: colours 0..7 stored, 8..15 zero (tinted at start-up), then
// the black palette; 6-bit components.
inline constexpr int kStoredColours = 8;
inline constexpr std::size_t kTextPaletteBytes = 48;
inline constexpr std::size_t kPalettesBytes = 4 * kTextPaletteBytes;  // 192

// Song: parapointers reach 16 x 65,535 bytes (the own song's 48,000: formats/s3m.h).
inline constexpr std::size_t kSongMaxBytes = 1'048'576;

}  // namespace glassmag::formats
