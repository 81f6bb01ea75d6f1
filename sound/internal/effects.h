// The effect commands: a row step run once while the row is decoded, and a
// tick step run on the ticks that follow. Both are looked up by the S3M
// command number (1 = A .. 20 = T) in a table; other numbers do nothing.
//
// | cmd | row step                      | tick step                       | skips first tick |
// |-----|-------------------------------|---------------------------------|------------------|
// | A   | speed                         | -                               | -                |
// | B   | order jump                    | -                               | -                |
// | C   | pattern break                 | -                               | -                |
// | D   | fine slide D0F                | volume slide                    | yes              |
// | E F | -                             | period slide                    | yes              |
// | G   | portamento speed              | tone portamento                 | no               |
// | H   | vibrato speed and depth       | vibrato                         | yes              |
// | J   | -                             | arpeggio                        | no               |
// | K   | as D, vibrato goes on         | volume slide, vibrato           | yes              |
// | L   | -                             | volume slide, tone portamento   | yes              |
// | O   | sample offset                 | -                               | -                |
// | Q   | retrigger count               | retrigger with volume change    | yes              |
// | S   | SDx holds the row's note back | SC cut, SD delay, SE row delay  | no               |
// | T   | tempo                         | -                               | -                |
#pragma once

#include <array>
#include <cstdint>

#include "sound/driver_state.h"
#include "sound/internal/gf1_layer.h"
#include "sound/tick_timer.h"

namespace glassmag::sound {

inline constexpr std::uint8_t kLastCommandWithSteps = 20;  // T

namespace command {
inline constexpr std::uint8_t kA = 1, kB = 2, kC = 3, kD = 4, kE = 5, kF = 6, kG = 7, kH = 8, kJ = 10, kK = 11, kL = 12,
                              kO = 15, kQ = 17, kS = 19, kT = 20;
}  // namespace command

class Effects {
 public:
  Effects(DriverState& state, Gf1Layer& gf1, TickTimer& timer) : state_(state), gf1_(gf1), timer_(timer) {}

  void RowStep(int channel, std::uint8_t command, std::uint8_t info);
  void TickStep(int channel);

 private:
  using RowFn = void (Effects::*)(ChannelState&, std::uint8_t info);
  using TickFn = void (Effects::*)(int channel, ChannelState&);

  void RowNone(ChannelState&, std::uint8_t) {}
  void RowSpeed(ChannelState& ch, std::uint8_t info);
  void RowJump(ChannelState& ch, std::uint8_t info);
  void RowBreak(ChannelState& ch, std::uint8_t info);
  void RowVolumeSlide(ChannelState& ch, std::uint8_t info);
  void RowPortaSpeed(ChannelState& ch, std::uint8_t info);
  void RowVibrato(ChannelState& ch, std::uint8_t info);
  void RowOffset(ChannelState& ch, std::uint8_t info);
  void RowRetrig(ChannelState& ch, std::uint8_t info);
  void RowSpecial(ChannelState& ch, std::uint8_t info);
  void RowTempo(ChannelState& ch, std::uint8_t info);

  void TickNone(int, ChannelState&) {}
  void TickVolumeSlide(int channel, ChannelState& ch);
  void TickSlideUp(int channel, ChannelState& ch);
  void TickSlideDown(int channel, ChannelState& ch);
  void TickTonePorta(int channel, ChannelState& ch);
  void TickVibrato(int channel, ChannelState& ch);
  void TickArpeggio(int channel, ChannelState& ch);
  void TickRetrig(int channel, ChannelState& ch);
  void TickSpecial(int channel, ChannelState& ch);

  void VolumeSlide(int channel, ChannelState& ch);
  void PeriodSlide(int channel, ChannelState& ch, int direction);
  void TonePorta(int channel, ChannelState& ch);
  void Vibrato(int channel, ChannelState& ch);
  void WriteVolume(int channel, const ChannelState& ch);
  bool FirstTick() const { return state_.Flag(flags::kRowJustRead); }

  static const std::array<RowFn, kLastCommandWithSteps + 1> kRowSteps;
  static const std::array<TickFn, kLastCommandWithSteps + 1> kTickSteps;

  DriverState& state_;
  Gf1Layer& gf1_;
  TickTimer& timer_;
};

}  // namespace glassmag::sound
