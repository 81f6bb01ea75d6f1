// Any bytes as a maker's glyph sheet and character list for make_font
// --compose: every fault is a SheetError naming its file and line, never a
// crash or another exception; a font that comes out has 58 glyphs.
//
// The input's first byte picks the code page, the rest up to the first
// newline is the character list, and what follows is the sheet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fonts/compose.h"
#include "tools/fonts/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fonts = glassmag::tools::fonts;
  namespace formats = glassmag::formats;
  if (size == 0) return 0;
  constexpr formats::CodePage kPages[] = {formats::CodePage::k437, formats::CodePage::k737, formats::CodePage::k850,
                                          formats::CodePage::k852, formats::CodePage::k866};
  const formats::CodePage page = kPages[data[0] % std::size(kPages)];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t newline = rest.find('\n');
  const std::string characters = rest.substr(0, newline);
  const std::string sheet_text = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
  try {
    const std::vector<fonts::Sheet> sheets = {fonts::ParseSheet(sheet_text, "fuzz.sheet")};
    const fonts::ComposedFont font = fonts::ComposeFont(characters, page, sheets);
    constexpr std::size_t kFontBytes = 58 * 24;
    if (font.font.size() != kFontBytes) __builtin_trap();
  } catch (const fonts::SheetError& error) {
    if (std::string(error.what()).empty()) __builtin_trap();
  }
  return 0;
}
