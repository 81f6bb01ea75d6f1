// The BIOS data area at 0040:0000 (the parts our BIOS keeps there).
//
// | offset | size | field                                              |
// |--------|------|----------------------------------------------------|
// | 0017h  | 1    | shift flags (bit 0 right shift, 1 left shift,      |
// |        |      | 2 ctrl, 3 alt)                                     |
// | 001Ah  | 2    | keyboard buffer head (offset in segment 0040h)     |
// | 001Ch  | 2    | keyboard buffer tail                               |
// | 001Eh  | 32   | keyboard buffer: 16 slots of (char, scan code)     |
// | 006Ch  | 4    | timer ticks since midnight                         |
// | 0070h  | 1    | midnight passed                                    |
#pragma once

#include <cstdint>

namespace glassmag::platform::bda {

inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint16_t kShiftFlags = 0x0017;
inline constexpr std::uint16_t kKeyboardHead = 0x001A;
inline constexpr std::uint16_t kKeyboardTail = 0x001C;
inline constexpr std::uint16_t kKeyboardBufferStart = 0x001E;
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x003E;  // one past the last slot
inline constexpr std::uint16_t kTimerTicks = 0x006C;
inline constexpr std::uint16_t kMidnightFlag = 0x0070;
// Ticks in a day at 1,193,182 / 65,536 Hz.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace glassmag::platform::bda
