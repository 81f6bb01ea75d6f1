/*
 * Emulates the keyboard controller's side of the link. Bytes from the keyboard wait in a queue. At
 * NextEventTime the scheduler moves the front byte into the data register and raises IRQ 1. A read
 * of port 60h, or a pulse on port 61h bit 7, empties the output and keeps the line busy for one
 * byte time before the next byte may arrive.
 */
#include "platform/internal/kbc.h"

namespace glassmag::platform {

KeyboardController::KeyboardController(const Clock& clock, IrqLine& irq) : clock_(clock), irq_(irq) {}

void KeyboardController::Receive(std::uint8_t byte) {
  if (queue_.size() >= kKeyboardBufferBytes) return;
  // If the line fell idle in the past, the next byte starts now rather than at that old moment. A
  // byte received at 5 ms after the line freed at 2 ms is due at 5 ms, not at 2.
  if (queue_.empty() && line_free_at_ < clock_.now) line_free_at_ = clock_.now;
  queue_.push_back(byte);
}

Ticks KeyboardController::NextEventTime() const {
  // While the output is full no byte is due, so a byte is never overwritten before the program has
  // taken it.
  if (queue_.empty() || output_full_) return kNever;
  return line_free_at_;
}

void KeyboardController::FireEvent() {
  data_ = queue_.front();
  queue_.pop_front();
  output_full_ = true;
  irq_.RaiseIrq(kIrq);
}

void KeyboardController::TakeOutput() {
  if (!output_full_) return;
  output_full_ = false;
  line_free_at_ = clock_.now + kByteTransferPs;
}

std::uint8_t KeyboardController::ReadPort(std::uint16_t port) {
  switch (port) {
    case kDataPort:
      TakeOutput();
      return data_;
    case kControlPortB: {
      // Bit 4 toggles with every memory refresh (15 µs); programs time short
      // delays with it.
      const bool refresh = (clock_.now / (15 * kTicksPerMicrosecond)) & 1;
      return static_cast<std::uint8_t>((port_b_ & 0x0F) | (refresh ? 0x10 : 0x00));
    }
    case kStatusPort:
      // Bits 2 and 4 always read set; only bit 0 follows the output buffer.
      return static_cast<std::uint8_t>(0x14 | (output_full_ ? 0x01 : 0x00));
    default:
      return 0xFF;
  }
}

void KeyboardController::WritePort(std::uint16_t port, std::uint8_t value) {
  if (port != kControlPortB) return;  // controller commands are not needed here
  if (value & 0x80) TakeOutput();     // keyboard acknowledge
  port_b_ = value;
}

}  // namespace glassmag::platform
