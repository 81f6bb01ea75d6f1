// A reader font for any code page: the 58 characters a maker lists, each
// drawn by the first sheet that has it, in the order the list gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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
// A glyph left blank is no glyph (only a space is drawn blank): the next
// sheet is asked. Throws SheetError naming each character no sheet draws,
// or what is wrong with the list.
ComposedFont ComposeFont(const std::string& characters, formats::CodePage page, const std::vector<Sheet>& sheets);

// A --page argument: the whole of it a number, one of the code pages the
// magazine knows; nothing otherwise.
std::optional<formats::CodePage> PageArgument(std::string_view text);

// The [font] lines of magazine.ini for `font`, once the magazine's own
// reader has read them back as the same page and characters. Throws
// SheetError saying why they would not read back.
std::string FontSettingsLines(const ComposedFont& font, formats::CodePage page);

}  // namespace glassmag::tools::fonts
