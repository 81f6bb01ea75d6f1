// A reader font for any code page: the 58 characters a maker lists, each
// drawn by the first sheet that has it, in the order the list gives.
#pragma once

#include <string>
#include <vector>

#include "formats/asset_set.h"
#include "sheet.h"

namespace glassmag::tools::fonts {

struct ComposedFont {
  formats::Bytes font;         // 58 glyphs of 24 rows, as font.bin holds them
  formats::Charset charset{};  // the list's bytes in the page
};

// `characters` (UTF-8) must be exactly 58 characters of `page`. A letters
// sheet gives the glyph of its character or of that character's lower
// case; the reader sheet gives those of the magazine's own font characters.
// Throws SheetError naming each character no sheet draws, or what is wrong
// with the list.
ComposedFont ComposeFont(const std::string& characters, formats::CodePage page, const std::vector<Sheet>& sheets);

}  // namespace glassmag::tools::fonts
