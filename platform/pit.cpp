/*
 * Emulates counter 0 of the interval timer without counting down: it keeps the input cycle at
 * which the current reload began, and both the count a read returns and the time of the next IRQ 0
 * are derived from the clock. Control-port writes choose the access pattern (LSB, MSB or both) and
 * the mode, or latch the count. Counter-port writes load a reload value, which restarts the
 * period. FireEvent raises IRQ 0 and schedules the following period.
 */
#include "platform/pit.h"

namespace glassmag::platform {

// Load(0) gives the power-on divisor of 65536, which fires about 18.2 times a second.
Pit::Pit(const Clock& clock, IrqLine& irq) : clock_(clock), irq_(irq) { Load(0); }

void Pit::Load(std::uint32_t reload) {
  divisor_ = reload == 0 ? 65536 : reload;
  // Counting starts with the next input clock after the load.
  start_cycle_ = CyclesIn(clock_.now, kInputHz) + 1;
  // A divisor of 1193 puts the first IRQ about 1 ms after the load.
  periods_fired_ = 0;
  next_fire_ = TimeOfCycles(start_cycle_ + divisor_, kInputHz);
}

void Pit::FireEvent() {
  irq_.RaiseIrq(kIrq);
  ++periods_fired_;
  // The fire time is computed from start_cycle_ rather than added to the last fire time, so
  // rounding cycles to ticks never accumulates drift.
  next_fire_ = TimeOfCycles(start_cycle_ + (periods_fired_ + 1) * divisor_, kInputHz);
}

std::uint16_t Pit::CurrentCount() const {
  const std::uint64_t now_cycle = CyclesIn(clock_.now, kInputHz);
  // Right after a load the clock may still be before start_cycle_. Elapsed time then counts as 0.
  const std::uint64_t elapsed = now_cycle > start_cycle_ ? now_cycle - start_cycle_ : 0;
  // left runs from divisor down to 1. With divisor 100 and 30 cycles elapsed, it is 70. At 0
  // elapsed with divisor 65536, the cast below turns it into 0.
  std::uint64_t left = divisor_ - elapsed % divisor_;
  // For example, 70 becomes 140 % 100 = 40.
  if (mode_ == 3) left = (left * 2) % divisor_;  // counts down by two, twice a period
  return static_cast<std::uint16_t>(left);
}

std::uint8_t Pit::ReadPort(std::uint16_t port) {
  if (port != kCounter0Port) return 0xFF;
  // A latched value is held until its last byte is read.
  const std::uint16_t value = latched_ ? latch_ : CurrentCount();
  std::uint8_t out = 0;
  if (access_ == 1) {
    out = static_cast<std::uint8_t>(value);
    latched_ = false;
  } else if (access_ == 2) {
    out = static_cast<std::uint8_t>(value >> 8);
    latched_ = false;
  } else {
    // Two-byte access alternates LSB then MSB, and the latch is released after the MSB.
    out = read_msb_next_ ? static_cast<std::uint8_t>(value >> 8) : static_cast<std::uint8_t>(value);
    if (read_msb_next_) latched_ = false;
    read_msb_next_ = !read_msb_next_;
  }
  return out;
}

void Pit::WritePort(std::uint16_t port, std::uint8_t value) {
  if (port == kControlPort) {
    if ((value >> 6) != 0) return;  // counters 1 and 2 are not wired to anything here
    const int access = (value >> 4) & 3;
    // Access 0 is the latch command. A second latch before the first is read keeps the first
    // value.
    if (access == 0) {
      if (!latched_) {
        latch_ = CurrentCount();
        latched_ = true;
        read_msb_next_ = false;
      }
      return;
    }
    access_ = access;
    int mode = (value >> 1) & 7;
    if (mode > 5) mode -= 4;  // 6 and 7 are aliases of 2 and 3
    mode_ = mode;
    write_msb_next_ = false;
    read_msb_next_ = false;
    latched_ = false;
    return;
  }
  if (port != kCounter0Port) return;
  if (access_ == 1) {
    // LSB-only access loads the low byte with a zero high byte, so a write of 0 loads 65536.
    Load(value);
  } else if (access_ == 2) {
    Load(static_cast<std::uint32_t>(value) << 8);
  } else if (!write_msb_next_) {
    // The low byte waits here. Only the MSB write calls Load, so the period restarts once per byte
    // pair.
    pending_lsb_ = value;
    write_msb_next_ = true;
  } else {
    write_msb_next_ = false;
    Load(pending_lsb_ | (static_cast<std::uint32_t>(value) << 8));
  }
}

}  // namespace glassmag::platform
