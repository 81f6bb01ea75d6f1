// 8253/8254 programmable interval timer, counter 0 (the system timer, IRQ 0).
//
// | port | dir | register                                                    |
// |------|-----|-------------------------------------------------------------|
// | 40h  | rw  | counter 0 data: reload value (LSB, MSB or LSB then MSB),    |
// |      |     | or the latched / current count                             |
// | 43h  | w   | control word: bits 7-6 counter, 5-4 access (00 = latch),   |
// |      |     | 3-1 mode, 0 BCD                                             |
//
// Input clock 1,193,182 Hz. Modes 2 (rate generator) and 3 (square wave)
// both raise IRQ 0 once per reload period; a reload of 0 counts 65536.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/internal/device.h"

namespace glassmag::platform {

class Pit : public PortDevice, public TimedDevice {
 public:
  static constexpr std::uint64_t kInputHz = 1'193'182;
  static constexpr std::uint16_t kCounter0Port = 0x40;
  static constexpr std::uint16_t kControlPort = 0x43;
  static constexpr int kIrq = 0;

  Pit(const Clock& clock, IrqLine& irq);

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;
  Ticks NextEventTime() const override { return next_fire_; }
  void FireEvent() override;

  std::uint32_t Divisor() const { return divisor_; }
  int Mode() const { return mode_; }
  double RateHz() const { return static_cast<double>(kInputHz) / divisor_; }

 private:
  void Load(std::uint32_t reload);
  std::uint16_t CurrentCount() const;

  const Clock& clock_;
  IrqLine& irq_;
  std::uint32_t divisor_ = 65536;
  int mode_ = 3;
  int access_ = 3;  // 1 LSB, 2 MSB, 3 LSB then MSB
  bool write_msb_next_ = false;
  bool read_msb_next_ = false;
  std::uint8_t pending_lsb_ = 0;
  bool latched_ = false;
  std::uint16_t latch_ = 0;
  std::uint64_t start_cycle_ = 0;  // input cycle at which the current period began
  std::uint64_t periods_fired_ = 0;
  Ticks next_fire_ = kNever;
};

}  // namespace glassmag::platform
