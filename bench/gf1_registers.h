// The card's register file as the benchmarks and the sweep program drive it:
// select a register at base + 103h, then write its byte (105h) or word (104h).
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace bench {

constexpr std::uint16_t kGf1Base = 0x240;

inline void Gf1Reg8(glassmag::platform::Pc& pc, std::uint8_t reg, std::uint8_t value) {
  pc.Out(kGf1Base + 0x103, reg);
  pc.Out(kGf1Base + 0x105, value);
}

inline void Gf1Reg16(glassmag::platform::Pc& pc, std::uint8_t reg, std::uint16_t value) {
  pc.Out(kGf1Base + 0x103, reg);
  pc.OutWord(kGf1Base + 0x104, value);
}

}  // namespace bench
