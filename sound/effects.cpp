/*
 * Runs the effect commands through two tables of member pointers indexed by the command number.
 * Row steps mostly store parameters in ChannelState or DriverState. Tick steps change a channel's
 * period or volume and send the result to the card through Gf1Layer. FirstTick reads kRowJustRead,
 * so the steps that skip the first tick depend on the caller setting that flag on the tick the row
 * is read. A step that applies only once sets ch.command to 0, and later ticks then dispatch to
 * TickNone.
 */
#include "sound/internal/effects.h"

#include <algorithm>

#include "formats/s3m.h"
#include "sound/pitch_tables.h"

namespace glassmag::sound {
namespace {

constexpr std::uint8_t kFineVolumeDown = 0x0F;  // D0F: 15 down on the row too
constexpr int kFineVolumeStep = 15;
constexpr std::uint8_t kFinePrefix = 0xF0;
constexpr std::uint8_t kExtraFinePrefix = 0xE0;
// For example, a slide of 5 moves the period by 20 units per tick.
constexpr int kPeriodUnitsPerSlideStep = 4;
constexpr std::uint8_t kSpecialCut = 0xC;
constexpr std::uint8_t kSpecialDelay = 0xD;
constexpr std::uint8_t kSpecialRowDelay = 0xE;
constexpr std::uint8_t kRetrigWithoutRestart = 8;
constexpr int kVibratoPositions = 0x80;

int High(std::uint8_t v) { return v >> 4; }
int Low(std::uint8_t v) { return v & 0x0F; }
// Slides may go below 0 or above the maximum in int, so the result is clamped rather than left to
// wrap in the 8-bit field.
std::uint8_t ClampVolume(int v) { return static_cast<std::uint8_t>(std::clamp<int>(v, 0, formats::kS3mMaxVolume)); }
std::uint16_t ClampPeriod(std::int32_t p) {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(p, kPeriodMin, kPeriodMax));
}

// Volume change of a retrigger, by the high nibble of its info byte.
int RetrigVolume(int x, int volume) {
  // The caller clamps the result: x = 6 with volume 48 gives 32, and x = Eh with volume 50 gives
  // 75 before ClampVolume.
  switch (x) {
    case 0x1:
      return volume - 1;
    case 0x2:
      return volume - 2;
    case 0x3:
      return volume - 4;
    case 0x4:
      return volume - 8;
    case 0x5:
      return volume - 16;
    case 0x6:
      return volume * 2 / 3;
    case 0x7:
      return volume / 2;
    case 0x9:
      return volume + 1;
    case 0xA:
      return volume + 2;
    case 0xB:
      return volume + 4;
    case 0xC:
      return volume + 8;
    case 0xD:
      return volume + 16;
    case 0xE:
      return volume * 3 / 2;
    case 0xF:
      return volume * 2;
    default:
      return volume;  // 0 and 8: unchanged
  }
}

}  // namespace

// The position of each entry is its command number: entry 0 is no command and entry 20 is T. The
// order must follow the letters.
const std::array<Effects::RowFn, kLastCommandWithSteps + 1> Effects::kRowSteps = {
    &Effects::RowNone,         // -
    &Effects::RowSpeed,        // A
    &Effects::RowJump,         // B
    &Effects::RowBreak,        // C
    &Effects::RowVolumeSlide,  // D
    &Effects::RowNone,         // E
    &Effects::RowNone,         // F
    &Effects::RowPortaSpeed,   // G
    &Effects::RowVibrato,      // H
    &Effects::RowNone,         // I
    &Effects::RowNone,         // J
    &Effects::RowVolumeSlide,  // K
    &Effects::RowNone,         // L
    &Effects::RowNone,         // M
    &Effects::RowNone,         // N
    &Effects::RowOffset,       // O
    &Effects::RowNone,         // P
    &Effects::RowRetrig,       // Q
    &Effects::RowNone,         // R
    &Effects::RowSpecial,      // S
    &Effects::RowTempo,        // T
};

// The order follows the same rule as kRowSteps.
const std::array<Effects::TickFn, kLastCommandWithSteps + 1> Effects::kTickSteps = {
    &Effects::TickNone,         // -
    &Effects::TickNone,         // A
    &Effects::TickNone,         // B
    &Effects::TickNone,         // C
    &Effects::TickVolumeSlide,  // D
    &Effects::TickSlideUp,      // E
    &Effects::TickSlideDown,    // F
    &Effects::TickTonePorta,    // G
    &Effects::TickVibrato,      // H
    &Effects::TickNone,         // I
    &Effects::TickArpeggio,     // J
    &Effects::TickVolumeSlide,  // K
    &Effects::TickVolumeSlide,  // L
    &Effects::TickNone,         // M
    &Effects::TickNone,         // N
    &Effects::TickNone,         // O
    &Effects::TickNone,         // P
    &Effects::TickRetrig,       // Q
    &Effects::TickNone,         // R
    &Effects::TickSpecial,      // S
    &Effects::TickNone,         // T
};

void Effects::RowStep(int channel, std::uint8_t command, std::uint8_t info) {
  // Commands above T have no row step here.
  if (command > kLastCommandWithSteps) return;
  (this->*kRowSteps[command])(state_.channels[static_cast<std::size_t>(channel)], info);
}

void Effects::TickStep(int channel) {
  ChannelState& ch = state_.channels[static_cast<std::size_t>(channel)];
  if (ch.command > kLastCommandWithSteps) return;  // U..Z and beyond have no tick step
  (this->*kTickSteps[ch.command])(channel, ch);
}

// ---- row steps

void Effects::RowSpeed(ChannelState& ch, std::uint8_t info) {
  ch.command = 0;
  // A00 keeps the speed: a speed of 0 would stretch the row to 65536 ticks.
  if (info == 0) return;
  state_.speed = info;
  TickTimer::RestartRowTimer(state_);
}

void Effects::RowJump(ChannelState& ch, std::uint8_t info) {
  // Only the order position and kBreakPending are set here. The jump happens when the caller acts
  // on the flag.
  state_.order_position = info;
  state_.SetFlag(flags::kBreakPending);
  ch.command = 0;
}

// Only the pending flag is set; the info byte is not read here.
void Effects::RowBreak(ChannelState& ch, std::uint8_t) {
  state_.SetFlag(flags::kBreakPending);
  ch.command = 0;
}

void Effects::RowVolumeSlide(ChannelState& ch, std::uint8_t) {
  // K keeps the vibrato going with the vibrato info already stored.
  if (ch.command == command::kK) ch.vibrato_running = true;
  // The row applies D0F at once when the stored info is exactly 0Fh: 40 becomes 25, and 10 becomes
  // 0.
  if (ch.info_memory == kFineVolumeDown) ch.volume = ClampVolume(ch.volume - kFineVolumeStep);
}

void Effects::RowPortaSpeed(ChannelState& ch, std::uint8_t info) {
  // G00 keeps the previous portamento speed.
  if (info != 0) ch.porta_speed = info;
}

void Effects::RowVibrato(ChannelState& ch, std::uint8_t info) {
  ch.vibrato_running = true;
  if (info == 0) return;
  // Only the nonzero nibbles replace the stored ones: with 43h stored, H05 gives 45h, H60 gives
  // 63h, and H72 gives 72h.
  if (High(info) == 0) {
    ch.vibrato_info = static_cast<std::uint8_t>((ch.vibrato_info & 0xF0) | Low(info));
  } else if (Low(info) == 0) {
    ch.vibrato_info = static_cast<std::uint8_t>((ch.vibrato_info & 0x0F) | (info & 0xF0));
  } else {
    ch.vibrato_info = info;
  }
}

void Effects::RowOffset(ChannelState& ch, std::uint8_t info) {
  // The info byte counts 256-byte steps, so O20 gives a byte offset of 2000h.
  ch.sample_offset = static_cast<std::uint16_t>(info << 8);
}

// A low nibble of 0 wraps to 255 at the first decrement in TickRetrig.
void Effects::RowRetrig(ChannelState& ch, std::uint8_t info) { ch.retrig_count = static_cast<std::uint8_t>(Low(info)); }

void Effects::RowSpecial(ChannelState& ch, std::uint8_t info) {
  // SDx: the row's note waits for its tick instead of starting now.
  if (High(info) == kSpecialDelay) ch.pending = 0;
}

void Effects::RowTempo(ChannelState&, std::uint8_t info) {
  // tick_rate is stored before the row timer restarts, and the hardware timer is then reprogrammed
  // with the new rate.
  state_.tick_rate = static_cast<std::uint16_t>(formats::S3mTickRateHz(info));
  TickTimer::RestartRowTimer(state_);
  timer_.ProgramTickTimer(state_.tick_rate);
}

// ---- tick steps

void Effects::WriteVolume(int channel, const ChannelState& ch) {
  // The 0..64 channel volume indexes kGf1VolumeTable, and the card ramps to that level instead of
  // jumping to it.
  gf1_.Gf1RampVolume(channel, kGf1VolumeTable[ch.volume]);
}

void Effects::VolumeSlide(int channel, ChannelState& ch) {
  const std::uint8_t m = ch.info_memory;
  const int x = High(m);
  const int y = Low(m);
  int volume = ch.volume;
  // The order of the tests picks the case. F4h falls by 4 once and ends the command. 3Fh or 42h,
  // with both nibbles set, rise by the high nibble once and end it. 40h rises by 4 on each tick,
  // and 04h falls by 4 on each tick. F0h reaches the third case and rises by 15 on each tick.
  if (m > kFinePrefix) {
    volume -= y;
    ch.command = 0;
  } else if (x != 0 && y != 0) {
    volume += x;
    ch.command = 0;
  } else if (m >= 0x10) {
    volume += x;
  } else {
    volume -= y;
  }
  ch.volume = ClampVolume(volume);
  WriteVolume(channel, ch);
}

void Effects::TickVolumeSlide(int channel, ChannelState& ch) {
  if (FirstTick()) return;
  VolumeSlide(channel, ch);
  // A fine slide has cleared the command: vibrato or portamento end with it.
  if (ch.command == command::kK) Vibrato(channel, ch);
  if (ch.command == command::kL) TonePorta(channel, ch);
}

void Effects::PeriodSlide(int channel, ChannelState& ch, int direction) {
  const std::uint8_t m = ch.info_memory;
  int amount = 0;
  // FF2 moves the period by 8 once and FE3 by 3 once, and both end the command. F05 moves it by 20
  // on each tick. F0h moves it by 0 and ends the command.
  if (m >= kFinePrefix) {
    amount = kPeriodUnitsPerSlideStep * Low(m);
    ch.command = 0;
  } else if (m >= kExtraFinePrefix) {
    amount = Low(m);
    ch.command = 0;
  } else {
    amount = kPeriodUnitsPerSlideStep * m;
  }
  // E passes +1, adding to the period, and F passes -1. The result is held within
  // kPeriodMin..kPeriodMax.
  ch.period = ClampPeriod(static_cast<std::int32_t>(ch.period) + direction * amount);
  gf1_.Gf1SetFrequency(channel, ch.period);
}

void Effects::TickSlideUp(int channel, ChannelState& ch) {
  if (!FirstTick()) PeriodSlide(channel, ch, +1);
}

void Effects::TickSlideDown(int channel, ChannelState& ch) {
  if (!FirstTick()) PeriodSlide(channel, ch, -1);
}

void Effects::TonePorta(int channel, ChannelState& ch) {
  if (ch.period == ch.porta_target) return;
  // For example, period 1000, target 900 and speed 10 give a step of 40: 960, then 920, then 900,
  // after which nothing more is written.
  const std::int32_t step = kPeriodUnitsPerSlideStep * ch.porta_speed;
  const std::int32_t target = ch.porta_target;
  std::int32_t next = ch.period;
  if (next < target) {
    next = std::min(next + step, target);
  } else {
    next -= step;
    if (next < target) next = target;  // also a result below 0
  }
  // A result outside the period range snaps straight to the target.
  if (next > kPeriodMax || next < kPeriodMin) next = target;
  ch.period = ClampPeriod(next);
  gf1_.Gf1SetFrequency(channel, ch.period);
}

// Unlike the slides, tone portamento also runs on the tick the row is read.
void Effects::TickTonePorta(int channel, ChannelState& ch) { TonePorta(channel, ch); }

void Effects::Vibrato(int channel, ChannelState& ch) {
  ch.vibrato_applied = true;
  const int speed = High(ch.vibrato_info);
  // The position wraps at 80h: speed 5 at position 120 moves to 130 & 7Fh = 2.
  ch.vibrato_pos = static_cast<std::uint8_t>((ch.vibrato_pos + 2 * speed) & (kVibratoPositions - 1));
  const int offset = VibratoOffset(Low(ch.vibrato_info), ch.vibrato_pos);
  // Only the value sent to the card carries the offset; ch.period keeps the base pitch for the
  // next tick.
  gf1_.Gf1SetFrequency(channel, static_cast<std::uint16_t>(ch.period + offset));
}

void Effects::TickVibrato(int channel, ChannelState& ch) {
  if (!FirstTick()) Vibrato(channel, ch);
}

void Effects::TickArpeggio(int channel, ChannelState& ch) {
  // The step runs 1, 2, 0: the base period, then the high nibble in semitones, then the low
  // nibble. The first call after a reset of the step lands on 1.
  ch.arpeggio_step = static_cast<std::uint8_t>((ch.arpeggio_step + 1) % 3);
  std::uint16_t period = ch.period;
  if (ch.arpeggio_step == 1) period = SemitoneStep(ch.period, High(ch.info_memory));
  if (ch.arpeggio_step == 2) period = SemitoneStep(ch.period, Low(ch.info_memory));
  gf1_.Gf1SetFrequency(channel, period);
}

void Effects::TickRetrig(int channel, ChannelState& ch) {
  if (FirstTick()) return;
  // Q34 sets a count of 4. On the ticks after the row it goes 3, 2, 1, 0, and at 0 the volume
  // drops by 4, the count reloads to 4 and the sample restarts from its beginning.
  ch.retrig_count = static_cast<std::uint8_t>(ch.retrig_count - 1);
  if (ch.retrig_count != 0) return;
  const int x = High(ch.info_memory);
  ch.retrig_count = static_cast<std::uint8_t>(Low(ch.info_memory));
  ch.sample_offset = 0;
  ch.volume = ClampVolume(RetrigVolume(x, ch.volume));
  // A high nibble of 8 leaves both the volume and the voice as they are, and only the count
  // reloads.
  if (x == kRetrigWithoutRestart) return;
  gf1_.Gf1StopVoice(channel);
  gf1_.Gf1StartVoice(channel, state_.samples[ch.instrument], ch.sample_offset);
  WriteVolume(channel, ch);
}

void Effects::TickSpecial(int channel, ChannelState& ch) {
  const int kind = High(ch.info_memory);
  const int y = Low(ch.info_memory);
  // The countdown is kept by rewriting the low nibble of info_memory. SC3 becomes C2, then C1, and
  // the third call cuts. SC0 and SC1 cut on the first call, because this step does not skip the
  // first tick.
  const int remaining = y - 1;
  if (kind == kSpecialCut) {
    if (remaining > 0) {
      ch.info_memory = static_cast<std::uint8_t>(kSpecialCut << 4 | remaining);
      return;
    }
    ch.command = 0;
    // The volume stays: the next volume write brings the sound back.
    gf1_.Gf1RampVolume(channel, kSilentLevel);
  } else if (kind == kSpecialDelay) {
    if (remaining > 0) {
      ch.info_memory = static_cast<std::uint8_t>(kSpecialDelay << 4 | remaining);
      return;
    }
    ch.command = 0;
    // The held-back note starts now, with its period, its sample offset and its volume.
    gf1_.Gf1StopVoice(channel);
    gf1_.Gf1SetFrequency(channel, ch.period);
    gf1_.Gf1StartVoice(channel, state_.samples[ch.instrument], ch.sample_offset);
    WriteVolume(channel, ch);
  } else if (kind == kSpecialRowDelay) {
    // The current countdown is scaled once, since the command is then cleared: a countdown of 6
    // with SE2 becomes 18.
    state_.tick_countdown = static_cast<std::uint16_t>(state_.tick_countdown * (y + 1));
    ch.command = 0;
  }
}

}  // namespace glassmag::sound
