// The two bitmap font layouts glassmag ships and the drawing rules each must obey.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glassmag::tools::fonts {

constexpr int kGlyphWidthPx = 8;

// One glyph: one byte per pixel row, bit 7 is the leftmost pixel.
using GlyphRows = std::vector<unsigned char>;

// Letters: glyphs in the reader's shape, each for one Unicode character (its
// code), from which a font for any code page is put together.
enum class FontKind { Reader, Rom, Letters };

struct FontFormat {
  FontKind kind;
  std::string_view name;  // as written after `font` in a sheet
  int glyph_count;
  int rows_per_glyph;
};

// Looks a format up by its sheet name; nullptr when unknown.
const FontFormat* FindFormat(std::string_view name);

// A glyph that breaks a drawing rule: what is wrong, phrased for the sheet author.
struct RuleViolation {
  int row;  // pixel row at fault, or -1 when the glyph as a whole is wrong
  std::string message;
};

// Checks one drawn glyph against the rules of its font.
std::optional<RuleViolation> CheckGlyph(const FontFormat& format, int code, const GlyphRows& rows);

// Glyphs the font cannot do without (the whole reader set; printable ASCII in
// the ROM; none of the letters).
bool GlyphRequired(const FontFormat& format, int code);

}  // namespace glassmag::tools::fonts
