// The fixed-ratio filter's table (host/audio/polyphase.h): one Kaiser-windowed
// sinc, cut at the lower rate's Nyquist frequency, at each phase of the
// ratio. Only the rows of the phases up to half the ratio's are kept, each
// coefficient once: a phase above is its mirror's row backwards (the sinc
// and the window are even). The tables of the usual rates from the card's
// 16 voices (38,587.5 Hz to 44,100, 48,000 and 96,000 Hz) are built when the
// program is (make_polyphase_tables.cpp), bit for bit what BuildPolyphaseRows
// gives: building them took 1.3 ms of every start at 48,000 Hz, 2.6 at
// 96,000, most of it sin and the window's series.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glassmag::host {

// output rate / input rate = up / down, in lowest terms.
struct RateRatio {
  std::uint32_t up = 1;
  std::uint32_t down = 1;
};

// Taps a row: 64 when going up, more in proportion when going down, a
// multiple of 16.
std::uint32_t PolyphaseTaps(RateRatio ratio);

// How the window's series is summed: one tap at a time, or eight with
// AVX-512 (the same bits).
enum class PolyphaseWindowPath { kPlain, kAvx512 };

// (up / 2 + 1) rows of PolyphaseTaps(ratio) coefficients, phase 0 first.
std::vector<float> BuildPolyphaseRows(RateRatio ratio, PolyphaseWindowPath path);

// The ratio's table as built with the program, or empty.
std::span<const float> BuiltInPolyphaseRows(RateRatio ratio);

// The ratios whose tables are built with the program.
std::span<const RateRatio> BuiltInPolyphaseRatios();

}  // namespace glassmag::host
