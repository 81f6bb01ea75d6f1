// Picture screen: a glass sphere resting on a dark table, with a window
// reflected in it, the table seen upside down through it, a soft shadow and
// a bright caustic where the sphere focuses the light.
#include <cmath>

#include "formats.h"
#include "geometry.h"
#include "pictures.h"

namespace glassmag::tools::pictures {
namespace {

constexpr int kRampColours = 7;   // colours 1..7, dark to light
constexpr Vec2 kCentre{160, 94};  // sphere centre, picture pixels
constexpr double kRadius = 74;
constexpr double kTableTop = 112;  // far edge of the table
// 320x200 fills a 4:3 screen, so a pixel is 1.2 times taller than wide;
// vertical distances are stretched by this to make the sphere look round.
constexpr double kPixelAspect = 1.2;
constexpr int kLastDrawnRow = kScreenHeight - kRixBlankTailRows - 1;
const Vec2 kLight{-0.55, -0.62};  // light from the upper left (screen plane part)

// Dithered pick of colour 0..7 for brightness 0..1 (0 is the dark ground).
std::uint8_t Shade(double level, int x, int y) {
  double v = std::clamp(level, 0.0, 1.0) * kRampColours;
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::floor(v + Bayer4(x, y))), 0, kRampColours));
}

// Brightness of the table at a point, before shadow and caustic: a faint
// sheen that dies away toward the viewer.
double TableLevel(double y) {
  if (y < kTableTop) return 0;
  double t = (y - kTableTop) / (kLastDrawnRow - kTableTop);
  return 0.1 + 0.28 * (1 - t) * (1 - t) + (y < kTableTop + 1.5 ? 0.2 : 0);
}

// Window frame reflected on the sphere's upper left, in normalised sphere
// coordinates (u, v) of the surface point.
bool WindowReflection(double u, double v) {
  // Bend the frame with the surface so its edges follow the curvature.
  double bend = 0.35 * (u * u + v * v);
  double wu = (u + 0.4 - bend * v) / 0.2, wv = (v + 0.44 + bend * u) / 0.17;  // window-local, -1..1
  if (std::abs(wu) > 1 || std::abs(wv) > 1) return false;
  bool bar = std::abs(wu) < 0.13 || std::abs(wv) < 0.15;
  return !bar;
}

double SphereLevel(double x, double y) {
  double u = (x - kCentre.x) / kRadius, v = (y - kCentre.y) * kPixelAspect / kRadius;
  double r2 = u * u + v * v;
  double nz = std::sqrt(std::max(0.0, 1 - r2));
  // Seen through the glass the table is flipped: the lower half of the
  // sphere shows the dark room, the upper half the lit table.
  double through = v < 0.05 ? 0.16 + 0.22 * Smoothstep(0.05, -0.75, v) : 0.06 + 0.05 * (1 - v);
  double rim = std::pow(1 - nz, 2.5);
  double ndotl = -kLight.x * u - kLight.y * v + 0.58 * nz;
  double highlight = std::pow(std::max(0.0, 2 * ndotl * nz - 0.58), 60.0);
  double glow = std::exp(-((u - 0.42) * (u - 0.42) + (v - 0.5) * (v - 0.5)) / 0.05);  // light leaving the far side
  double level = through + 0.7 * rim + 0.9 * highlight + 0.45 * glow;
  if (WindowReflection(u, v)) level = std::max(level, 0.72 + 0.25 * Smoothstep(-0.2, -0.65, v));
  return level;
}

}  // namespace

ScreenPicture DrawPictureScreen() {
  ScreenPicture pic;
  const Dac6 ground{6, 4, 12};
  pic.palette = {{ground,
                  {3, 8, 16},
                  {6, 14, 26},
                  {9, 21, 36},
                  {14, 30, 45},
                  {22, 40, 53},
                  {34, 50, 59},
                  {52, 60, 63},
                  ground,
                  {54, 58, 63},
                  {56, 59, 63},
                  {57, 60, 63},
                  {58, 61, 63},
                  {60, 62, 63},
                  {61, 63, 63},
                  {63, 63, 63}}};

  const double contact_y = kCentre.y + kRadius / kPixelAspect;
  for (int y = 0; y <= kLastDrawnRow; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double du = (px - kCentre.x) / kRadius, dv = (py - kCentre.y) * kPixelAspect / kRadius;
      double level;
      if (du * du + dv * dv < 1) {
        level = SphereLevel(px, py);
      } else {
        level = TableLevel(py);
        if (py > kTableTop) {
          // Shadow cast down and right, and the caustic inside it.
          double sx = (px - (kCentre.x + 30)) / 84, sy = (py - (contact_y + 2)) / 16;
          double s = sx * sx + sy * sy;
          if (s < 1) level *= 0.1 + 0.9 * Smoothstep(0.15, 1.0, s);
          double cx = (px - (kCentre.x + 40)) / 24, cy = (py - (contact_y + 5)) / 5.5;
          double c = cx * cx + cy * cy;
          level += 0.75 * std::exp(-c * 2.2);
          // Fade out before the blank rows at the bottom.
          level *= 1 - Smoothstep(kLastDrawnRow - 14, kLastDrawnRow, py);
        }
      }
      pic.image.at(x, y) = Shade(level, x, y);
    }
  return pic;
}

}  // namespace glassmag::tools::pictures
