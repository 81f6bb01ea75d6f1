/*
 * Builds the band's per-line edge offsets from the two phases. Index halves a 16-bit phase and
 * wraps it into one 1024-entry turn; Offset divides the sum, lifted by kMidpoint, by 16.
 * BandLineOffsets picks a formula by text once, then LineOffsets steps p and q line by line, with
 * the tables fetched once a frame rather than per call as the exported shape functions do.
 */
#include "reader/band_shape.h"

#include "reader/wave_tables.h"

namespace glassmag::reader {
namespace {

constexpr int kMidpoint = 512;  // lifts every sum above zero
constexpr int kSumToOffsetShift = 4;
constexpr unsigned kTurnMask = kFullTurn - 1;

using Sine = std::array<std::int16_t, kSineEntries>;
using Triangle = std::array<std::int16_t, kTriangleEntries>;

// For example, phase 2050 gives 1025, which wraps to 1.
std::size_t Index(std::uint16_t phase) { return (phase >> 1) & kTurnMask; }

// For example, a sum of 1023 gives 63.
int Offset(int sum) { return sum >> kSumToOffsetShift; }

// The three formulas, on tables the caller looked up once.
int TwoSines(const Sine& sine, std::uint16_t p, std::uint16_t q) {
  // The second term reads a quarter turn past q's angle, so the index can reach 1023 +
  // kQuarterTurn.
  return Offset(kMidpoint + sine[Index(p)] + sine[Index(q) + kQuarterTurn]);
}

int TwoTriangles(const Triangle& triangle, std::uint16_t p, std::uint16_t q) {
  // Arithmetic shift: the first wave is halved towards minus infinity.
  return Offset(kMidpoint + (triangle[Index(p)] >> 1) + triangle[Index(q)]);
}

int SineTriangle(const Sine& sine, const Triangle& triangle, std::uint16_t p, std::uint16_t q) {
  return Offset(kMidpoint + sine[Index(p)] + triangle[Index(q)]);
}

template <typename Shape>
void LineOffsets(Shape shape, std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> offsets) {
  const int lines = static_cast<int>(offsets.size());
  for (int y = 0; y < lines; ++y) {
    const auto p = static_cast<std::uint16_t>(b - kBandPStepPerLine * y);
    const auto q = static_cast<std::uint16_t>(a + kBandQStepPerLine * (y + 1));
    // The offset stays within 0..63, so it fits a byte.
    offsets[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(shape(p, q));
  }
}

}  // namespace

int BandShapeTwoSines(std::uint16_t p, std::uint16_t q) { return TwoSines(SineTable(), p, q); }

int BandShapeTwoTriangles(std::uint16_t p, std::uint16_t q) { return TwoTriangles(TriangleTable(), p, q); }

int BandShapeSineTriangle(std::uint16_t p, std::uint16_t q) { return SineTriangle(SineTable(), TriangleTable(), p, q); }

void BandLineOffsets(std::size_t text, std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> offsets) {
  const Sine& sine = SineTable();
  const Triangle& triangle = TriangleTable();
  switch (text) {
    case 0:
      LineOffsets([&](std::uint16_t p, std::uint16_t q) { return TwoSines(sine, p, q); }, a, b, offsets);
      break;
    case 1:
      LineOffsets([&](std::uint16_t p, std::uint16_t q) { return TwoTriangles(triangle, p, q); }, a, b, offsets);
      break;
    // Text 2 and any larger index take the sine and triangle pair.
    default:
      LineOffsets([&](std::uint16_t p, std::uint16_t q) { return SineTriangle(sine, triangle, p, q); }, a, b, offsets);
      break;
  }
}

}  // namespace glassmag::reader
