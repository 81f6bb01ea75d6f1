// magazine.ini: what a maker may change beyond the pictures, texts, font and
// song — the font's characters, the three text palettes with their tints and
// the song positions where each text's music starts.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "formats/asset_set.h"
#include "formats/finding.h"
#include "formats/image.h"
#include "formats/text.h"

namespace glassmag::formats {

// What one magazine.ini gives; a field it leaves out is empty.
struct Settings {
  std::optional<CodePage> code_page;
  std::optional<Charset> charset;
  std::array<std::optional<std::array<Dac6, kStoredColours>>, kTextCount> colours;
  std::array<std::optional<Dac6>, kTextCount> tints;
  std::array<std::optional<std::uint8_t>, kTextCount> music_start_orders;
  std::optional<std::uint8_t> picture_order;
  std::array<std::optional<std::string>, kTextCount> languages;
  std::optional<std::string> picture_description;
};

inline constexpr std::size_t kDescriptionMaxBytes = 1'000;

inline constexpr std::size_t kSettingsMaxBytes = 65'536;

Settings ParseSettings(std::span<const std::uint8_t> ini, const std::string& file, Report& report);
// Whether the font's characters can stand between the double quotes of
// [font] characters and be read back as they are: not with a NUL (no text
// file holds one) nor with a ; after a space (it would start a comment).
bool CharsetFitsSettings(const Charset& charset);

// The whole file, commented so that it explains itself. Without
// `with_blocks` it leaves out what charset.bin and palettes.bin hold (the
// raw form's companion); the characters are left out too where they do not
// fit (CharsetFitsSettings), for charset.bin to hold them.
std::string WriteSettings(const MagazineTables& tables, bool with_blocks = true);

}  // namespace glassmag::formats
