// The pictures and the font as PNG files a person edits, and back into the
// blocks the magazine reads.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "formats/finding.h"
#include "formats/image.h"
#include "formats/settings.h"

namespace glassmag::formats {

// Font sheet: 16 glyphs to a row, 8 x 24 each, 128 x 96 pixels.
inline constexpr int kSheetColumns = 16;
inline constexpr int kSheetRows = 4;
inline constexpr int kSheetWidth = kSheetColumns * 8;
inline constexpr int kSheetHeight = kSheetRows * 24;

Bytes TitleToPng(std::span<const std::uint8_t> pcx);  // empty when the PCX does not decode
Bytes PictureToPng(std::span<const std::uint8_t> rix);
Bytes BackgroundToPng(std::span<const std::uint8_t> planes, const MagazineTables& tables);
Bytes ChristmasToPng(std::span<const std::uint8_t> bits, const MagazineTables& tables);
Bytes FontToPng(std::span<const std::uint8_t> font);

// PNG to block; errors in `report`, nothing on an error. `fallback_picture`
// gives the picture screen's colours 8..15 when the PNG has no palette.
std::optional<Bytes> TitleFromPng(std::span<const std::uint8_t> png, const std::string& file, Report& report);
std::optional<Bytes> PictureFromPng(std::span<const std::uint8_t> png, std::span<const std::uint8_t> fallback_picture,
                                    const std::string& file, Report& report);
std::optional<Bytes> BackgroundFromPng(std::span<const std::uint8_t> png, const MagazineTables& tables,
                                       const std::string& file, Report& report);
std::optional<Bytes> ChristmasFromPng(std::span<const std::uint8_t> png, const MagazineTables& tables,
                                      const std::string& file, Report& report);
std::optional<Bytes> FontFromPng(std::span<const std::uint8_t> png, const std::string& file, Report& report);

}  // namespace glassmag::formats
