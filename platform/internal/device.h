// What the bus and the scheduler know of a device.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace glassmag::platform {

// A device that answers I/O ports. Reads and writes arrive with the clock
// already at the moment of the access.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t ReadPort(std::uint16_t port) = 0;
  virtual void WritePort(std::uint16_t port, std::uint8_t value) = 0;
  // A 16-bit access: the low byte goes to `port`, the high byte to `port + 1`.
  virtual void WritePortWord(std::uint16_t port, std::uint16_t value) {
    WritePort(port, static_cast<std::uint8_t>(value));
    WritePort(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
  }
  // For a program polling `port`: the moment before which every read would
  // give the same bits under `mask` as a read now, and do nothing a read now
  // has not done already, provided no other access comes between. 0 when the
  // device cannot tell (every read is then made).
  virtual Ticks ReadSteadyUntil(std::uint16_t port, std::uint8_t mask) const {
    (void)port;
    (void)mask;
    return 0;
  }
};

// A device that has something to do at a moment of its own choosing (a
// retrace, a timer output edge, a keyboard byte arriving). The Pc calls
// FireEvent with the clock set to exactly NextEventTime().
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  virtual Ticks NextEventTime() const = 0;
  virtual void FireEvent() = 0;
};

// Interrupt request lines 0..7 of the master interrupt controller, as seen by
// a device that raises one.
class IrqLine {
 public:
  virtual ~IrqLine() = default;
  virtual void RaiseIrq(int line) = 0;
};

}  // namespace glassmag::platform
