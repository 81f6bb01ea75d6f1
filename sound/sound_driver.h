// The sound driver: the command entry point, the timer hook and the state of
// the music, for the wave-table card (device 1).
//
// | code | command    | device 1                                         |
// |------|------------|--------------------------------------------------|
// | 0    | None       | nothing                                          |
// | 1    | Init       | device and port, card reset                      |
// | 2    | Start      | unmask IRQs; if stopped: row, hook IRQ 0, timer  |
// | 3    | Stop       | unhook IRQ 0, timer to 18.2 Hz, card reset       |
// | 4..6 | Poll, Hold, Resume | nothing                                  |
// | 7    | LoadModule | tables, samples to card memory, first position   |
// | 8    | SetOrder   | play position to an order entry, row 0           |
// | 9+   | -          | nothing                                          |
//
// Where a module or a caller goes beyond what the format and the calling
// order promise, the driver stays safe rather than guess:
// - LoadModule reads the header and instrument fields at their full width and
//   checks, before it changes anything, that the header, the order list, the
//   instrument and pattern parapointers and every instrument header lie
//   inside the image, that there are at most 99 instruments, that every order
//   entry names a pattern the module has, and that the samples fit the card's
//   1 MB; last_load() says which check failed and where. A list with no
//   pattern before its end fails after the header values took effect.
// - A sample is cut to what the image holds and to 65,023 bytes (its length
//   plus 512 must fit 16 bits), its loop to the sample; AdLib, empty and
//   packed instruments are silent; a C2SPD above 16 bits plays at 65,535.
// - The 512 bytes uploaded past a sample that ends near the image's end are
//   filled with silence (80h before the sign flip).
// - Loop words of an instrument without the loop flag count as 0; the image
//   is not written to, since it may be a read-only copy.
// - A module that failed to load is never played: Start and SetOrder refuse.
//   Init refuses any device but the wave-table card.
// - Reads past the image give 0: a pattern there has empty rows, and a
//   pattern parapointer of 0 (the format's empty pattern) too. A row stops
//   after 128 events. An order index past the list reads as its end marker;
//   a list with no pattern at all leaves the position where it was.
// - Instrument numbers above 99 are ignored; a slot above the module's
//   instruments has default volume 0 (its sample is empty anyway). Volume
//   bytes above 64 count as 64; semitones 12..15 are no note.
// - A speed of 0 in the header is taken as 6; A00 keeps the speed.
// - A tick rate below 19 (tempo below 48) runs the timer at its slowest,
//   divisor 65536.
// - NotePeriod saturates at 0xFFFF (a C2SPD of 0 or a quotient too large).
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"
#include "sound/driver_state.h"
#include "sound/internal/gf1_layer.h"
#include "sound/internal/sequencer.h"
#include "sound/module_loader.h"
#include "sound/sound_command.h"
#include "sound/tick_timer.h"

namespace glassmag::sound {

class WaveTableDriver : public SoundDriver {
 public:
  static constexpr std::uint16_t kTimerVectorOffset = 8 * 4;  // 0000:0020h, IRQ 0
  static constexpr std::uint8_t kDeviceCodeMask = 0x3F;

  explicit WaveTableDriver(platform::Pc& pc);

  bool Command(SoundCommand command, const SoundArgs& args) override;

  // What the tests and the player look at.
  const DriverState& state() const { return state_; }
  const LoadResult& last_load() const { return last_load_; }
  std::uint32_t tick_address() const { return tick_address_; }
  std::uint32_t saved_timer_vector() const { return saved_timer_vector_; }
  Gf1Layer& gf1() { return gf1_; }
  Sequencer& sequencer() { return sequencer_; }

 private:
  using Handler = bool (WaveTableDriver::*)(const SoundArgs&);

  bool Nothing(const SoundArgs&) { return true; }
  bool Init(const SoundArgs& args);
  bool Start(const SoundArgs& args);
  bool Stop(const SoundArgs& args);
  bool LoadModule(const SoundArgs& args);
  bool SetOrder(const SoundArgs& args);

  static const std::array<Handler, 9> kHandlers;

  platform::Pc& pc_;
  DriverState state_;
  Gf1Layer gf1_;
  TickTimer timer_;
  Sequencer sequencer_;
  LoadResult last_load_;
  std::uint32_t tick_address_;      // SequencerTick, placed once
  std::uint32_t tick_handler_ = 0;  // what Start hooks; set by Init
  std::uint32_t saved_timer_vector_ = 0;
};

}  // namespace glassmag::sound
