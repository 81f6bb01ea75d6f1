// The playback sequencer: the timer tick, the row step that reads one row of
// the packed pattern, and the move to the next order-list entry.
//
// Packed pattern: a length word (not used), then 64 rows; a row is events
// ended by a 0 byte. An event's what-byte holds the channel in bits 0..4;
// 20h: note and instrument follow, 40h: volume, 80h: command and info.
// Note FEh is note off, FFh no note.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "sound/driver_state.h"
#include "sound/internal/effects.h"
#include "sound/internal/gf1_layer.h"
#include "sound/tick_timer.h"

namespace glassmag::sound {

class Sequencer {
 public:
  Sequencer(platform::Pc& pc, DriverState& state, Gf1Layer& gf1, TickTimer& timer)
      : pc_(pc), state_(state), gf1_(gf1), effects_(state, gf1, timer) {}

  // IRQ 0 while playing: effects of this tick, then the countdown to the
  // next row, then the end of interrupt.
  void SequencerTick();
  void RowStep();
  // Row 0 of the pattern that the order entry at OrderPosition names.
  void NextOrder();

 private:
  void TickEffects();
  void DecodeRow();
  void DecodeEvent(std::uint8_t what, std::uint16_t& offset);
  void EndVibrato();
  void UpdateVoices();
  void FadeAndStop(int voice);
  std::uint8_t PatternByte(std::uint16_t offset) const;
  std::uint8_t OrderEntry(std::uint16_t index) const;
  std::uint8_t DefaultVolume(std::uint8_t instrument) const;

  platform::Pc& pc_;
  DriverState& state_;
  Gf1Layer& gf1_;
  Effects effects_;
};

}  // namespace glassmag::sound
