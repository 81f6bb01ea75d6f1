// The waving left edge of the tinted band: per scan line an offset v (0..63)
// from two 16-bit phases, with a waveform pair chosen by the text.
//
// | text | s (i = (p >> 1) & 1023, j = (q >> 1) & 1023)  | v = s >> 4 |
// |------|-----------------------------------------------|------------|
// | 0    | 512 + Sine[i] + Sine[j + 256]                 | 0..63      |
// | 1    | 512 + (Triangle[i] >> 1) + Triangle[j]        | 8..56      |
// | 2    | 512 + Sine[i] + Triangle[j]                   | 0..63      |
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace glassmag::reader {

using BandShape = int (*)(std::uint16_t p, std::uint16_t q);

int BandShapeTwoSines(std::uint16_t p, std::uint16_t q);
int BandShapeTwoTriangles(std::uint16_t p, std::uint16_t q);
int BandShapeSineTriangle(std::uint16_t p, std::uint16_t q);

// Indexed by CurrentText.
inline constexpr std::array<BandShape, 3> kBandShapeTable = {BandShapeTwoSines, BandShapeTwoTriangles,
                                                             BandShapeSineTriangle};

// The two phases live in one 32-bit word, A in the low half and B in the
// high half, and move together in one addition a frame: B takes A's carry.
inline constexpr std::uint32_t kBandPhaseAStepPerFrame = 15;
inline constexpr std::uint32_t kBandPhaseBStepPerFrame = 21;
inline constexpr std::uint32_t kBandPhaseStepPerFrame = kBandPhaseBStepPerFrame << 16 | kBandPhaseAStepPerFrame;
// Line by line, p steps down from B and q steps up from A (q before use).
inline constexpr int kBandPStepPerLine = 22;
inline constexpr int kBandQStepPerLine = 36;

// The offsets of a frame's lines y = 0, 1, .. for text 0..2 (kBandShapeTable),
// with p = B - kBandPStepPerLine * y and q = A + kBandQStepPerLine * (y + 1):
// the same values line by line as the shape functions, with the tables looked
// up once for the frame.
void BandLineOffsets(std::size_t text, std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> offsets);

// Pixel where the band starts on a line with edge offset v.
inline constexpr int kBandEdgeBasePixel = 583;

}  // namespace glassmag::reader
