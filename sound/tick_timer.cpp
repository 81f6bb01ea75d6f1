/*
 * Turns a module's tick rate into a divisor for timer counter 0 and loads it in rate-generator
 * mode, low byte first, then ends the pending interrupt.
 */
#include "sound/tick_timer.h"

namespace glassmag::sound {

std::uint16_t TickDivisor(std::uint16_t tick_rate) {
  if (tick_rate == 0) return 0;
  const std::uint32_t divisor = kTimerInputHz / tick_rate;
  // For example, 50 gives 23866; 18 gives 66295, which is too wide, so it becomes 0 (65536).
  return divisor > 0xFFFF ? 0 : static_cast<std::uint16_t>(divisor);
}

void TickTimer::ProgramTickTimer(std::uint16_t tick_rate) {
  const std::uint16_t divisor = TickDivisor(tick_rate);
  pc_.Out(kPitControl, kRateGenerator);
  pc_.Out(kPitCounter0, static_cast<std::uint8_t>(divisor));
  pc_.Out(kPitCounter0, static_cast<std::uint8_t>(divisor >> 8));
  pc_.Out(kPicCommand, kEndOfInterrupt);
}

}  // namespace glassmag::sound
