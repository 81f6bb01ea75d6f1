#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"

namespace glassmag::tools::pictures {

// Our own monoline lettering. Glyph strokes are centre lines drawn on a grid
// where the x-height is 4 units, ascenders reach 6.5 and descenders -2.5; the
// stroke thickness is chosen by whoever renders the lines.
struct LetterGlyph {
  std::vector<Segment> strokes;  // font units, y up, baseline at 0
  double width = 0;              // ink width, without the spacing
};

// Glyph for a lower-case letter, the digits 0..3 or one of " .,:-·'!"; unknown characters
// give an empty glyph of width 2.  Accepts UTF-8 'ä' and 'ö' as one character.
const LetterGlyph& GlyphFor(char32_t c);

// Text laid out in pixel space: y grows downwards, `origin` is the left end
// of the baseline, `scale` pixels per font unit, `spacing` extra font units
// between glyphs.
struct TextLayout {
  std::vector<Segment> strokes;
  double left = 0, right = 0, top = 0, bottom = 0;  // bounding box of the centre lines
};

TextLayout LayoutText(std::u32string_view text, Vec2 origin, double scale, double spacing = 1.7);
double TextWidth(std::u32string_view text, double scale, double spacing = 1.7);

// Distance queries over many strokes, culled with a coarse grid so that a whole
// picture can be shaded from the distance field.
class StrokeField {
 public:
  StrokeField(const std::vector<Segment>& strokes, double reach);
  // Distance to the nearest centre line (or `reach` if none is closer), and
  // the nearest point on it.
  double Distance(Vec2 p, Vec2* nearest = nullptr) const;

 private:
  std::vector<Segment> strokes_;
  double reach_;
  double cell_;
  int cols_ = 0, rows_ = 0;
  double x0_ = 0, y0_ = 0;
  std::vector<std::vector<int>> grid_;
};

}  // namespace glassmag::tools::pictures
