// Looking for the wave-table card, and the notice when there is none.
#pragma once

#include <cstdint>

#include "display/video.h"
#include "platform/pc.h"

namespace glassmag {

class CardProbe {
 public:
  static constexpr std::uint16_t kFirstPort = 0x210;
  static constexpr std::uint16_t kLastPort = 0x260;
  static constexpr std::uint16_t kPortStep = 0x10;
  static constexpr int kNoticeFrames = 280;  // about four seconds in text mode

  CardProbe(platform::Pc& pc, Video& video) : pc_(pc), video_(video) {}

  // The base port of the first card that keeps a byte in its memory, or 0.
  std::uint16_t FindCard();
  // Prints the notice, waits 280 frames, and gives 0 (no port).
  std::uint16_t NoCardNotice();
  // Seven reads of port 300h: the time the card needs between reset steps.
  void Gf1Delay();

 private:
  void WriteRegister8(std::uint16_t base, std::uint8_t reg, std::uint8_t value);
  void WriteRegister16(std::uint16_t base, std::uint8_t reg, std::uint16_t value);
  void PokeDram(std::uint16_t base, std::uint32_t address, std::uint8_t value);
  std::uint8_t PeekDram(std::uint16_t base, std::uint32_t address);

  platform::Pc& pc_;
  Video& video_;
};

}  // namespace glassmag
