/*
 * Builds a small stroke font out of lines and arcs, lays text out as pixel-space segments and
 * answers nearest-stroke distance queries through a grid. GlyphBuilder collects segments into one
 * glyph. MakeFont runs once, on the first GlyphFor call, filling a static map that TextWidth and
 * LayoutText read. StrokeField copies the laid-out strokes and files each one under every grid
 * cell that its reach-expanded bounding box covers, so Distance scans just one cell.
 */
#include "lettering.h"

#include <cmath>
#include <map>

namespace glassmag::tools::pictures {
namespace {

// Segments per full turn: a 90-degree arc gets ceil(0.25*64)=16 segments.
constexpr int kArcStepsPerTurn = 64;

class GlyphBuilder {
 public:
  explicit GlyphBuilder(double width) { glyph_.width = width; }

  GlyphBuilder& Line(std::initializer_list<Vec2> points) {
    // Points into the initializer_list, which lives for the whole call; each consecutive pair
    // becomes one segment, so a single point adds nothing.
    const Vec2* prev = nullptr;
    for (const Vec2& p : points) {
      if (prev) glyph_.strokes.push_back({*prev, p});
      prev = &p;
    }
    return *this;
  }
  // Elliptical arc from angle a0 to a1 (degrees, counter-clockwise positive).
  GlyphBuilder& Arc(Vec2 c, double rx, double ry, double a0, double a1) {
    // At least 2 segments even for tiny sweeps, and the sweep may be negative to run clockwise;
    // e.g. 40 to 320 degrees gives ceil(280/360*64)=50.
    int steps = std::max(2, static_cast<int>(std::ceil(std::abs(a1 - a0) / 360.0 * kArcStepsPerTurn)));
    Vec2 prev{};
    for (int i = 0; i <= steps; ++i) {
      // Degrees are interpolated linearly and then turned into radians; i=steps lands exactly on
      // a1.
      double a = (a0 + (a1 - a0) * i / steps) * kPi / 180.0;
      Vec2 p{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
      if (i > 0) glyph_.strokes.push_back({prev, p});
      prev = p;
    }
    return *this;
  }
  GlyphBuilder& Ring(Vec2 c, double r) { return Arc(c, r, r, 0, 360); }
  // A dot is a segment 0.001 units long, so the distance from it is almost a circle.
  GlyphBuilder& Dot(Vec2 c) { return Line({c, {c.x + 0.001, c.y}}); }
  LetterGlyph Build() { return glyph_; }

 private:
  LetterGlyph glyph_;
};

std::map<char32_t, LetterGlyph> MakeFont() {
  std::map<char32_t, LetterGlyph> f;
  // Ascender and descender heights in font units, against an x-height of 4.
  const double asc = 6.5, desc = -2.5;
  f[U'a'] = GlyphBuilder(4).Ring({2, 2}, 2).Line({{4, 4}, {4, 0}}).Build();
  f[U'b'] = GlyphBuilder(4).Ring({2, 2}, 2).Line({{0, asc}, {0, 0}}).Build();
  f[U'c'] = GlyphBuilder(3.8).Arc({2, 2}, 2, 2, 40, 320).Build();
  f[U'd'] = GlyphBuilder(4).Ring({2, 2}, 2).Line({{4, asc}, {4, 0}}).Build();
  f[U'e'] = GlyphBuilder(4).Line({{0, 2}, {4, 2}}).Arc({2, 2}, 2, 2, 0, 320).Build();
  f[U'f'] =
      GlyphBuilder(2.8).Line({{1, 0}, {1, 5.1}}).Arc({2.4, 5.1}, 1.4, 1.4, 180, 50).Line({{0, 4}, {2.6, 4}}).Build();
  f[U'g'] = GlyphBuilder(4).Ring({2, 2}, 2).Line({{4, 4}, {4, -0.5}}).Arc({2, -0.5}, 2, 2, 0, -160).Build();
  f[U'h'] = GlyphBuilder(4).Line({{0, asc}, {0, 0}}).Arc({2, 2}, 2, 2, 180, 0).Line({{4, 2}, {4, 0}}).Build();
  // Single-stroke glyphs have width 0, so the pen moves on by the spacing alone.
  f[U'i'] = GlyphBuilder(0).Line({{0, 4}, {0, 0}}).Dot({0, 5.6}).Build();
  f[U'j'] = GlyphBuilder(1.2).Line({{1.2, 4}, {1.2, -1.3}}).Arc({0, -1.3}, 1.2, 1.2, 0, -180).Dot({1.2, 5.6}).Build();
  f[U'k'] = GlyphBuilder(3.4).Line({{0, asc}, {0, 0}}).Line({{3.3, 4}, {0, 1.5}}).Line({{1.2, 2.4}, {3.4, 0}}).Build();
  f[U'l'] = GlyphBuilder(0).Line({{0, asc}, {0, 0}}).Build();
  f[U'm'] = GlyphBuilder(6)
                .Line({{0, 4}, {0, 0}})
                .Arc({1.5, 2.5}, 1.5, 1.5, 180, 0)
                .Line({{3, 2.5}, {3, 0}})
                .Arc({4.5, 2.5}, 1.5, 1.5, 180, 0)
                .Line({{6, 2.5}, {6, 0}})
                .Build();
  f[U'n'] = GlyphBuilder(4).Line({{0, 4}, {0, 0}}).Arc({2, 2}, 2, 2, 180, 0).Line({{4, 2}, {4, 0}}).Build();
  f[U'o'] = GlyphBuilder(4).Ring({2, 2}, 2).Build();
  f[U'p'] = GlyphBuilder(4).Ring({2, 2}, 2).Line({{0, 4}, {0, desc}}).Build();
  f[U'q'] = GlyphBuilder(4).Ring({2, 2}, 2).Line({{4, 4}, {4, desc}}).Build();
  f[U'r'] = GlyphBuilder(3).Line({{0, 4}, {0, 0}}).Arc({2, 2}, 2, 2, 180, 65).Build();
  f[U's'] = GlyphBuilder(3.4).Arc({1.7, 3}, 1.6, 1, 25, 270).Arc({1.7, 1}, 1.7, 1, 90, -155).Build();
  f[U't'] =
      GlyphBuilder(2.6).Line({{1, 5.6}, {1, 0.8}}).Arc({2, 0.8}, 1, 0.8, 180, 290).Line({{0, 4}, {2.6, 4}}).Build();
  f[U'u'] = GlyphBuilder(4).Line({{0, 4}, {0, 2}}).Arc({2, 2}, 2, 2, 180, 360).Line({{4, 4}, {4, 0}}).Build();
  f[U'v'] = GlyphBuilder(4).Line({{0, 4}, {2, 0}, {4, 4}}).Build();
  f[U'w'] = GlyphBuilder(6).Line({{0, 4}, {1.5, 0}, {3, 3.2}, {4.5, 0}, {6, 4}}).Build();
  f[U'x'] = GlyphBuilder(3.6).Line({{0, 4}, {3.6, 0}}).Line({{0, 0}, {3.6, 4}}).Build();
  f[U'y'] = GlyphBuilder(4).Line({{0, 4}, {2, 0}}).Line({{4, 4}, {1, desc}}).Build();
  f[U'z'] = GlyphBuilder(3.6).Line({{0, 4}, {3.6, 4}, {0, 0}, {3.6, 0}}).Build();
  f[U'0'] = GlyphBuilder(3.6).Arc({1.8, 3}, 1.8, 3, 0, 360).Build();
  f[U'1'] = GlyphBuilder(2).Line({{0, 4.6}, {1.6, 6}, {1.6, 0}}).Build();
  f[U'2'] = GlyphBuilder(3.6).Arc({1.8, 4.2}, 1.8, 1.8, 150, -30).Line({{3.36, 3.3}, {0, 0}, {3.6, 0}}).Build();
  f[U'3'] = GlyphBuilder(3.6).Arc({1.8, 4.5}, 1.6, 1.5, 150, -90).Arc({1.8, 1.6}, 1.8, 1.6, 90, -150).Build();
  f[U'.'] = GlyphBuilder(0).Dot({0, 0}).Build();
  f[U','] = GlyphBuilder(0.6).Line({{0.6, 0.4}, {0, -1.4}}).Build();
  f[U':'] = GlyphBuilder(0).Dot({0, 0}).Dot({0, 3.4}).Build();
  f[U'-'] = GlyphBuilder(2.4).Line({{0, 2}, {2.4, 2}}).Build();
  f[U'\''] = GlyphBuilder(0).Line({{0, 6.5}, {0, 5}}).Build();
  f[U'!'] = GlyphBuilder(0).Line({{0, 6.5}, {0, 2}}).Dot({0, 0}).Build();
  f[U'·'] = GlyphBuilder(0).Dot({0, 2}).Build();
  f[U' '] = GlyphBuilder(1.5).Build();
  LetterGlyph a_dots = f[U'a'];
  // The two dots are shared by 'ä' and 'ö' and appended to copies, so 'a' and 'o' themselves stay
  // unchanged.
  GlyphBuilder umlaut(0);
  umlaut.Dot({1.1, 5.4}).Dot({2.9, 5.4});
  for (const Segment& s : umlaut.Build().strokes) a_dots.strokes.push_back(s);
  f[U'ä'] = a_dots;
  LetterGlyph o_dots = f[U'o'];
  for (const Segment& s : umlaut.Build().strokes) o_dots.strokes.push_back(s);
  f[U'ö'] = o_dots;
  return f;
}

}  // namespace

const LetterGlyph& GlyphFor(char32_t c) {
  // Function-local statics are built once (thread-safely since C++11); unknown characters get an
  // empty glyph 2 units wide.
  static const std::map<char32_t, LetterGlyph> font = MakeFont();
  static const LetterGlyph unknown = GlyphBuilder(2).Build();
  auto it = font.find(c);
  return it == font.end() ? unknown : it->second;
}

// Adds glyph widths plus spacing between each pair (not after the last), then scales; e.g. "io" at
// scale 2 gives (0 + 1.7 + 4) * 2 = 11.4.
double TextWidth(std::u32string_view text, double scale, double spacing) {
  double w = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    w += GlyphFor(text[i]).width;
    if (i + 1 < text.size()) w += spacing;
  }
  return w * scale;
}

TextLayout LayoutText(std::u32string_view text, Vec2 origin, double scale, double spacing) {
  TextLayout out;
  // The box starts inverted so the first point sets it; text with no strokes, such as only spaces,
  // leaves left at 1e9 and right at -1e9.
  out.left = out.top = 1e9;
  out.right = out.bottom = -1e9;
  double pen = 0;
  for (char32_t c : text) {
    const LetterGlyph& g = GlyphFor(c);
    for (const Segment& s : g.strokes) {
      // Font y points up and pixel y points down, so y is negated about the baseline origin.
      Segment p{{origin.x + (pen + s.a.x) * scale, origin.y - s.a.y * scale},
                {origin.x + (pen + s.b.x) * scale, origin.y - s.b.y * scale}};
      out.strokes.push_back(p);
      for (Vec2 v : {p.a, p.b}) {
        out.left = std::min(out.left, v.x);
        out.right = std::max(out.right, v.x);
        out.top = std::min(out.top, v.y);
        out.bottom = std::max(out.bottom, v.y);
      }
    }
    // The pen advances after every glyph, the last included, unlike TextWidth; the box covers ink
    // only.
    pen += g.width + spacing;
  }
  return out;
}

StrokeField::StrokeField(const std::vector<Segment>& strokes, double reach)
    : strokes_(strokes), reach_(reach), cell_(std::max(4.0, reach)) {
  // With no strokes cols_ and rows_ stay 0, so Distance returns reach for every point.
  if (strokes_.empty()) return;
  double x1 = -1e9, y1 = -1e9;
  x0_ = y0_ = 1e9;
  for (const Segment& s : strokes_) {
    x0_ = std::min({x0_, s.a.x, s.b.x});
    y0_ = std::min({y0_, s.a.y, s.b.y});
    x1 = std::max({x1, s.a.x, s.b.x});
    y1 = std::max({y1, s.a.y, s.b.y});
  }
  // The origin moves out by reach, so points within reach of the outermost strokes still fall in a
  // cell.
  x0_ -= reach_;
  y0_ -= reach_;
  // The +1 keeps the far edge inside the grid; e.g. x from 0 to 10 with reach 4 and cell 4 gives
  // (10+4-(-4))/4=4.5, truncated to 4, plus 1 makes 5 columns.
  cols_ = static_cast<int>((x1 + reach_ - x0_) / cell_) + 1;
  rows_ = static_cast<int>((y1 + reach_ - y0_) / cell_) + 1;
  grid_.resize(static_cast<std::size_t>(cols_) * rows_);
  for (std::size_t i = 0; i < strokes_.size(); ++i) {
    const Segment& s = strokes_[i];
    // Each stroke goes into every cell that its bounding box, grown by reach, touches, so the one
    // cell holding a query point lists every stroke within reach of it.
    int cx0 = static_cast<int>((std::min(s.a.x, s.b.x) - reach_ - x0_) / cell_);
    int cx1 = static_cast<int>((std::max(s.a.x, s.b.x) + reach_ - x0_) / cell_);
    int cy0 = static_cast<int>((std::min(s.a.y, s.b.y) - reach_ - y0_) / cell_);
    int cy1 = static_cast<int>((std::max(s.a.y, s.b.y) + reach_ - y0_) / cell_);
    for (int cy = std::max(0, cy0); cy <= std::min(rows_ - 1, cy1); ++cy)
      for (int cx = std::max(0, cx0); cx <= std::min(cols_ - 1, cx1); ++cx)
        grid_[static_cast<std::size_t>(cy) * cols_ + cx].push_back(static_cast<int>(i));
  }
}

double StrokeField::Distance(Vec2 p, Vec2* nearest) const {
  // Starting at reach means strokes farther than reach are never reported; nearest stays p when
  // none is closer.
  double best = reach_;
  if (nearest) *nearest = p;
  // floor rather than truncation, so points left of or above the origin get negative cells and are
  // rejected.
  int cx = static_cast<int>(std::floor((p.x - x0_) / cell_));
  int cy = static_cast<int>(std::floor((p.y - y0_) / cell_));
  if (cx < 0 || cy < 0 || cx >= cols_ || cy >= rows_) return best;
  for (int i : grid_[static_cast<std::size_t>(cy) * cols_ + cx]) {
    Vec2 q = ClosestOnSegment(strokes_[i], p);
    double d = Length(p - q);
    if (d < best) {
      best = d;
      if (nearest) *nearest = q;
    }
  }
  return best;
}

}  // namespace glassmag::tools::pictures
