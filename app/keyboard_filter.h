// The keyboard filter on IRQ 1: only the presses of the magazine's eight keys
// reach the BIOS's keyboard handler; every other byte is acknowledged and
// dropped. Port 60h itself still shows the last byte, passed or dropped.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace glassmag::app {

// Scan codes (set 1 make codes) that are passed on, in the order tested.
inline constexpr std::array<std::uint8_t, 8> kPassedKeys = {
    0x01,  // Esc: end the program
    0x02,  // 1: text 1
    0x03,  // 2: text 2
    0x04,  // 3: text 3
    0x0F,  // Tab: the picture screen
    0x3B,  // F1: text 1
    0x3C,  // F2: text 2
    0x3D,  // F3: text 3
};

bool IsPassedKey(std::uint8_t scan_code);

class KeyboardFilter {
 public:
  static constexpr std::uint16_t kKeyboardVectorOffset = 9 * 4;  // 0000:0024h

  explicit KeyboardFilter(platform::Pc& pc);

  void InstallKeyboardFilter();
  void RemoveKeyboardFilter();
  std::uint32_t saved_vector() const { return saved_keyboard_vector_; }
  std::uint32_t address() const { return address_; }

 private:
  void Handler();

  platform::Pc& pc_;
  std::uint32_t address_;
  std::uint32_t saved_keyboard_vector_ = 0;
};

}  // namespace glassmag::app
