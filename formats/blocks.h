// Checks of the raw blocks whose layout is fixed. Each names the file and
// the place of every fault in `report`.
#pragma once

#include <span>
#include <string>

#include "formats/finding.h"
#include "formats/text.h"

namespace glassmag::formats {

// Our own picture screen also has the storage bytes ABh 04h, entry 8 of its
// palette stored as entry 0, and its last seven rows blank.
void CheckPictureRix(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                     Strictness strictness = Strictness::kUserSet);
// Our own background must leave the seasonal rectangle plain colour 3 (an
// error for it, a warning for a user's).
void CheckBackground(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                     Strictness strictness = Strictness::kUserSet);
// The checks of what a picture shows, which its PNG form gets too (at the
// same rows and pixels): content in the picture screen's hidden bottom
// rows, a seasonal rectangle that is not plain colour 3.
void CheckPictureHiddenRows(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckSeasonalRectangle(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                            Strictness strictness = Strictness::kUserSet);
void CheckChristmas(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckFont(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckCharset(std::span<const std::uint8_t> data, const std::string& file, Report& report);
// Warnings for glyphs that still play but draw the wrong thing: a space
// that leaves ink, a character the texts can reach whose glyph is empty.
// Only glyphs the reader's forward search reaches are looked at.
void CheckFontGlyphs(std::span<const std::uint8_t> font, std::span<const std::uint8_t> charset, CodePage page,
                     const std::string& file, Report& report);
void CheckPalettes(std::span<const std::uint8_t> data, const std::string& file, Report& report);
// Size first; the structure through the S3M checker.
void CheckSong(std::span<const std::uint8_t> data, const std::string& file, Report& report);

// True when `data` is exactly `expected` bytes; otherwise an error.
bool SizeIs(std::span<const std::uint8_t> data, std::size_t expected, const std::string& file,
            const std::string& layout, Report& report);

}  // namespace glassmag::formats
