// Title page: the magazine's name in glass tubes floating over a glowing
// horizon, mirrored in a dark floor with a perspective grid of light.
#include <cmath>
#include <utility>
#include <vector>

#include "geometry.h"
#include "lettering.h"
#include "pictures.h"
#include "ramp.h"
#include "random.h"

namespace glassmag::tools::pictures {
namespace {

// Palette layout: three ramps inside the 64 colours the title may use.
constexpr int kSkyFirst = 0;
constexpr int kSkyLevels = 28;
constexpr int kGlassFirst = 28;
constexpr int kGlassLevels = 32;
constexpr int kGoldFirst = 60;
constexpr int kGoldLevels = 4;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kHorizonY = 158;       // pixel row of the horizon
constexpr double kNameBaselineY = 112;  // baseline of the big lettering
constexpr double kNameScale = 6.0;      // pixels per font unit
constexpr double kNameSpacing = 2.5;    // font units between letters
constexpr double kTubeRadius = 6.2;     // pixels, half the thickness of a glass stroke
constexpr double kOutlineWidth = 1.3;   // pixels of dark rim around the glass

std::uint8_t SkyIndex(double level) {
  int i = static_cast<int>(std::floor(std::clamp(level, 0.0, 0.9999) * kSkyLevels));
  return static_cast<std::uint8_t>(kSkyFirst + i);
}
std::uint8_t GlassIndex(double level) {
  int i = static_cast<int>(std::floor(std::clamp(level, 0.0, 0.9999) * kGlassLevels));
  return static_cast<std::uint8_t>(kGlassFirst + i);
}

// Brightness of the sky, 0..1: dark at the top, a warm glow on the horizon
// behind the name, and a few soft beams falling from the upper left.
double SkyLevel(double x, double y) {
  double v = 0.06 + 0.55 * std::pow(std::clamp(y / kHorizonY, 0.0, 1.0), 2.2);
  double dx = (x - 160) / 170, dy = (y - kHorizonY) / 75;
  v += 0.42 * std::exp(-(dx * dx + dy * dy) * 1.6);
  double angle = std::atan2(y + 90, x + 60);
  double beam = std::pow(std::max(0.0, std::sin(angle * 23.0)), 10.0);
  v += 0.07 * beam * (1 - y / kHorizonY);
  return std::clamp(v, 0.0, 1.0);
}

std::vector<ColourStop> SkyStops() {
  return {{0.0, 4, 3, 20}, {0.25, 22, 12, 58}, {0.5, 70, 24, 110}, {0.75, 160, 60, 150}, {1.0, 255, 170, 190}};
}
std::vector<ColourStop> GlassStops() {
  return {{0.0, 2, 10, 28}, {0.2, 10, 50, 100}, {0.5, 40, 150, 200}, {0.78, 150, 230, 245}, {1.0, 255, 255, 255}};
}
std::vector<ColourStop> GoldStops() { return {{0.0, 120, 80, 40}, {1.0, 255, 225, 160}}; }

// Glass tube shading at distance d from the centre line (`dir` points from
// the centre line outwards). Returns the brightness of the light the glass
// itself sends back (rim, diffuse light, highlight); where that is faint the
// tube is see-through and shows the sky behind it.
double GlassReflection(double d, Vec2 dir) {
  double u = std::clamp(d / kTubeRadius, 0.0, 1.0);
  double nz = std::sqrt(1 - u * u);
  double nx = dir.x * u, ny = dir.y * u;
  const double lx = -0.5, ly = -0.62, lz = 0.6;  // light from the upper left, toward the viewer
  double ndotl = nx * lx + ny * ly + nz * lz;
  double diffuse = std::max(0.0, ndotl);
  double reflect_z = 2 * ndotl * nz - lz;
  double specular = std::pow(std::max(0.0, reflect_z), 30.0);
  double rim = std::pow(1 - nz, 1.6);
  double under = std::max(0.0, -ndotl) * 0.4;  // light caught inside the lower edge
  return 0.7 * rim + 0.12 * diffuse + 1.0 * specular + under * u;
}

// Colour of the glass name at p, or nothing when p is outside it. `dim`
// scales the brightness (the floor's mirror image is darker).
bool NameColour(const StrokeField& field, Vec2 p, double dim, std::uint8_t& out) {
  Vec2 nearest;
  double d = field.Distance(p, &nearest);
  if (d >= kTubeRadius + kOutlineWidth) return false;
  if (d >= kTubeRadius) {
    out = kGlassFirst;  // dark rim so the glass edge reads clearly
    return true;
  }
  Vec2 dir = d > 1e-6 ? (p - nearest) * (1 / d) : Vec2{0, 0};
  double shine = GlassReflection(d, dir);
  if (shine > 0.22) {
    out = GlassIndex((0.22 + shine * 0.85) * dim);
  } else {
    // See-through middle: the sky behind, bent and brightened by the glass.
    double u = d / kTubeRadius;
    double behind = SkyLevel(p.x - dir.x * u * 14, p.y - dir.y * u * 14 - 8);
    out = SkyIndex((0.22 + behind * 1.1) * dim);
  }
  return true;
}

// Perspective grid on the floor: a row `depth` pixels below the horizon lies
// kFloorReach / depth units away; lines every kGridStep units both ways.
bool OnFloorGrid(double x, double depth) {
  constexpr double kFloorReach = 600;
  constexpr double kGridStep = 20;
  constexpr double kLateral = 18;  // floor units per pixel at depth 1
  double z_here = kFloorReach / depth, z_next = kFloorReach / (depth + 1);
  if (std::floor(z_here / kGridStep) != std::floor(z_next / kGridStep)) return true;
  double across = (x - 160) * kLateral / depth;
  double pixel = kLateral / depth;  // floor units covered by one pixel
  return std::abs(across - std::round(across / kGridStep) * kGridStep) < 0.5 * pixel;
}

// Four-pointed sparkle: thin rays along the axes, brightest at the centre.
double Sparkle(Vec2 p, Vec2 c, double reach) {
  double dx = std::abs(p.x - c.x), dy = std::abs(p.y - c.y);
  double ray = std::max(std::exp(-dy * 1.4) * std::max(0.0, 1 - dx / reach),
                        std::exp(-dx * 1.4) * std::max(0.0, 1 - dy / reach));
  double core = std::exp(-(dx * dx + dy * dy) / 6.0);
  return std::max(ray, core);
}

}  // namespace

TitlePage DrawTitle() {
  TitlePage page;
  auto sky = SkyStops(), glass = GlassStops(), gold = GoldStops();
  for (int i = 0; i < kSkyLevels; ++i) page.palette[kSkyFirst + i] = SampleRamp(sky, (i + 0.5) / kSkyLevels);
  for (int i = 0; i < kGlassLevels; ++i) page.palette[kGlassFirst + i] = SampleRamp(glass, i / (kGlassLevels - 1.0));
  for (int i = 0; i < kGoldLevels; ++i) page.palette[kGoldFirst + i] = SampleRamp(gold, i / (kGoldLevels - 1.0));

  const std::u32string name = U"glassmag";
  double name_width = TextWidth(name, kNameScale, kNameSpacing);
  const Vec2 layout_origin{(kWidth - name_width) / 2, kNameBaselineY};
  TextLayout layout = LayoutText(name, layout_origin, kNameScale, kNameSpacing);
  StrokeField field(layout.strokes, kTubeRadius + 4);

  const std::u32string tagline = U"the magazine of light and glass";
  const double tag_scale = 1.45, tag_spacing = 2.6;
  double tag_width = TextWidth(tagline, tag_scale, tag_spacing);
  const double tag_baseline = 222;
  TextLayout tag = LayoutText(tagline, {(kWidth - tag_width) / 2, tag_baseline}, tag_scale, tag_spacing);
  StrokeField tag_field(tag.strokes, 3);

  // Glints where the light catches the tubes: top of the 'l', the stem of
  // the last 'g', the shoulder of the first 'a' (font units from the origin).
  auto at_name = [&](double fx, double fy) {
    return Vec2{layout_origin.x + fx * kNameScale, kNameBaselineY - fy * kNameScale};
  };
  const Vec2 sparkles[] = {at_name(6.5, 6.5), at_name(46.3, 4.0), at_name(9.7, 3.4)};
  Random stars(0x5EA57A25u);
  std::vector<std::pair<int, int>> star_spots;
  for (int i = 0; i < 70; ++i) {
    int x = stars.Below(kWidth);
    int y = stars.Below(static_cast<int>(kHorizonY) - 40);
    star_spots.push_back({x, y});
  }

  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Vec2 p{x + 0.5, y + 0.5};
      std::uint8_t out;
      if (y < kHorizonY) {
        out = SkyIndex(SkyLevel(p.x, p.y));
        for (auto [sx, sy] : star_spots)
          if (sx == x && sy == y) out = GlassIndex(0.45 + 0.5 * SkyLevel(p.x, 0));
      } else {
        // Floor: a dim mirror of the sky crossed by a grid of light.
        double depth = p.y - kHorizonY;  // grows toward the viewer
        double mirrored = SkyLevel(p.x, 2 * kHorizonY - p.y) * 0.55 * std::exp(-depth / 60);
        out = SkyIndex(mirrored);
        if (depth > 3 && OnFloorGrid(p.x, depth)) out = GlassIndex(0.12 + 0.4 * std::min(1.0, depth / 70));
        // Mirror image of the name, fading with distance from the horizon.
        std::uint8_t mirrored_name;
        if (NameColour(field, {p.x, 2 * kHorizonY - p.y}, 0.62 * std::exp(-depth / 40.0), mirrored_name))
          out = mirrored_name;
        if (depth < 1) out = kSkyFirst + kSkyLevels - 1;  // bright horizon line
      }
      NameColour(field, p, 1.0, out);
      for (const Vec2& c : sparkles) {
        double s = Sparkle(p, c, 16);
        if (s > 0.35) out = GlassIndex(0.55 + 0.5 * s);
      }
      if (tag_field.Distance(p) < 0.8) out = static_cast<std::uint8_t>(kGoldFirst + 3);
      page.image.at(x, y) = out;
    }
  }
  return page;
}

}  // namespace glassmag::tools::pictures
