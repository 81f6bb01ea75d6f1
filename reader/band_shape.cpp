#include "reader/band_shape.h"

#include "reader/wave_tables.h"

namespace glassmag {
namespace {

constexpr int kMidpoint = 512;   // lifts every sum above zero
constexpr int kSumToOffsetShift = 4;
constexpr unsigned kTurnMask = kFullTurn - 1;

std::size_t Index(std::uint16_t phase) { return (phase >> 1) & kTurnMask; }

int Offset(int sum) { return sum >> kSumToOffsetShift; }

}  // namespace

int BandShapeTwoSines(std::uint16_t p, std::uint16_t q) {
  const auto& sine = SineTable();
  return Offset(kMidpoint + sine[Index(p)] + sine[Index(q) + kQuarterTurn]);
}

int BandShapeTwoTriangles(std::uint16_t p, std::uint16_t q) {
  const auto& triangle = TriangleTable();
  // Arithmetic shift: the first wave is halved towards minus infinity.
  return Offset(kMidpoint + (triangle[Index(p)] >> 1) + triangle[Index(q)]);
}

int BandShapeSineTriangle(std::uint16_t p, std::uint16_t q) {
  return Offset(kMidpoint + SineTable()[Index(p)] + TriangleTable()[Index(q)]);
}

}  // namespace glassmag
