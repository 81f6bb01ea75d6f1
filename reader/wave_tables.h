// The wave tables of the band and the picture screen's walkers.
//   SineTable[i]     = round(255 * sin(2 pi i / 1024)), i = 0..1279; the last
//                      256 repeat the first, so [i + 256] is the cosine of [i].
//   TriangleTable[i] = i (0..256), 512 - i (256..768), i - 1024 (768..1023).
#pragma once

#include <array>
#include <cstdint>

namespace glassmag::reader {

inline constexpr int kSineEntries = 1280;
inline constexpr int kTriangleEntries = 1024;
inline constexpr int kQuarterTurn = 256;
inline constexpr int kFullTurn = 1024;

const std::array<std::int16_t, kSineEntries>& SineTable();
const std::array<std::int16_t, kTriangleEntries>& TriangleTable();

}  // namespace glassmag::reader
