// Reader background: a quiet page in colour 3 with a dark margin of glass
// beads (one beside each text line) and, below the text, a masthead over a
// night landscape of crystal peaks.
#include <array>
#include <cmath>

#include "formats.h"
#include "geometry.h"
#include "lettering.h"
#include "pictures.h"
#include "random.h"

namespace glassmag::tools::pictures {
namespace {

// Colours 1,2,4,5,6,7 run dark to light under every text palette; colour 3
// is the page colour and sits out of that order in the first palette.
constexpr std::array<std::uint8_t, 6> kRamp{1, 2, 4, 5, 6, 7};
constexpr std::uint8_t kPage = 3;
constexpr std::uint8_t kSheen = 4;  // close to the page colour in every palette

constexpr int kMarginRight = 40;  // dark margin strip, pixels 0..39
constexpr int kTextTop = 14;      // first scan line of typed text
constexpr int kLinePitch = 28;    // scan lines per text line
constexpr int kTextLines = 11;
constexpr int kGlyphHeight = 24;
constexpr int kFooterTop = 332;  // first row below the seasonal rectangle
constexpr int kHorizonY = 452;   // where the night sky meets the hills

// Ordered-dithered pick from the dark-to-light ramp, level 0..1.
std::uint8_t Ramp(double level, int x, int y) {
  double v = std::clamp(level, 0.0, 1.0) * (kRamp.size() - 1);
  // floor(v + t), t the dither threshold, picks the upper level with probability frac(v).
  int i = std::clamp(static_cast<int>(std::floor(v + Bayer4(x, y))), 0, static_cast<int>(kRamp.size()) - 1);
  return kRamp[static_cast<std::size_t>(i)];
}

// Diamond bead: four facets lit from the upper left.
bool Bead(Vec2 p, Vec2 c, double r, int x, int y, std::uint8_t& out) {
  double dx = p.x - c.x, dy = p.y - c.y;
  double m = std::abs(dx) + std::abs(dy);
  if (m > r + 1.2) return false;
  if (m > r) {
    out = 1;
    return true;
  }
  double level = dx < 0 ? (dy < 0 ? 0.95 : 0.55) : (dy < 0 ? 0.7 : 0.25);
  if (m < r * 0.3) level = 1.0;
  out = Ramp(level, x, y);
  return true;
}

void DrawMargin(IndexedImage& page) {
  for (int y = 0; y < kFooterTop; ++y) {
    for (int x = 0; x < kMarginRight; ++x) {
      double level = 0.06 + 0.12 * (x / double(kMarginRight)) + 0.08 * std::sin(y / 331.0 * kPi);
      page.at(x, y) = Ramp(level, x, y);
    }
    page.at(kMarginRight, y) = 2;
    page.at(kMarginRight + 1, y) = 7;
    page.at(kMarginRight + 2, y) = 5;
  }
  // A thin glass rod down the margin joins the beads.
  for (int y = 0; y < kFooterTop; ++y)
    for (int x = 18; x <= 21; ++x) page.at(x, y) = Ramp(x == 19 ? 0.55 : 0.3, x, y);
  for (int line = 0; line < kTextLines; ++line) {
    Vec2 c{20, kTextTop + line * kLinePitch + kGlyphHeight / 2.0};
    for (int y = static_cast<int>(c.y) - 12; y <= static_cast<int>(c.y) + 12; ++y)
      for (int x = 4; x < 36; ++x) {
        std::uint8_t out;
        if (Bead({x + 0.5, y + 0.5}, c, line % 2 ? 6.5 : 9.5, x, y, out)) page.at(x, y) = out;
      }
  }
}

// Two faint diagonal streaks of sheen across the left of the page, fading out
// before the plain rectangle so that no edge shows where it begins.
void DrawSheen(IndexedImage& page) {
  for (int y = 0; y < kFooterTop; ++y)
    for (int x = kMarginRight + 3; x < kOverlayLeft; ++x) {
      double u = x * 0.55 + y;  // position across the streaks
      double streak = 0;
      if (std::fmod(u + 2000, 420) < 46) streak = 1;
      if (std::fmod(u + 2000 - 70, 420) < 10) streak = 1;
      double fade = 1 - Smoothstep(150, kOverlayLeft - 8, x);
      if (streak > 0 && Bayer4(x, y) < 0.5 * fade) page.at(x, y) = kSheen;
    }
}

struct Range {
  std::vector<Vec2> peaks;  // alternating peaks and valleys, left to right
  double lit, shade, ridge;
};

Range MakeRange(std::uint32_t seed, double base, double spread, double step, double lit, double shade, double ridge) {
  Random rng(seed);
  Range r{{}, lit, shade, ridge};
  double x = -40;
  bool up = true;
  while (x < kPageWidth + 80) {
    double h = up ? base - rng.Between(0.4, 1.0) * spread : base - rng.Between(0.0, 0.25) * spread;
    r.peaks.push_back({x, h});
    x += rng.Between(0.6, 1.3) * step;
    up = !up;
  }
  return r;
}

// Height of the range at x, and whether x lies on the sunlit (left) slope.
double RangeAt(const Range& r, double x, bool& lit_slope, double& to_ridge) {
  for (std::size_t i = 1; i < r.peaks.size(); ++i) {
    const Vec2& a = r.peaks[i - 1];
    const Vec2& b = r.peaks[i];
    if (x >= a.x && x < b.x) {
      double t = (x - a.x) / (b.x - a.x);
      lit_slope = b.y < a.y;  // rising toward a peak: faces the light
      to_ridge = lit_slope ? (b.x - x) : (x - a.x);
      return a.y + (b.y - a.y) * t;
    }
  }
  lit_slope = false;
  to_ridge = 1e9;
  return kPageHeight;
}

void DrawFooter(IndexedImage& page) {
  Random stars(0x57A125u);
  // Night sky, lighter toward the horizon.
  for (int y = kFooterTop; y < kPageHeight; ++y)
    for (int x = 0; x < kPageWidth; ++x) {
      double t = (y - kFooterTop) / double(kHorizonY - kFooterTop);
      page.at(x, y) = Ramp(0.02 + 0.34 * t * t, x, y);
    }
  for (int i = 0; i < 140; ++i) {
    int x = stars.Below(kPageWidth), y = kFooterTop + 6 + stars.Below(80);
    page.at(x, y) = stars.Below(4) == 0 ? 7 : 5;
  }
  // Bevelled rule between the page and the footer.
  for (int x = 0; x < kPageWidth; ++x) {
    page.at(x, kFooterTop) = 7;
    page.at(x, kFooterTop + 1) = 5;
    page.at(x, kFooterTop + 2) = 2;
    page.at(x, kFooterTop + 3) = 1;
  }
  // Two ranges of crystal peaks, the far one paler.
  const Range far = MakeRange(0xFA12u, kHorizonY + 4, 46, 70, 0.5, 0.22, 0.7);
  const Range near = MakeRange(0x0EA2u, kPageHeight + 6, 52, 90, 0.8, 0.05, 1.0);
  for (const Range* r : {&far, &near})
    for (int x = 0; x < kPageWidth; ++x) {
      bool lit;
      double to_ridge;
      double top = RangeAt(*r, x + 0.5, lit, to_ridge);
      for (int y = std::max(kFooterTop + 4, static_cast<int>(std::ceil(top))); y < kPageHeight; ++y) {
        double level = lit ? r->lit : r->shade;
        level -= 0.25 * (y - top) / 60.0;
        if (to_ridge < 1.5)
          level = r->ridge;
        else if (y - top < 1.5)
          level = r->ridge * 0.85;
        page.at(x, y) = Ramp(level, x, y);
      }
    }
}

// A cut crystal floating over the peaks on the right of the footer: crown
// and pavilion facets lit from the upper left, bright edges and two glints.
void DrawCrystal(IndexedImage& page) {
  const double girdle_y = 394, table_y = 364, tip_y = 448;
  const Vec2 g[5] = {{414, girdle_y}, {442, girdle_y}, {470, girdle_y}, {498, girdle_y}, {526, girdle_y}};
  const Vec2 t[3] = {{443, table_y}, {470, table_y}, {497, table_y}};
  const Vec2 tip{470, tip_y};
  struct Facet {
    std::vector<Vec2> corners;
    double level;
  };
  const Facet facets[] = {
      {{g[0], t[0], g[1]}, 0.95}, {{t[0], t[1], g[1]}, 0.8},  {{g[1], t[1], g[2]}, 0.62}, {{t[1], g[2], g[3]}, 0.5},
      {{t[1], t[2], g[3]}, 0.7},  {{t[2], g[3], g[4]}, 0.32}, {{g[0], g[1], tip}, 0.58},  {{g[1], g[2], tip}, 0.78},
      {{g[2], g[3], tip}, 0.42},  {{g[3], g[4], tip}, 0.18},
  };
  const Segment edges[] = {{t[0], t[2]}, {g[0], g[4]}, {g[0], t[0]}, {g[4], t[2]}, {g[0], tip},
                           {g[4], tip},  {t[0], g[1]}, {t[1], g[1]}, {t[1], g[2]}, {t[1], g[3]},
                           {t[2], g[3]}, {g[1], tip},  {g[2], tip},  {g[3], tip}};
  const Vec2 glints[] = {{t[0].x + 3, table_y + 2}, {g[0].x + 3, girdle_y}};
  for (int y = kFooterTop + 4; y < kPageHeight; ++y)
    for (int x = 380; x < 560; ++x) {
      Vec2 p{x + 0.5, y + 0.5};
      for (const Facet& f : facets)
        if (InsidePolygon(f.corners, p)) {
          double shade = f.level - 0.15 * (p.y - table_y) / (tip_y - table_y);
          page.at(x, y) = Ramp(shade, x, y);
        }
      for (const Segment& e : edges)
        if (Length(p - ClosestOnSegment(e, p)) < 0.7) page.at(x, y) = 7;
      for (const Vec2& c : glints) {
        double dx = std::abs(p.x - c.x), dy = std::abs(p.y - c.y);
        if ((dy < 0.6 && dx < 14 - dy) || (dx < 0.6 && dy < 14) || dx + dy < 2.5) page.at(x, y) = 7;
      }
    }
}

// Masthead: the magazine's name in shaded glass strokes over the sky.
void DrawMasthead(IndexedImage& page) {
  const std::u32string name = U"glassmag";
  const double scale = 7.0, spacing = 2.3, radius = 4.2;
  const Vec2 origin{64, 398};
  TextLayout layout = LayoutText(name, origin, scale, spacing);
  StrokeField field(layout.strokes, radius + 3);
  for (int y = kFooterTop + 4; y < kPageHeight; ++y)
    for (int x = 0; x < kPageWidth; ++x) {
      Vec2 p{x + 0.5, y + 0.5}, nearest;
      double d = field.Distance(p, &nearest);
      if (d >= radius + 1.6) continue;
      if (d >= radius) {
        page.at(x, y) = 1;
        continue;
      }
      Vec2 dir = d > 1e-6 ? (p - nearest) * (1 / d) : Vec2{0, 0};
      double u = d / radius;
      double nz = std::sqrt(1 - u * u);
      double light = std::max(0.0, -0.55 * dir.x * u - 0.65 * dir.y * u + 0.52 * nz);
      double specular = std::pow(std::max(0.0, 2 * light * nz - 0.52), 16.0);
      double level = 0.25 + 0.55 * light + 0.5 * specular + 0.35 * (1 - nz) * (1 - nz);
      page.at(x, y) = Ramp(level, x, y);
    }

  const std::u32string tagline = U"the magazine of light and glass";
  const double tag_scale = 1.9;
  TextLayout tag = LayoutText(tagline, {origin.x + 4, 438}, tag_scale, 2.4);
  StrokeField tag_field(tag.strokes, 3);
  for (int y = 420; y < 450; ++y)
    for (int x = 0; x < kPageWidth; ++x) {
      double d = tag_field.Distance({x + 0.5, y + 0.5});
      if (d < 0.85)
        page.at(x, y) = 7;
      else if (d < 2.0)
        page.at(x, y) = 1;
    }
}

}  // namespace

IndexedImage DrawBackground() {
  IndexedImage page(kPageWidth, kPageHeight, kPage);
  DrawMargin(page);
  DrawSheen(page);
  DrawFooter(page);
  DrawCrystal(page);
  DrawMasthead(page);
  return page;
}

}  // namespace glassmag::tools::pictures
