/*
 * Models one 8259 interrupt controller with three 8-bit registers: requests raised (irr_), lines
 * masked (imr_) and lines in service (isr_). RaiseIrq sets a request bit, and Acknowledge moves
 * the best deliverable request from requests to in service and gives its vector. The command port
 * takes ICW1 (which restarts initialisation), OCW2 (end of interrupt) and OCW3 (chooses which
 * register a read returns). The data port takes ICW2 to ICW4 while initialising and the mask
 * otherwise. Each change ends with Update().
 */
#include "platform/internal/pic.h"

namespace glassmag::platform {

int Pic::HighestDeliverable() const {
  const std::uint8_t pending = irr_ & static_cast<std::uint8_t>(~imr_);
  for (int line = 0; line < 8; ++line) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    if (isr_ & bit) return -1;  // an equal or higher priority is in service
    if (pending & bit) return line;
  }
  return -1;
}

void Pic::RaiseIrq(int line) {
  irr_ |= static_cast<std::uint8_t>(1u << (line & 7));
  Update();
}

std::uint8_t Pic::Acknowledge() {
  const int line = HighestDeliverable();
  // Even with nothing deliverable, a vector is still returned: base + 7, the spurious IRQ 7. With
  // base 08h that is 0Fh.
  if (line < 0) return static_cast<std::uint8_t>(vector_base_ + 7);  // spurious IRQ 7
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
  Update();
  return static_cast<std::uint8_t>(vector_base_ + line);
}

std::uint8_t Pic::ReadPort(std::uint16_t port) {
  if (port == kMaskPort) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::WritePort(std::uint16_t port, std::uint8_t value) {
  if (port == kCommandPort) {
    if (value & 0x10) {  // ICW1: start of initialisation
      init_step_ = 2;
      // Bit 0 says an ICW4 will follow, and bit 1 says the controller is single, so no ICW3 is
      // expected.
      expect_icw4_ = value & 0x01;
      single_ = value & 0x02;
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      read_isr_ = false;
    } else if ((value & 0x18) == 0x08) {  // OCW3
      // Bit 1 enables the choice, and bit 0 then picks ISR over IRR for reads of the command port.
      if (value & 0x02) read_isr_ = value & 0x01;
    } else {  // OCW2
      const int command = value >> 5;
      // Value 20h. The scan clears the lowest-numbered bit in service, which is the highest
      // priority.
      if (command == 1) {  // non-specific EOI: the highest in service
        for (int line = 0; line < 8; ++line) {
          if (isr_ & (1u << line)) {
            isr_ &= static_cast<std::uint8_t>(~(1u << line));
            break;
          }
        }
      } else if (command == 3) {  // specific EOI
        // The value is 60h plus the line number.
        isr_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
      }
    }
  } else {
    switch (init_step_) {
      case 2:
        // The low three bits are dropped because Acknowledge adds the line number to the base.
        vector_base_ = value & 0xF8;
        init_step_ = single_ ? (expect_icw4_ ? 4 : 0) : 3;
        break;
      case 3:  // ICW3 (cascade wiring): nothing to keep for a lone master
        init_step_ = expect_icw4_ ? 4 : 0;
        break;
      case 4:
        init_step_ = 0;
        break;
      default:
        // Outside initialisation, a data-port write is the mask, where a 1 bit blocks that line.
        imr_ = value;
        break;
    }
  }
  Update();
}

}  // namespace glassmag::platform
