// Our BIOS's keyboard and timer services and its own interrupt handlers.
//
// | vector | handler                                                       |
// |--------|---------------------------------------------------------------|
// | 08h    | IRQ 0: counts the time of day (0040:006Ch), ends the interrupt |
// | 09h    | IRQ 1: reads port 60h; make codes become (scan code, char)    |
// |        | entries of the 16-slot buffer; shift state from make/break;   |
// |        | ends the interrupt                                            |
// | 16h    | AH=00h waits for a key (time and interrupts run) and takes it; |
// |        | AH=01h reports the waiting key without taking it             |
// | others | a plain return from interrupt                                 |
#pragma once

#include <cstdint>
#include <optional>

namespace glassmag::platform {

class Pc;

class Bios {
 public:
  static constexpr std::uint16_t kSegment = 0xF000;

  explicit Bios(Pc& pc) : pc_(pc) {}
  // Fills the vector table, the data area, the timer and the interrupt mask
  // as the power-on self test leaves them.
  void PowerOn();

  std::uint16_t WaitKey();
  std::optional<std::uint16_t> PeekKey();

 private:
  void TimerInterrupt();
  void KeyboardInterrupt();
  bool StoreKey(std::uint8_t scan, std::uint8_t ch);

  Pc& pc_;
  bool extended_prefix_ = false;
  int pause_bytes_left_ = 0;
};

}  // namespace glassmag::platform
