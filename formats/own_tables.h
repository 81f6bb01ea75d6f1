// The magazine's own tables: the font's characters, the text palettes and
// tints, and where the music goes on for each text and the picture screen.
// The embedded set carries them; the tools draw and check our own assets
// with them.
#pragma once

#include "formats/asset_set.h"

namespace glassmag::formats {

MagazineTables OwnMagazineTables();

}  // namespace glassmag::formats
