// Seasonal picture for the page's right-hand rectangle: a decorated tree on
// the right (mostly under the band, clear of the typed text), light snowflakes
// to its left, a garland along the top and a greeting on a ribbon below the
// last text line.  Two tones only: the page colour and a dark one.
#include <cmath>

#include "formats.h"
#include "geometry.h"
#include "lettering.h"
#include "pictures.h"
#include "random.h"

namespace glassmag::tools::pictures {
namespace {

constexpr std::uint8_t kLight = kOverlayGroundColour;
constexpr std::uint8_t kDark = 1;
constexpr int kWidth = kOverlayWidth;
constexpr int kHeight = kOverlayRows;
constexpr int kRibbonTop = 316;  // below the ink of the last text line
constexpr double kTreeX = 293;   // centre line of the tree
constexpr double kTreeTop = 44;
constexpr double kTreeBase = 288;

void DrawStrokeField(IndexedImage& img, const std::vector<Segment>& strokes, double radius, std::uint8_t colour) {
  StrokeField field(strokes, radius + 2);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (field.Distance({x + 0.5, y + 0.5}) < radius) img.at(x, y) = colour;
}

void Disc(IndexedImage& img, Vec2 c, double r, std::uint8_t colour) {
  for (int y = static_cast<int>(c.y - r) - 1; y <= static_cast<int>(c.y + r) + 1; ++y)
    for (int x = static_cast<int>(c.x - r) - 1; x <= static_cast<int>(c.x + r) + 1; ++x)
      if (Length(Vec2{x + 0.5, y + 0.5} - c) < r) img.set(x, y, colour);
}

// Half-width of the tree at row y: four tiers, each flaring out at its foot
// into a scalloped hem.
constexpr int kTiers = 4;
double TreeHalfWidth(double y) {
  double t = (y - kTreeTop) / (kTreeBase - kTreeTop);
  if (t < 0 || t > 1) return -1;
  double tier_len = 1.0 / kTiers;
  int tier = std::min(kTiers - 1, static_cast<int>(t / tier_len));
  double in_tier = (t - tier * tier_len) / tier_len;
  double top_w = 5 + tier * 12.0, foot_w = 24 + tier * 10.0;
  return top_w + (foot_w - top_w) * std::pow(in_tier, 0.75);
}

bool InTree(double x, double y) {
  double dx = x - kTreeX;
  double hw = TreeHalfWidth(y);
  if (hw < 0 || std::abs(dx) > hw) return false;
  // Scallops: the last rows of each tier are cut into hanging bows.
  double t = (y - kTreeTop) / (kTreeBase - kTreeTop) * kTiers;
  double rows_left = (std::ceil(t) - t) * (kTreeBase - kTreeTop) / kTiers;
  if (rows_left < 5) {
    double phase = std::fmod(std::abs(dx) + 100.0, 11.0) / 11.0;
    double hang = 5 * std::sin(phase * kPi);
    if (rows_left < 5 - hang) return false;
  }
  return true;
}

void DrawTree(IndexedImage& img, Random& rng) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double px = x + 0.5, py = y + 0.5;
      if (!InTree(px, py)) continue;
      bool edge = !InTree(px - 2, py) || !InTree(px + 2, py) || !InTree(px, py - 2) || !InTree(px, py + 2);
      // Needles: diagonal hatching leaning away from the trunk, denser toward the sides.
      int slant = x < kTreeX ? x + y : y - x + 1000;
      bool hatch = slant % 3 == 0 || (std::abs(px - kTreeX) > TreeHalfWidth(py) * 0.6 && slant % 3 == 1);
      img.at(x, y) = (edge || hatch) ? kDark : kLight;
    }
  // Garlands: light swags across the tiers, edged with dark beads.
  for (int g = 0; g < kTiers; ++g) {
    double y0 = kTreeTop + (g + 0.55) * (kTreeBase - kTreeTop) / kTiers;
    double hw = TreeHalfWidth(y0);
    for (int x = 0; x < kWidth; ++x) {
      double dx = x + 0.5 - kTreeX;
      if (std::abs(dx) > hw + 4) continue;
      double y = y0 - 7 + 9 * (dx / hw) * (dx / hw) + dx * (g % 2 ? 0.2 : -0.2);
      for (int yy = static_cast<int>(y) - 2; yy <= static_cast<int>(y) + 2; ++yy) {
        if (!img.inside(x, yy) || !InTree(x + 0.5, yy + 0.5)) continue;
        bool border = yy == static_cast<int>(y) - 2 || yy == static_cast<int>(y) + 2;
        img.at(x, yy) = border && x % 3 != 0 ? kDark : kLight;
      }
    }
  }
  // Baubles: dark balls with a light glint, hung inside the outline.
  for (int i = 0; i < 14; ++i) {
    double y = kTreeTop + 28 + rng.Between(0, kTreeBase - kTreeTop - 40);
    double hw = TreeHalfWidth(y);
    double x = kTreeX + rng.Between(-hw + 9, hw - 9);
    double r = rng.Between(4.5, 6.5);
    Disc(img, {x, y}, r + 1.5, kLight);
    Disc(img, {x, y}, r, kDark);
    Disc(img, {x - r * 0.35, y - r * 0.35}, r * 0.3, kLight);
  }
  // Trunk and a gift at its foot.
  for (int y = static_cast<int>(kTreeBase); y < static_cast<int>(kTreeBase) + 14; ++y)
    for (int x = static_cast<int>(kTreeX) - 8; x <= static_cast<int>(kTreeX) + 8; ++x)
      img.set(x, y, (x + y) % 3 == 0 && std::abs(x - kTreeX) < 6 ? kLight : kDark);
  // Star on top: five points, dark with a light heart.
  std::vector<Vec2> star, inner;
  for (int k = 0; k < 10; ++k) {
    double a = -kPi / 2 + k * kPi / 5;
    double r = k % 2 ? 6.5 : 16.0;
    star.push_back({kTreeX + r * std::cos(a), kTreeTop - 8 + r * std::sin(a)});
    inner.push_back({kTreeX + r * 0.4 * std::cos(a), kTreeTop - 8 + r * 0.4 * std::sin(a)});
  }
  for (int y = 0; y < 70; ++y)
    for (int x = 250; x < kWidth; ++x) {
      Vec2 p{x + 0.5, y + 0.5};
      if (InsidePolygon(star, p)) img.at(x, y) = InsidePolygon(inner, p) ? kLight : kDark;
    }
}

// Six-armed snowflake drawn as thin dark strokes.
void AddSnowflake(std::vector<Segment>& out, Vec2 c, double r, double turn) {
  for (int arm = 0; arm < 6; ++arm) {
    double a = turn + arm * kPi / 3;
    Vec2 d{std::cos(a), std::sin(a)};
    Vec2 side{-d.y, d.x};
    out.push_back({c, c + d * r});
    for (double f : {0.45, 0.72}) {
      Vec2 base = c + d * (r * f);
      double twig = r * (f < 0.5 ? 0.32 : 0.22);
      out.push_back({base, base + (d + side) * (twig * 0.7)});
      out.push_back({base, base + (d - side) * (twig * 0.7)});
    }
  }
}

void DrawSnow(IndexedImage& img, Random& rng) {
  std::vector<Segment> flakes;
  const Vec2 spots[] = {{40, 50},   {132, 34},  {214, 70}, {86, 120},  {178, 150}, {30, 196},
                        {120, 232}, {214, 250}, {60, 286}, {160, 300}, {236, 190}, {250, 300}};
  for (const Vec2& s : spots) {
    Vec2 c{s.x + rng.Between(-10, 10), s.y + rng.Between(-8, 8)};
    // Drawn one at a time: the order of function arguments is unspecified.
    double radius = rng.Between(8.0, 14.0);
    double turn = rng.Between(0.0, kPi / 3);
    AddSnowflake(flakes, c, radius, turn);
  }
  DrawStrokeField(img, flakes, 0.7, kDark);
  // Small falling flakes: single dots.
  for (int i = 0; i < 90; ++i) {
    int x = rng.Below(kWidth), y = 16 + rng.Below(kRibbonTop - 20);
    if (img.at(x, y) == kLight && TreeHalfWidth(y + 0.5) < std::abs(x + 0.5 - kTreeX) - 4) img.at(x, y) = kDark;
  }
}

// Garland of scallops hanging from the top edge, above the first text line.
void DrawTopGarland(IndexedImage& img) {
  for (int x = 0; x < kWidth; ++x) {
    double phase = std::fmod(x, 44.0) / 44.0;
    double sag = 4 + 6 * std::sin(phase * kPi);
    for (int y = 0; y < 14; ++y)
      if (std::abs(y - sag) < 1.0 || y == 0) img.at(x, y) = kDark;
    if (std::fmod(x + 22.0, 44.0) < 1) Disc(img, {x + 0.5, sag + 3.5}, 3.0, kDark);
  }
}

// Dark ribbon along the bottom with the greeting in light letters; its left
// end is cut into a swallowtail.
void DrawRibbon(IndexedImage& img) {
  const int height = kHeight - kRibbonTop;
  for (int y = kRibbonTop; y < kHeight; ++y) {
    int notch = std::abs(2 * (y - kRibbonTop) - height + 1) / 2;  // 0 in the middle row
    for (int x = 10 - std::min(10, notch) + 2; x < kWidth; ++x) img.at(x, y) = kDark;
  }
  const std::u32string greeting = U"hyvää joulua · merry christmas";
  const double scale = 1.62, spacing = 2.0;
  double w = TextWidth(greeting, scale, spacing);
  TextLayout layout = LayoutText(greeting, {(kWidth - w) / 2 + 4, kHeight - 5.0}, scale, spacing);
  DrawStrokeField(img, layout.strokes, 0.85, kLight);
}

}  // namespace

IndexedImage DrawChristmas() {
  IndexedImage img(kWidth, kHeight, kLight);
  Random rng(0xC4B15u);
  DrawSnow(img, rng);
  DrawTree(img, rng);
  DrawTopGarland(img);
  DrawRibbon(img);
  return img;
}

}  // namespace glassmag::tools::pictures
