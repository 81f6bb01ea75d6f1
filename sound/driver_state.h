// Everything the sound driver keeps: timing, play position, the channels and
// the instruments. One instance lives as long as the driver; nothing in it is
// allocated.
#pragma once

#include <array>
#include <cstdint>

#include "formats/s3m.h"
#include "sound/internal/gf1_layer.h"
#include "sound/internal/module_view.h"
#include "sound/pitch_tables.h"

namespace glassmag::sound {

inline constexpr int kInstrumentSlots = 99;
inline constexpr std::uint8_t kWaveTableDevice = 1;  // the only device code the driver plays on

// DriverFlags bits.
namespace flags {
inline constexpr std::uint16_t kBreakPending = 0x0008;
inline constexpr std::uint16_t kPortaNote = 0x0080;
inline constexpr std::uint16_t kRowJustRead = 0x0100;
inline constexpr std::uint16_t kInstrumentGiven = 0x0200;
inline constexpr std::uint16_t kPlaying = 0x0400;
}  // namespace flags

// ChannelState::pending bits: what UpdateVoices does to the voice.
namespace pending {
inline constexpr std::uint8_t kTrigger = 1;
inline constexpr std::uint8_t kSetVolume = 2;
inline constexpr std::uint8_t kNoteOff = 4;
}  // namespace pending

struct ChannelState {
  std::uint8_t instrument = 0;  // 0-based slot
  std::uint8_t volume = 0;      // 0..64
  std::uint16_t period = 0;
  std::uint16_t porta_target = 0;
  std::uint8_t command = 0;  // 1 = A .. 26 = Z, 0 = none
  std::uint8_t info_memory = 0;
  std::uint8_t porta_speed = 0;
  std::uint8_t vibrato_info = 0;
  std::uint8_t vibrato_pos = 0;
  bool vibrato_running = false;
  bool vibrato_applied = false;
  std::uint8_t arpeggio_step = 0;
  std::uint8_t retrig_count = 0;
  std::uint16_t sample_offset = 0;  // ChannelSampleOffset
  std::uint8_t pending = 0;
};

struct DriverState {
  std::uint16_t driver_flags = 0;
  std::uint8_t device_code = 0;
  std::uint16_t card_port = 0;

  // The module and what the loader read from it.
  ModuleView module;
  bool module_loaded = false;  // a LoadModule that succeeded
  std::uint16_t order_count = 0;
  std::uint8_t instrument_count = 0;
  std::uint8_t channel_count = 0;

  // Timing.
  std::uint16_t speed = 0;
  std::uint16_t tick_rate = 0;
  std::uint16_t tick_countdown = 0;

  // Play position.
  std::uint16_t order_position = 0;
  std::uint16_t pattern_paragraph = 0;
  std::uint16_t pattern_offset = 0;
  std::uint8_t row_number = 0;
  // Row steps so far, for whoever watches the driver (the song player
  // finds a song's end by them: a jump on a pattern's first row back to its
  // own entry leaves every other part of the position as it was). The
  // driver itself never reads it.
  std::uint32_t rows_read = 0;

  std::array<std::uint8_t, formats::kS3mChannels> channel_pan_left{};
  std::array<std::uint16_t, kInstrumentSlots> instrument_c2spd = [] {
    std::array<std::uint16_t, kInstrumentSlots> rates{};
    rates.fill(formats::kS3mStandardC2SpdHz);
    return rates;
  }();
  std::array<SamplePlacement, kInstrumentSlots> samples{};
  std::array<ChannelState, formats::kS3mChannels> channels{};

  bool Flag(std::uint16_t bit) const { return (driver_flags & bit) != 0; }
  void SetFlag(std::uint16_t bit) { driver_flags = static_cast<std::uint16_t>(driver_flags | bit); }
  void ClearFlag(std::uint16_t bit) { driver_flags = static_cast<std::uint16_t>(driver_flags & ~bit); }
};

}  // namespace glassmag::sound
