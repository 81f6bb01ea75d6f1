// What the reader draws: the three texts, the character set and font that
// turn their bytes into glyphs, the background picture and its seasonal
// overlay. The magazine uses the embedded assets; a test hands in its own.
//
// | item              | layout                                                  |
// |-------------------|---------------------------------------------------------|
// | text              | code page 437 bytes, 64 per line, no line breaks, 00h at the end |
// | ReaderCharset     | 58 bytes; a byte's first position is its glyph number   |
// | ReaderFont        | 58 glyphs x 24 rows, one byte a row, bit 7 leftmost     |
// | BackgroundPicture | planes 0, 1, 2 in a row, 480 rows x 80 bytes each       |
// | ChristmasOverlay  | 332 rows x 44 bytes, one bit a pixel                    |
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "assets/assets.h"
#include "formats/asset_set.h"

namespace glassmag::reader {
namespace reader_layout {

inline constexpr int kTextCount = 3;
inline constexpr int kGlyphCount = 58;
inline constexpr int kGlyphRows = 24;
inline constexpr int kFontBytes = kGlyphCount * kGlyphRows;  // 1,392

inline constexpr int kScreenRowBytes = 80;
inline constexpr int kScreenRows = 480;
inline constexpr int kPlaneBytes = kScreenRows * kScreenRowBytes;  // 38,400
inline constexpr int kBackgroundPlanes = 3;
inline constexpr int kBackgroundBytes = kBackgroundPlanes * kPlaneBytes;

// The seasonal rectangle: rows 0..331, bytes 36..79 (pixels 288..639).
inline constexpr int kChristmasRows = 332;
inline constexpr int kChristmasRowBytes = 44;
inline constexpr int kChristmasFirstByte = 36;
inline constexpr int kChristmasBytes = kChristmasRows * kChristmasRowBytes;  // 14,608

}  // namespace reader_layout

// ReaderCharset: glyph k of the font draws the byte at position k.
using ReaderCharset = std::array<std::uint8_t, reader_layout::kGlyphCount>;

// The glyph number of `byte`: its first position in `charset`, or nothing
// for a byte the font does not draw.
constexpr std::optional<int> GlyphNumber(const ReaderCharset& charset, std::uint8_t byte) {
  for (int n = 0; n < reader_layout::kGlyphCount; ++n) {
    if (charset[static_cast<std::size_t>(n)] == byte) return n;
  }
  return std::nullopt;
}

// TextTable: indexed by CurrentText (0, 1, 2).
using TextTable = std::array<std::span<const std::uint8_t>, reader_layout::kTextCount>;

struct ReaderContent {
  TextTable texts;
  std::span<const std::uint8_t> font;        // kFontBytes
  std::span<const std::uint8_t> background;  // kBackgroundBytes
  std::span<const std::uint8_t> christmas;   // kChristmasBytes
  ReaderCharset charset = assets::EmbeddedTables().charset;
};

// The assets linked into the program.
ReaderContent EmbeddedReaderContent();
// The reader's part of an asset set; the set must outlive the reader.
ReaderContent ReaderContentOf(const formats::AssetSet& set);

}  // namespace glassmag::reader
