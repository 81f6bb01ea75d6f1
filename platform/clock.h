// Emulated time. The whole PC runs on one clock counted in picoseconds, fine
// enough for the ISA bus (1.0 µs reads, 0.75 µs writes), the VGA dot clocks
// and the timer's 1.193182 MHz input. Devices convert with exact integer
// arithmetic from an epoch of their own, so no device drifts.
#pragma once

#include <cstdint>

namespace glassmag::platform {

using Ticks = std::uint64_t;  // picoseconds since power-on

inline constexpr Ticks kTicksPerSecond = 1'000'000'000'000ULL;
inline constexpr Ticks kTicksPerMicrosecond = 1'000'000ULL;
inline constexpr Ticks kNever = ~Ticks{0};

__extension__ typedef unsigned __int128 Wide;

// Whole cycles of a clock of `hz` that fit in `t`.
constexpr std::uint64_t CyclesIn(Ticks t, std::uint64_t hz) {
  return static_cast<std::uint64_t>(static_cast<Wide>(t) * hz / kTicksPerSecond);
}

// The first instant at which `cycles` whole cycles of a clock of `hz` have passed.
constexpr Ticks TimeOfCycles(std::uint64_t cycles, std::uint64_t hz) {
  Wide num = static_cast<Wide>(cycles) * kTicksPerSecond;
  return static_cast<Ticks>((num + hz - 1) / hz);
}

// The one clock of the machine. Only the Pc moves it.
struct Clock {
  Ticks now = 0;
};

}  // namespace glassmag::platform
