#include "lettering.h"

#include <cmath>
#include <map>

namespace glassmag::tools::pictures {
namespace {

constexpr int kArcStepsPerTurn = 64;

class GlyphBuilder {
 public:
  explicit GlyphBuilder(double width) { glyph_.width = width; }

  GlyphBuilder& line(std::initializer_list<Vec2> points) {
    const Vec2* prev = nullptr;
    for (const Vec2& p : points) {
      if (prev) glyph_.strokes.push_back({*prev, p});
      prev = &p;
    }
    return *this;
  }
  // Elliptical arc from angle a0 to a1 (degrees, counter-clockwise positive).
  GlyphBuilder& arc(Vec2 c, double rx, double ry, double a0, double a1) {
    int steps = std::max(2, static_cast<int>(std::ceil(std::abs(a1 - a0) / 360.0 * kArcStepsPerTurn)));
    Vec2 prev{};
    for (int i = 0; i <= steps; ++i) {
      double a = (a0 + (a1 - a0) * i / steps) * kPi / 180.0;
      Vec2 p{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
      if (i > 0) glyph_.strokes.push_back({prev, p});
      prev = p;
    }
    return *this;
  }
  GlyphBuilder& ring(Vec2 c, double r) { return arc(c, r, r, 0, 360); }
  GlyphBuilder& dot(Vec2 c) { return line({c, {c.x + 0.001, c.y}}); }
  LetterGlyph build() { return glyph_; }

 private:
  LetterGlyph glyph_;
};

std::map<char32_t, LetterGlyph> make_font() {
  std::map<char32_t, LetterGlyph> f;
  const double asc = 6.5, desc = -2.5;
  f[U'a'] = GlyphBuilder(4).ring({2, 2}, 2).line({{4, 4}, {4, 0}}).build();
  f[U'b'] = GlyphBuilder(4).ring({2, 2}, 2).line({{0, asc}, {0, 0}}).build();
  f[U'c'] = GlyphBuilder(3.8).arc({2, 2}, 2, 2, 40, 320).build();
  f[U'd'] = GlyphBuilder(4).ring({2, 2}, 2).line({{4, asc}, {4, 0}}).build();
  f[U'e'] = GlyphBuilder(4).line({{0, 2}, {4, 2}}).arc({2, 2}, 2, 2, 0, 320).build();
  f[U'f'] =
      GlyphBuilder(2.8).line({{1, 0}, {1, 5.1}}).arc({2.4, 5.1}, 1.4, 1.4, 180, 50).line({{0, 4}, {2.6, 4}}).build();
  f[U'g'] = GlyphBuilder(4).ring({2, 2}, 2).line({{4, 4}, {4, -0.5}}).arc({2, -0.5}, 2, 2, 0, -160).build();
  f[U'h'] = GlyphBuilder(4).line({{0, asc}, {0, 0}}).arc({2, 2}, 2, 2, 180, 0).line({{4, 2}, {4, 0}}).build();
  f[U'i'] = GlyphBuilder(0).line({{0, 4}, {0, 0}}).dot({0, 5.6}).build();
  f[U'j'] = GlyphBuilder(1.2).line({{1.2, 4}, {1.2, -1.3}}).arc({0, -1.3}, 1.2, 1.2, 0, -180).dot({1.2, 5.6}).build();
  f[U'k'] = GlyphBuilder(3.4).line({{0, asc}, {0, 0}}).line({{3.3, 4}, {0, 1.5}}).line({{1.2, 2.4}, {3.4, 0}}).build();
  f[U'l'] = GlyphBuilder(0).line({{0, asc}, {0, 0}}).build();
  f[U'm'] = GlyphBuilder(6)
                .line({{0, 4}, {0, 0}})
                .arc({1.5, 2.5}, 1.5, 1.5, 180, 0)
                .line({{3, 2.5}, {3, 0}})
                .arc({4.5, 2.5}, 1.5, 1.5, 180, 0)
                .line({{6, 2.5}, {6, 0}})
                .build();
  f[U'n'] = GlyphBuilder(4).line({{0, 4}, {0, 0}}).arc({2, 2}, 2, 2, 180, 0).line({{4, 2}, {4, 0}}).build();
  f[U'o'] = GlyphBuilder(4).ring({2, 2}, 2).build();
  f[U'p'] = GlyphBuilder(4).ring({2, 2}, 2).line({{0, 4}, {0, desc}}).build();
  f[U'q'] = GlyphBuilder(4).ring({2, 2}, 2).line({{4, 4}, {4, desc}}).build();
  f[U'r'] = GlyphBuilder(3).line({{0, 4}, {0, 0}}).arc({2, 2}, 2, 2, 180, 65).build();
  f[U's'] = GlyphBuilder(3.4).arc({1.7, 3}, 1.6, 1, 25, 270).arc({1.7, 1}, 1.7, 1, 90, -155).build();
  f[U't'] =
      GlyphBuilder(2.6).line({{1, 5.6}, {1, 0.8}}).arc({2, 0.8}, 1, 0.8, 180, 290).line({{0, 4}, {2.6, 4}}).build();
  f[U'u'] = GlyphBuilder(4).line({{0, 4}, {0, 2}}).arc({2, 2}, 2, 2, 180, 360).line({{4, 4}, {4, 0}}).build();
  f[U'v'] = GlyphBuilder(4).line({{0, 4}, {2, 0}, {4, 4}}).build();
  f[U'w'] = GlyphBuilder(6).line({{0, 4}, {1.5, 0}, {3, 3.2}, {4.5, 0}, {6, 4}}).build();
  f[U'x'] = GlyphBuilder(3.6).line({{0, 4}, {3.6, 0}}).line({{0, 0}, {3.6, 4}}).build();
  f[U'y'] = GlyphBuilder(4).line({{0, 4}, {2, 0}}).line({{4, 4}, {1, desc}}).build();
  f[U'z'] = GlyphBuilder(3.6).line({{0, 4}, {3.6, 4}, {0, 0}, {3.6, 0}}).build();
  f[U'0'] = GlyphBuilder(3.6).arc({1.8, 3}, 1.8, 3, 0, 360).build();
  f[U'1'] = GlyphBuilder(2).line({{0, 4.6}, {1.6, 6}, {1.6, 0}}).build();
  f[U'2'] = GlyphBuilder(3.6).arc({1.8, 4.2}, 1.8, 1.8, 150, -30).line({{3.36, 3.3}, {0, 0}, {3.6, 0}}).build();
  f[U'3'] = GlyphBuilder(3.6).arc({1.8, 4.5}, 1.6, 1.5, 150, -90).arc({1.8, 1.6}, 1.8, 1.6, 90, -150).build();
  f[U'.'] = GlyphBuilder(0).dot({0, 0}).build();
  f[U','] = GlyphBuilder(0.6).line({{0.6, 0.4}, {0, -1.4}}).build();
  f[U':'] = GlyphBuilder(0).dot({0, 0}).dot({0, 3.4}).build();
  f[U'-'] = GlyphBuilder(2.4).line({{0, 2}, {2.4, 2}}).build();
  f[U'\''] = GlyphBuilder(0).line({{0, 6.5}, {0, 5}}).build();
  f[U'!'] = GlyphBuilder(0).line({{0, 6.5}, {0, 2}}).dot({0, 0}).build();
  f[U'·'] = GlyphBuilder(0).dot({0, 2}).build();
  f[U' '] = GlyphBuilder(1.5).build();
  LetterGlyph a_dots = f[U'a'];
  GlyphBuilder umlaut(0);
  umlaut.dot({1.1, 5.4}).dot({2.9, 5.4});
  for (const Segment& s : umlaut.build().strokes) a_dots.strokes.push_back(s);
  f[U'ä'] = a_dots;
  LetterGlyph o_dots = f[U'o'];
  for (const Segment& s : umlaut.build().strokes) o_dots.strokes.push_back(s);
  f[U'ö'] = o_dots;
  return f;
}

}  // namespace

const LetterGlyph& glyph_for(char32_t c) {
  static const std::map<char32_t, LetterGlyph> font = make_font();
  static const LetterGlyph unknown = GlyphBuilder(2).build();
  auto it = font.find(c);
  return it == font.end() ? unknown : it->second;
}

double text_width(std::u32string_view text, double scale, double spacing) {
  double w = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    w += glyph_for(text[i]).width;
    if (i + 1 < text.size()) w += spacing;
  }
  return w * scale;
}

TextLayout layout_text(std::u32string_view text, Vec2 origin, double scale, double spacing) {
  TextLayout out;
  out.left = out.top = 1e9;
  out.right = out.bottom = -1e9;
  double pen = 0;
  for (char32_t c : text) {
    const LetterGlyph& g = glyph_for(c);
    for (const Segment& s : g.strokes) {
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
    pen += g.width + spacing;
  }
  return out;
}

StrokeField::StrokeField(const std::vector<Segment>& strokes, double reach)
    : strokes_(strokes), reach_(reach), cell_(std::max(4.0, reach)) {
  if (strokes_.empty()) return;
  double x1 = -1e9, y1 = -1e9;
  x0_ = y0_ = 1e9;
  for (const Segment& s : strokes_) {
    x0_ = std::min({x0_, s.a.x, s.b.x});
    y0_ = std::min({y0_, s.a.y, s.b.y});
    x1 = std::max({x1, s.a.x, s.b.x});
    y1 = std::max({y1, s.a.y, s.b.y});
  }
  x0_ -= reach_;
  y0_ -= reach_;
  cols_ = static_cast<int>((x1 + reach_ - x0_) / cell_) + 1;
  rows_ = static_cast<int>((y1 + reach_ - y0_) / cell_) + 1;
  grid_.resize(static_cast<std::size_t>(cols_) * rows_);
  for (std::size_t i = 0; i < strokes_.size(); ++i) {
    const Segment& s = strokes_[i];
    int cx0 = static_cast<int>((std::min(s.a.x, s.b.x) - reach_ - x0_) / cell_);
    int cx1 = static_cast<int>((std::max(s.a.x, s.b.x) + reach_ - x0_) / cell_);
    int cy0 = static_cast<int>((std::min(s.a.y, s.b.y) - reach_ - y0_) / cell_);
    int cy1 = static_cast<int>((std::max(s.a.y, s.b.y) + reach_ - y0_) / cell_);
    for (int cy = std::max(0, cy0); cy <= std::min(rows_ - 1, cy1); ++cy)
      for (int cx = std::max(0, cx0); cx <= std::min(cols_ - 1, cx1); ++cx)
        grid_[static_cast<std::size_t>(cy) * cols_ + cx].push_back(static_cast<int>(i));
  }
}

double StrokeField::distance(Vec2 p, Vec2* nearest) const {
  double best = reach_;
  if (nearest) *nearest = p;
  int cx = static_cast<int>(std::floor((p.x - x0_) / cell_));
  int cy = static_cast<int>(std::floor((p.y - y0_) / cell_));
  if (cx < 0 || cy < 0 || cx >= cols_ || cy >= rows_) return best;
  for (int i : grid_[static_cast<std::size_t>(cy) * cols_ + cx]) {
    Vec2 q = closest_on_segment(strokes_[i], p);
    double d = length(p - q);
    if (d < best) {
      best = d;
      if (nearest) *nearest = q;
    }
  }
  return best;
}

}  // namespace glassmag::tools::pictures
