// A card that answers the probe: register select, 16- and 8-bit data and a
// DRAM data port at a base port, with byte memory. Enough for the magazine
// to find it; it plays nothing.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/pc.h"

namespace glassmag::testing {

class FakeCard : public platform::PortDevice {
 public:
  explicit FakeCard(std::uint16_t base) : base_(base) {
    for (int i = 0; i < 8; ++i) ports_[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(base + 0x100 + i);
  }
  void Attach(platform::Pc& pc) { pc.AttachCard(ports_, this); }

  std::uint8_t ReadPort(std::uint16_t port) override {
    if (port == base_ + 0x107) return dram_[Address()];
    return 0xFF;
  }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    const int offset = port - base_;
    if (offset == 0x103) select_ = value;
    if (offset == 0x104) regs_[select_] = static_cast<std::uint16_t>((regs_[select_] & 0xFF00) | value);
    if (offset == 0x105) regs_[select_] = static_cast<std::uint16_t>((regs_[select_] & 0x00FF) | value << 8);
    if (offset == 0x107) dram_[Address()] = value;
  }
  std::uint8_t Dram(std::uint32_t address) { return dram_[address]; }

 private:
  std::uint32_t Address() {
    // 8-bit registers take their value in the high data byte.
    return (static_cast<std::uint32_t>(regs_[0x44] >> 8) & 0x0F) << 16 | regs_[0x43];
  }

  std::uint16_t base_;
  std::array<std::uint16_t, 8> ports_{};
  std::array<std::uint16_t, 256> regs_{};
  std::uint8_t select_ = 0;
  std::unordered_map<std::uint32_t, std::uint8_t> dram_;
};

}  // namespace glassmag::testing
