// The magazine's embedded assets, linked into the executable. Each is reached
// through its own start; the program copies the ones it changes.
#pragma once

#include <cstdint>
#include <span>

#include "formats/asset_set.h"

namespace glassmag::assets {

std::span<const std::uint8_t> TitlePicture();        // PCX, 320 x 240 x 8
std::span<const std::uint8_t> BackgroundPicture();   // 3 planes x 38,400
std::span<const std::uint8_t> ChristmasOverlay();    // 352 x 332 x 1
std::span<const std::uint8_t> PictureScreenImage();  // RIX3, 320 x 200 x 4
std::span<const std::uint8_t> Text(int index);       // 0..2, NUL-terminated 64-byte lines
std::span<const std::uint8_t> ReaderFont();          // 58 glyphs x 24 bytes
std::span<const std::uint8_t> ModuleImage();         // S3M

// The tables a set may change, as the magazine has them: the font's
// characters, the three text palettes with their tints, the music positions.
formats::MagazineTables EmbeddedTables();

// All of the above as one set: what the magazine shows when no set is given.
// Built once, never changed.
const formats::AssetSet& EmbeddedSet();

}  // namespace glassmag::assets
