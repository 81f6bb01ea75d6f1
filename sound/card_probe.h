// Looking for the wave-table card, and the notice when there is none.
#pragma once

#include <cstdint>

#include "display/video.h"
#include "platform/pc.h"
#include "sound/internal/gf1_layer.h"

namespace glassmag::sound {

class CardProbe {
 public:
  static constexpr std::uint16_t kFirstPort = 0x210;
  static constexpr std::uint16_t kLastPort = 0x260;
  static constexpr std::uint16_t kPortStep = 0x10;
  static constexpr int kNoticeFrames = 280;  // about four seconds in text mode

  CardProbe(platform::Pc& pc, display::Video& video) : pc_(pc), video_(video), card_(pc) {}

  // The base port of the first card that keeps a byte in its memory, or 0.
  std::uint16_t FindCard();
  // Prints the notice, waits 280 frames, and gives 0 (no port).
  std::uint16_t NoCardNotice();

 private:
  platform::Pc& pc_;
  display::Video& video_;
  // The hardware layer's own sequences, aimed at each candidate port in turn:
  // the driver's port is not known yet.
  sound::Gf1Layer card_;
};

}  // namespace glassmag::sound
