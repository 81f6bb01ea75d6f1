// The system timer as the driver uses it: counter 0 at the module's tick rate
// while playing, back to the BIOS's 18.2 Hz when stopped.
//
// | port | value                 | meaning                                        |
// |------|-----------------------|------------------------------------------------|
// | 43h  | 34h                   | counter 0, low then high byte, mode 2, binary  |
// | 43h  | 36h                   | counter 0, low then high byte, mode 3, binary  |
// | 40h  | divisor low, high     | 1193317 / TickRate                             |
// | 20h  | 20h                   | non-specific end of interrupt                  |
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/pc_ports.h"
#include "sound/driver_state.h"

namespace glassmag::sound {

using platform::pc::kEndOfInterrupt;
using platform::pc::kPicCommand;
using platform::pc::kPicMask;
using platform::pc::kPitControl;
using platform::pc::kPitCounter0;
inline constexpr std::uint8_t kRateGenerator = 0x34;
inline constexpr std::uint8_t kSquareWave = 0x36;
// The timer's input clock as the driver counts it (not the nominal 1193182).
inline constexpr std::uint32_t kTimerInputHz = 1193317;

// The divisor for a tick rate. A rate below 19 ticks per second (a tempo below
// 48) has no 16-bit divisor: it gets the counter's longest period, 65536
// (written as 0), the slowest tick the timer can give.
std::uint16_t TickDivisor(std::uint16_t tick_rate);

class TickTimer {
 public:
  explicit TickTimer(platform::Pc& pc) : pc_(pc) {}
  void ProgramTickTimer(std::uint16_t tick_rate);
  static void RestartRowTimer(DriverState& state) { state.tick_countdown = state.speed; }

 private:
  platform::Pc& pc_;
};

}  // namespace glassmag::sound
