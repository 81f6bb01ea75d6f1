// 8259A programmable interrupt controller, master only (IRQ 0..7).
//
// | port | dir | register                                                   |
// |------|-----|------------------------------------------------------------|
// | 20h  | w   | ICW1 (bit 4 set), OCW2 (bits 4,3 = 00), OCW3 (bits 4,3 = 01) |
// | 20h  | r   | IRR or ISR, as the last OCW3 chose (IRR after reset)       |
// | 21h  | rw  | IMR (mask: bit n set = IRQ n masked); ICW2..ICW4 in init   |
//
// Edge-triggered, fully nested: IRQ 0 has the highest priority. A request
// stays latched in the IRR while it is masked or while the CPU has
// interrupts off; a second edge on a latched line changes nothing.
#pragma once

#include <cstdint>

#include "platform/internal/device.h"

namespace glassmag::platform {

class Pic : public PortDevice, public IrqLine {
 public:
  static constexpr std::uint16_t kCommandPort = 0x20;
  static constexpr std::uint16_t kMaskPort = 0x21;
  static constexpr std::uint8_t kNonSpecificEoi = 0x20;

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;
  void RaiseIrq(int line) override;

  // True when a request could interrupt the CPU now (unmasked, and of higher
  // priority than every interrupt in service).
  bool HasDeliverable() const { return deliverable_; }
  // The CPU takes the highest request: it moves from IRR to ISR; the result
  // is the interrupt vector (base + line).
  std::uint8_t Acknowledge();

  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t imr() const { return imr_; }

 private:
  int HighestDeliverable() const;
  void Update() { deliverable_ = HighestDeliverable() >= 0; }

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade, floppy... open
  std::uint8_t vector_base_ = 0x08;
  bool read_isr_ = false;
  int init_step_ = 0;  // 0 = operating; 2..4 = expecting ICW2..ICW4
  bool expect_icw4_ = false;
  bool single_ = false;
  bool deliverable_ = false;
};

}  // namespace glassmag::platform
