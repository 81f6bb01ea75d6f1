#include "sound/sequencer.h"

#include <algorithm>

#include "sound/module_loader.h"
#include "sound/pitch_tables.h"

namespace glassmag::sound {
namespace {

constexpr std::uint8_t kChannelMask = 0x1F;
constexpr std::uint8_t kHasNote = 0x20;
constexpr std::uint8_t kHasVolume = 0x40;
constexpr std::uint8_t kHasCommand = 0x80;
constexpr std::uint8_t kNoteOff = 0xFE;
constexpr std::uint8_t kNoNote = 0xFF;
constexpr int kSemitonesPerOctave = 12;
constexpr int kFadeReads = 100;
// A row names each channel at most once; more events than this means the
// pattern is broken, and the row ends there rather than run on.
constexpr int kMaxEventsPerRow = 4 * kChannels;

}  // namespace

std::uint8_t Sequencer::PatternByte(std::uint16_t offset) const {
  // Parapointer 0 is the format's empty pattern (it is also what a pattern
  // parapointer past the end of the module reads as): every row is empty.
  if (state_.pattern_paragraph == 0) return 0;
  return state_.module.Byte(state_.pattern_paragraph * s3m::kParagraphBytes + offset);
}

std::uint8_t Sequencer::OrderEntry(std::uint16_t index) const {
  // Past the list (a jump or SetOrder beyond it) reads as its end marker.
  if (index >= state_.order_count) return s3m::kOrderEnd;
  return state_.module.Byte(s3m::kOrderList + index);
}

std::uint8_t Sequencer::DefaultVolume(std::uint8_t instrument) const {
  // A slot above the module's instruments has no header to read: it is
  // silent anyway, so it gets volume 0.
  if (instrument >= state_.instrument_count) return 0;
  const std::uint32_t header = InstrumentHeaderOffset(state_, instrument);
  return static_cast<std::uint8_t>(std::min<int>(state_.module.Byte(header + s3m::kDefaultVolume), kMaxVolume));
}

void Sequencer::SequencerTick() {
  TickEffects();
  state_.ClearFlag(flags::kRowJustRead);
  state_.tick_countdown = static_cast<std::uint16_t>(state_.tick_countdown - 1);
  if (state_.tick_countdown == 0) RowStep();
  pc_.Out(kPicCommand, kEndOfInterrupt);
}

void Sequencer::TickEffects() {
  for (int c = 0; c < state_.channel_count; ++c) {
    if (state_.channels[static_cast<std::size_t>(c)].command != 0) effects_.TickStep(c);
  }
}

void Sequencer::RowStep() {
  state_.SetFlag(flags::kRowJustRead);
  ++state_.rows_read;
  for (ChannelState& ch : state_.channels) {
    ch.command = 0;
    ch.arpeggio_step = 0;
  }
  state_.tick_countdown = state_.speed;
  state_.ClearFlag(flags::kBreakPending);
  for (ChannelState& ch : state_.channels) ch.vibrato_running = false;
  DecodeRow();
  EndVibrato();
  UpdateVoices();
  ++state_.row_number;
  if (state_.row_number >= kRowsPerPattern || state_.Flag(flags::kBreakPending)) NextOrder();
}

void Sequencer::DecodeRow() {
  std::uint16_t offset = state_.pattern_offset;
  for (int events = 0; events < kMaxEventsPerRow; ++events) {
    const std::uint8_t what = PatternByte(offset++);
    if (what == 0) break;
    DecodeEvent(what, offset);
  }
  state_.pattern_offset = offset;
}

void Sequencer::DecodeEvent(std::uint8_t what, std::uint16_t& offset) {
  const int c = what & kChannelMask;
  ChannelState& ch = state_.channels[static_cast<std::size_t>(c)];
  state_.ClearFlag(flags::kPortaNote | flags::kInstrumentGiven);

  if (what & kHasNote) {
    if (what & kHasCommand) {
      const std::uint16_t command_at = static_cast<std::uint16_t>(offset + 2 + ((what & kHasVolume) ? 1 : 0));
      if (PatternByte(command_at) == command::kG) state_.SetFlag(flags::kPortaNote);
    }
    std::uint8_t note = PatternByte(offset++);
    const std::uint8_t instrument = PatternByte(offset++);
    if (note == kNoteOff) {
      ch.pending |= pending::kNoteOff;
    } else {
      // Numbers above the 99 slots are ignored: the channel keeps its instrument.
      if (instrument != 0 && instrument <= kInstrumentSlots) {
        ch.instrument = static_cast<std::uint8_t>(instrument - 1);
        state_.SetFlag(flags::kInstrumentGiven);
      }
      // Semitones 12..15 are no notes.
      if (note != kNoNote && (note & 0x0F) >= kSemitonesPerOctave) note = kNoNote;
      const bool porta = state_.Flag(flags::kPortaNote);
      if (!porta && note != kNoNote) {
        ch.pending |= pending::kTrigger;
        ch.sample_offset = 0;
      }
      ch.pending |= pending::kSetVolume;
      if (note != kNoNote) {
        const std::uint16_t period = NotePeriod(note, state_.instrument_c2spd[ch.instrument]);
        if (porta) {
          ch.porta_target = period;
        } else {
          ch.period = period;
        }
      }
      if (state_.Flag(flags::kInstrumentGiven)) ch.volume = DefaultVolume(ch.instrument);
    }
  }
  if (what & kHasVolume) {
    ch.volume = static_cast<std::uint8_t>(std::min<int>(PatternByte(offset++), kMaxVolume));
    ch.pending |= pending::kSetVolume;
  }
  if (what & kHasCommand) {
    ch.command = PatternByte(offset++);
    const std::uint8_t info = PatternByte(offset++);
    if (info != 0) ch.info_memory = info;
    if (ch.command >= 1 && ch.command <= kLastCommandWithSteps) effects_.RowStep(c, ch.command, info);
  } else {
    ch.command = 0;
  }
}

void Sequencer::EndVibrato() {
  for (int c = 0; c < kChannels; ++c) {
    ChannelState& ch = state_.channels[static_cast<std::size_t>(c)];
    if (!ch.vibrato_applied || ch.vibrato_running) continue;
    ch.vibrato_applied = false;
    ch.vibrato_pos = 0;
    gf1_.Gf1SetFrequency(c, ch.period);
  }
}

void Sequencer::UpdateVoices() {
  for (int c = 0; c < state_.channel_count; ++c) {
    ChannelState& ch = state_.channels[static_cast<std::size_t>(c)];
    if (ch.pending & pending::kNoteOff) {
      ch.pending = 0;
      FadeAndStop(c);
      continue;
    }
    if (ch.pending & pending::kTrigger) {
      ch.pending &= static_cast<std::uint8_t>(~pending::kTrigger);
      FadeAndStop(c);
      gf1_.Gf1SetFrequency(c, ch.period);
      gf1_.Gf1StartVoice(c, state_.samples[ch.instrument], ch.sample_offset);
    }
    if (ch.pending & pending::kSetVolume) {
      ch.pending &= static_cast<std::uint8_t>(~pending::kSetVolume);
      gf1_.Gf1RampVolume(c, kGf1VolumeTable[ch.volume]);
    }
  }
}

void Sequencer::FadeAndStop(int voice) {
  gf1_.Gf1RampVolume(voice, kStopLevel);
  for (int i = 0; i < kFadeReads; ++i) {
    if (gf1_.ReadCurrentVolume() <= kStopLevel) break;
  }
  gf1_.Gf1StopVoice(voice);
}

void Sequencer::NextOrder() {
  state_.row_number = 0;
  // Enough reads to pass every entry once after a wrap: a list with no
  // pattern at all leaves the position where it was instead of spinning.
  const int budget = 2 * state_.order_count + 2;
  std::uint16_t index = state_.order_position;
  for (int reads = 0; reads < budget; ++reads) {
    const std::uint8_t entry = OrderEntry(index++);
    if (entry == s3m::kOrderMarker) continue;
    if (entry == s3m::kOrderEnd) {
      index = 0;
      continue;
    }
    state_.order_position = index;
    state_.pattern_paragraph = PatternParapointer(state_, entry);
    state_.pattern_offset = kFirstRowOffset;
    return;
  }
}

}  // namespace glassmag::sound
