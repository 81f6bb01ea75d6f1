// Checks of the raw blocks whose layout is fixed. Each names the file and
// the place of every fault in `report`.
#pragma once

#include <span>
#include <string>

#include "formats/finding.h"
#include "formats/text.h"

namespace glassmag::formats {

void CheckPictureRix(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckBackground(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckChristmas(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckFont(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckCharset(std::span<const std::uint8_t> data, const std::string& file, Report& report);
void CheckPalettes(std::span<const std::uint8_t> data, const std::string& file, Report& report);
// Size first; the structure through the S3M checker.
void CheckSong(std::span<const std::uint8_t> data, const std::string& file, Report& report);

// True when `data` is exactly `expected` bytes; otherwise an error.
bool SizeIs(std::span<const std::uint8_t> data, std::size_t expected, const std::string& file, const std::string& layout,
            Report& report);

}  // namespace glassmag::formats
