// Reads a glyph sheet: the editable text form of a bitmap font.
//
//   ; comment                 (whole line; blank lines are ignored too)
//   font rom                  (first statement: `reader`, `rom` or `letters`)
//   glyph 0x41 'A'            (code in decimal, 0x hex or U+ hex, then any label)
//   ..####..                  (exactly 8 of '#' set / '.' clear, one line per pixel row)
#pragma once

#include "font_format.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace glassmag::tools::fonts {

// A fault in a sheet, already formatted as "file:line: what is wrong".
class SheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Sheet {
  const FontFormat* format = nullptr;
  std::vector<GlyphRows> glyphs;  // glyph_count entries; undrawn glyphs stay blank
  std::vector<bool> defined;      // which codes the sheet draws
};

// Parses and validates `text`; `file_name` is used only in messages.
Sheet ParseSheet(const std::string& text, const std::string& file_name);

// Reads a sheet from disk; throws SheetError when it cannot be read or is invalid.
Sheet LoadSheet(const std::string& path);

}  // namespace glassmag::tools::fonts
