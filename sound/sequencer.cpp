/*
 * Plays the packed patterns from the timer interrupt. Each tick runs the per-tick effects of
 * channels that have a command and counts down to the next row. RowStep resets the per-row channel
 * state, decodes one row into channel fields and pending bits, ends vibratos the row did not
 * renew, and then sends the pending bits to the card's voices. After the last row, or on a break,
 * NextOrder moves on to the next pattern in the order list. Every module read goes through the
 * bounds-checked view in DriverState.
 */
#include "sound/internal/sequencer.h"

#include <algorithm>

#include "formats/s3m.h"
#include "sound/module_loader.h"
#include "sound/pitch_tables.h"

namespace glassmag::sound {
namespace {

constexpr int kSemitonesPerOctave = 12;
// Bounds how long FadeAndStop waits for the ramp before it stops the voice anyway.
constexpr int kFadeReads = 100;

}  // namespace

std::uint8_t Sequencer::PatternByte(std::uint16_t offset) const {
  // Parapointer 0 is the format's empty pattern (it is also what a pattern
  // parapointer past the end of the module reads as): every row is empty.
  if (state_.pattern_paragraph == 0) return 0;
  // A read past the image returns 0, which DecodeRow takes as the end of the row.
  return state_.module.Byte(state_.pattern_paragraph * formats::kS3mParagraphBytes + offset);
}

std::uint8_t Sequencer::OrderEntry(std::uint16_t index) const {
  // Past the list (a jump or SetOrder beyond it) reads as its end marker.
  if (index >= state_.order_count) return formats::kS3mOrderEnd;
  return state_.module.Byte(formats::kS3mOrderListAt + index);
}

std::uint8_t Sequencer::DefaultVolume(std::uint8_t instrument) const {
  // A slot above the module's instruments has no header to read: it is
  // silent anyway, so it gets volume 0.
  if (instrument >= state_.instrument_count) return 0;
  const std::uint32_t header = InstrumentHeaderOffset(state_, instrument);
  // The clamp keeps the volume a valid index into kGf1VolumeTable.
  return static_cast<std::uint8_t>(
      std::min<int>(state_.module.Byte(header + formats::kS3mDefaultVolumeAt), formats::kS3mMaxVolume));
}

void Sequencer::SequencerTick() {
  TickEffects();
  // Cleared on every tick and set only by RowStep, so the flag marks a tick that read a row.
  state_.ClearFlag(flags::kRowJustRead);
  // RowStep loads the speed, so at speed 6 the countdown runs 5, 4, ..., 0 and the sixth tick
  // reads the next row.
  state_.tick_countdown = static_cast<std::uint16_t>(state_.tick_countdown - 1);
  if (state_.tick_countdown == 0) RowStep();
  // End of interrupt goes last, after all of this tick's card writes.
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
  // A command lasts one row unless the next row repeats it, and channels with no event get none.
  for (ChannelState& ch : state_.channels) {
    ch.command = 0;
    ch.arpeggio_step = 0;
  }
  state_.tick_countdown = state_.speed;
  // Cleared before decoding, so only a break that this row sets moves on early.
  state_.ClearFlag(flags::kBreakPending);
  // Cleared here so that EndVibrato can tell which channels renewed their vibrato in this row.
  for (ChannelState& ch : state_.channels) ch.vibrato_running = false;
  DecodeRow();
  EndVibrato();
  UpdateVoices();
  ++state_.row_number;
  // Row 63 makes row_number 64, which moves on to the next order entry.
  if (state_.row_number >= formats::kS3mRowsPerPattern || state_.Flag(flags::kBreakPending)) NextOrder();
}

void Sequencer::DecodeRow() {
  std::uint16_t offset = state_.pattern_offset;
  // The cap ends the loop even when the image has no 0 byte to end a row.
  for (int events = 0; events < formats::kS3mMostEventsPerRow; ++events) {
    const std::uint8_t what = PatternByte(offset++);
    if (what == 0) break;
    DecodeEvent(what, offset);
  }
  // The offset is already past the ending 0 byte, so the next row starts here; NextOrder resets it
  // for a new pattern.
  state_.pattern_offset = offset;
}

void Sequencer::DecodeEvent(std::uint8_t what, std::uint16_t& offset) {
  // Bits 0..4 give channels 0..31; those at or above channel_count are decoded but UpdateVoices
  // never sends them to the card.
  const int c = what & formats::kS3mRowChannelMask;
  ChannelState& ch = state_.channels[static_cast<std::size_t>(c)];
  state_.ClearFlag(flags::kPortaNote | flags::kInstrumentGiven);

  if (what & formats::kS3mRowHasNote) {
    if (what & formats::kS3mRowHasCommand) {
      // Looks ahead past the note and instrument bytes, and the volume byte if there is one, so a
      // G command turns the note into a portamento target before the note is read.
      const std::uint16_t command_at =
          static_cast<std::uint16_t>(offset + 2 + ((what & formats::kS3mRowHasVolume) ? 1 : 0));
      if (PatternByte(command_at) == command::kG) state_.SetFlag(flags::kPortaNote);
    }
    std::uint8_t note = PatternByte(offset++);
    const std::uint8_t instrument = PatternByte(offset++);
    if (note == formats::kS3mNoteOff) {
      ch.pending |= pending::kNoteOff;
    } else {
      // Numbers above the 99 slots are ignored: the channel keeps its instrument.
      if (instrument != 0 && instrument <= kInstrumentSlots) {
        ch.instrument = static_cast<std::uint8_t>(instrument - 1);
        state_.SetFlag(flags::kInstrumentGiven);
      }
      // Semitones 12..15 are no notes.
      if (note != formats::kS3mNoNote && (note & 0x0F) >= kSemitonesPerOctave) note = formats::kS3mNoNote;
      const bool porta = state_.Flag(flags::kPortaNote);
      if (!porta && note != formats::kS3mNoNote) {
        ch.pending |= pending::kTrigger;
        ch.sample_offset = 0;
      }
      // Set even without a note, so the volume is sent again.
      ch.pending |= pending::kSetVolume;
      if (note != formats::kS3mNoNote) {
        // Uses the channel's instrument, which this same event may just have changed.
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
  if (what & formats::kS3mRowHasVolume) {
    // A volume byte comes after the instrument's default volume, so it overrides it; it is clamped
    // to 0..64.
    ch.volume = static_cast<std::uint8_t>(std::min<int>(PatternByte(offset++), formats::kS3mMaxVolume));
    ch.pending |= pending::kSetVolume;
  }
  if (what & formats::kS3mRowHasCommand) {
    ch.command = PatternByte(offset++);
    const std::uint8_t info = PatternByte(offset++);
    // Info 0 leaves the last nonzero info stored, so a later effect can reuse it.
    if (info != 0) ch.info_memory = info;
    if (ch.command >= 1 && ch.command <= kLastCommandWithSteps) effects_.RowStep(c, ch.command, info);
  } else {
    // A channel with no command is skipped by TickEffects.
    ch.command = 0;
  }
}

void Sequencer::EndVibrato() {
  for (int c = 0; c < formats::kS3mChannels; ++c) {
    ChannelState& ch = state_.channels[static_cast<std::size_t>(c)];
    // A vibrato that was applied but not renewed this row restores the plain period and starts
    // again from position 0.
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
      // Clears every pending bit, so a note off sends no trigger and no volume.
      ch.pending = 0;
      FadeAndStop(c);
      continue;
    }
    if (ch.pending & pending::kTrigger) {
      ch.pending &= static_cast<std::uint8_t>(~pending::kTrigger);
      // The old sound fades before the new frequency and sample are set; the volume ramp then
      // follows the start.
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
  // Waits at most kFadeReads reads for the ramp to reach kStopLevel, and stops the voice whether
  // it got there or not.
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
    // OrderEntry returns the end marker for any index past the list, so the search wraps to entry
    // 0.
    const std::uint8_t entry = OrderEntry(index++);
    if (entry == formats::kS3mOrderMarker) continue;
    if (entry == formats::kS3mOrderEnd) {
      index = 0;
      continue;
    }
    // Stores the index after the entry used, so the next call starts from the following entry.
    state_.order_position = index;
    state_.pattern_paragraph = PatternParapointer(state_, entry);
    state_.pattern_offset = formats::kS3mFirstRowAt;
    return;
  }
}

}  // namespace glassmag::sound
