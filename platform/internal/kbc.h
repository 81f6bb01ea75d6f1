// Keyboard controller (8042) and system control port B.
//
// | port | dir | register                                                    |
// |------|-----|-------------------------------------------------------------|
// | 60h  | r   | the last byte received from the keyboard (reading does not  |
// |      |     | change it; it empties the output buffer)                   |
// | 61h  | rw  | system control port B; a pulse on bit 7 acknowledges the   |
// |      |     | keyboard byte (empties the output buffer)                  |
// | 64h  | r   | status: bit 0 output buffer full                            |
//
// Bytes from the keyboard queue up; each enters the output buffer, and raises
// IRQ 1, once the previous one was taken and the serial line has had time to
// carry it (about a millisecond a byte).
#pragma once

#include <cstdint>
#include <deque>

#include "platform/clock.h"
#include "platform/internal/device.h"

namespace glassmag::platform {

class KeyboardController : public PortDevice, public TimedDevice {
 public:
  static constexpr std::uint16_t kDataPort = 0x60;
  static constexpr std::uint16_t kControlPortB = 0x61;
  static constexpr std::uint16_t kStatusPort = 0x64;
  static constexpr int kIrq = 1;
  static constexpr Ticks kByteTransferPs = 1'000 * kTicksPerMicrosecond;
  // The keyboard's own buffer: bytes beyond it are lost, as on the real part.
  static constexpr std::size_t kKeyboardBufferBytes = 16;

  KeyboardController(const Clock& clock, IrqLine& irq);

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;
  Ticks NextEventTime() const override;
  void FireEvent() override;

  // A byte sent by the keyboard now.
  void Receive(std::uint8_t byte);

  std::uint8_t LastByte() const { return data_; }
  bool OutputFull() const { return output_full_; }
  std::size_t Queued() const { return queue_.size(); }

 private:
  void TakeOutput();

  const Clock& clock_;
  IrqLine& irq_;
  std::deque<std::uint8_t> queue_;
  // After its self-test the keyboard sends AAh, which stays in the port until a key.
  std::uint8_t data_ = 0xAA;
  bool output_full_ = false;
  Ticks line_free_at_ = 0;  // the next byte cannot arrive before this
  std::uint8_t port_b_ = 0x00;
};

}  // namespace glassmag::platform
