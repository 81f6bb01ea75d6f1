/*
 * Small double-precision 2-D helpers for the lettering code: vector arithmetic, projecting a point
 * onto a segment, smooth easing and an even-odd polygon test, with no shared state.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace glassmag::tools::pictures {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
  double x = 0, y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

struct Segment {
  Vec2 a, b;
};

// Closest point of segment s to p.
inline Vec2 ClosestOnSegment(const Segment& s, Vec2 p) {
  Vec2 d = s.b - s.a;
  double len2 = Dot(d, d);
  // Projects p onto the segment's line as a fraction t clamped to the ends, and a zero-length
  // segment gives its start; e.g. a=(0,0), b=(4,0), p=(6,1) gives t=1.5, clamped to 1, so (4,0).
  double t = len2 > 0 ? std::clamp(Dot(p - s.a, d) / len2, 0.0, 1.0) : 0.0;
  return s.a + d * t;
}

inline double Smoothstep(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Even-odd point-in-polygon test.
inline bool InsidePolygon(const std::vector<Vec2>& poly, Vec2 p) {
  bool in = false;
  // j trails i and starts at the last vertex, so the closing edge is counted too; an empty polygon
  // runs no iteration and gives false.
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2& a = poly[i];
    const Vec2& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace glassmag::tools::pictures
