// Effect commands, one tiny song per case and the expected value per tick.
//
// Every song: row 0 sets up channel 0 (note C-4 of instrument 1, period 1712)
// at speed 1, so tick 1 already reads row 1, which carries the effect under
// test (and A06 on channel 1). Tick 1 is that row step; ticks 2..7 are the
// row's six ticks, tick 7 ending with the step to row 2.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/sound/sound_rig.h"

namespace glassmag::testing {
namespace {

using sound::FrequencyControl;

enum class Probe { kVolume, kPeriod, kFrequency, kStarts, kRampTarget, kRow, kCountdown, kVibratoPos };

struct EffectCase {
  std::string name;
  SongEvent setup;            // channel 0 on row 0
  std::vector<SongRow> rows;  // channel 0 from row 1 on
  Probe probe;
  std::vector<int> expected;  // from tick 1
  std::vector<SongInstrument> instruments = {SongInstrument{}};
};

std::uint16_t Fc(int period) { return FrequencyControl(static_cast<std::uint16_t>(period)); }

// What a tick did to voice 0, or where the channel stands after it.
int Measure(const SoundRig& rig, Probe probe, const std::vector<Gf1Write>& log) {
  const sound::ChannelState& ch = rig.Channel(0);
  switch (probe) {
    case Probe::kVolume:
      return ch.volume;
    case Probe::kPeriod:
      return ch.period;
    case Probe::kVibratoPos:
      return ch.vibrato_pos;
    case Probe::kRow:
      return rig.driver.state().row_number;
    case Probe::kCountdown:
      return rig.driver.state().tick_countdown;
    case Probe::kFrequency: {
      const auto writes = SoundRig::Writes(log, 0, 0x01);
      return writes.empty() ? 0 : writes.back();
    }
    case Probe::kStarts:
      return static_cast<int>(SoundRig::Writes(log, 0, 0x0A).size());
    case Probe::kRampTarget:
      return SoundRig::RampTarget(log, 0);
  }
  return -1;
}

class SoundEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(SoundEffect, PerTick) {
  const EffectCase& c = GetParam();
  TinySong song;
  song.speed = 1;
  song.instruments = c.instruments;
  SongPattern pattern = {SongRow{c.setup}, SongRow{SongEvent{1, -1, 0, -1, Cmd('A'), 6}}};
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    if (pattern.size() <= r + 1) pattern.emplace_back();
    for (const SongEvent& e : c.rows[r]) pattern[r + 1].push_back(e);
  }
  song.patterns = {pattern};
  SoundRig rig;
  rig.Play(song);
  std::vector<int> got;
  for (std::size_t t = 0; t < c.expected.size(); ++t) {
    rig.Take();
    rig.Tick();
    got.push_back(Measure(rig, c.probe, SoundRig::Decode(rig.Take())));
  }
  EXPECT_EQ(got, c.expected);
}

SongEvent Note(int volume = -1, int instrument = 1) { return {0, kNoteC4, instrument, volume}; }
SongEvent Fx(char letter, int info) { return {0, -1, 0, -1, Cmd(letter), info}; }
SongEvent NoteFx(char letter, int info, int instrument = 0) { return {0, kNoteC4, instrument, -1, Cmd(letter), info}; }

using P = Probe;

INSTANTIATE_TEST_SUITE_P(
    SoundEffects, SoundEffect,
    ::testing::Values(
        // A: the row already runs at the new speed.
        EffectCase{"A07", Note(), {{Fx('A', 7)}}, P::kCountdown, {7, 6, 5, 4, 3, 2, 1, 7}},
        EffectCase{"A00KeepsTheSpeed", Note(), {{Fx('A', 0)}}, P::kCountdown, {6, 5, 4, 3, 2, 1, 6}},
        // D: volume slides.
        EffectCase{"DF1", Note(32), {{Fx('D', 0xF1)}}, P::kVolume, {32, 32, 31, 31, 31, 31, 31}},
        EffectCase{"D01", Note(32), {{Fx('D', 0x01)}}, P::kVolume, {32, 32, 31, 30, 29, 28, 27}},
        EffectCase{"D10", Note(32), {{Fx('D', 0x10)}}, P::kVolume, {32, 32, 33, 34, 35, 36, 37}},
        EffectCase{"D21", Note(32), {{Fx('D', 0x21)}}, P::kVolume, {32, 32, 34, 34, 34, 34, 34}},
        EffectCase{"D0F", Note(20), {{Fx('D', 0x0F)}}, P::kVolume, {5, 5, 0, 0, 0, 0, 0}},
        // DF0 is no fine slide: 15 up on every tick.
        EffectCase{"DF0", Note(10), {{Fx('D', 0xF0)}}, P::kVolume, {10, 10, 25, 40, 55, 64, 64}},
        // D00 repeats the last info byte of the channel, whatever its command.
        EffectCase{"D00Memory",
                   Note(32),
                   {{Fx('D', 0x02)}, {Fx('D', 0x00)}},
                   P::kVolume,
                   {32, 32, 30, 28, 26, 24, 22, 22, 20, 18, 16, 14, 12}},
        EffectCase{"DWritesEveryTick",
                   Note(32),
                   {{Fx('D', 0x01)}},
                   P::kRampTarget,
                   {0, 0, 0xD1, 0xD0, 0xD0, 0xCF, 0xCE}},  // volumes 31..27; 31 and 32 share D1h
        // E and F: period slides.
        EffectCase{"E08", Note(), {{Fx('E', 0x08)}}, P::kPeriod, {1712, 1712, 1744, 1776, 1808, 1840, 1872}},
        EffectCase{"EF2", Note(), {{Fx('E', 0xF2)}}, P::kPeriod, {1712, 1712, 1720, 1720, 1720}},
        EffectCase{"EE2", Note(), {{Fx('E', 0xE2)}}, P::kPeriod, {1712, 1712, 1714, 1714, 1714}},
        EffectCase{"FF2", Note(), {{Fx('F', 0xF2)}}, P::kPeriod, {1712, 1712, 1704, 1704}},
        EffectCase{"F08Frequency", Note(), {{Fx('F', 0x08)}}, P::kFrequency, {0, 0, Fc(1680), Fc(1648), Fc(1616)}},
        EffectCase{
            "E7FStopsAtPeriodMax", {0, 0x20, 1}, {{Fx('E', 0x7F)}}, P::kPeriod, {6848, 6848, 7356, 7864, 8191, 8191}},
        EffectCase{"F08StopsAtPeriodMin", {0, 0x90, 1}, {{Fx('F', 0x08)}}, P::kPeriod, {53, 53, 28, 28}},
        // G: a target 10 below at speed 2 (step 8).
        EffectCase{"G02",
                   Note(),
                   {{NoteFx('G', 0x02, 2)}},
                   P::kPeriod,
                   {1712, 1704, 1702, 1702, 1702},
                   {SongInstrument{}, SongInstrument{.c2spd = 8412}}},
        EffectCase{"G02WritesUntilThere",
                   Note(),
                   {{NoteFx('G', 0x02, 2)}},
                   P::kFrequency,
                   {0, Fc(1704), Fc(1702), 0, 0},
                   {SongInstrument{}, SongInstrument{.c2spd = 8412}}},
        EffectCase{"GDoesNotRestart",
                   Note(),
                   {{NoteFx('G', 0x02, 2)}},
                   P::kStarts,
                   {0, 0, 0},
                   {SongInstrument{}, SongInstrument{.c2spd = 8412}}},
        // H: speed 4, depth 4; the row after restores the pitch.
        EffectCase{"H44",
                   Note(),
                   {{Fx('H', 0x44)}},
                   P::kFrequency,
                   {0, 0, Fc(1712 + 12), Fc(1712 + 22), Fc(1712 + 29), Fc(1712 + 31), Fc(1712)}},
        // J: +3, +7 and the base note in turn, from the first tick on.
        EffectCase{"J37",
                   Note(),
                   {{Fx('J', 0x37)}},
                   P::kFrequency,
                   {0, Fc(1439), Fc(1142), Fc(1712), Fc(1439), Fc(1142), Fc(1712)}},
        // K after H: the vibrato runs on across rows while the volume falls.
        EffectCase{"K01AfterH",
                   Note(32),
                   {{Fx('H', 0x44)}, {Fx('K', 0x01)}, {Fx('K', 0x01)}},
                   P::kVibratoPos,
                   {0, 0, 8, 16, 24, 32, 40, 40, 48, 56, 64, 72, 80, 80, 88}},
        EffectCase{"K01Volume",
                   Note(32),
                   {{Fx('H', 0x44)}, {Fx('K', 0x01)}},
                   P::kVolume,
                   {32, 32, 32, 32, 32, 32, 32, 32, 31, 30, 29, 28}},
        // L: slide down and glide; a note with L restarts the voice.
        EffectCase{"L01",
                   Note(32),
                   {{NoteFx('G', 0x01, 2)}, {Fx('L', 0x01)}},
                   P::kPeriod,
                   {1712, 1708, 1704, 1702, 1702, 1702, 1702, 1702},
                   {SongInstrument{}, SongInstrument{.c2spd = 8412}}},
        // O: the voice starts 512 bytes in.
        EffectCase{"O02", Note(), {{NoteFx('O', 0x02)}}, P::kStarts, {1, 0}},
        // Q: restarts on the third and fifth tick after the row step.
        EffectCase{"Q02", Note(), {{Fx('Q', 0x02)}}, P::kStarts, {0, 0, 0, 1, 0, 1, 0}},
        EffectCase{"QF2", Note(20), {{Fx('Q', 0xF2)}}, P::kVolume, {20, 20, 20, 40, 40, 64, 64}},
        EffectCase{"Q82CountsButNeverRestarts", Note(20), {{Fx('Q', 0x82)}}, P::kStarts, {0, 0, 0, 0, 0, 0, 0}},
        EffectCase{"Q00NeverFallsInsideTheRow", Note(), {{Fx('Q', 0x00)}}, P::kStarts, {0, 0, 0, 0, 0, 0, 0}},
        // S: cut, delay, row delay.
        EffectCase{"SC3", Note(), {{Fx('S', 0xC3)}}, P::kRampTarget, {0, 0, 0, 0x4E, 0, 0}},
        EffectCase{"SC3KeepsTheVolume", Note(40), {{Fx('S', 0xC3)}}, P::kVolume, {40, 40, 40, 40, 40}},
        EffectCase{"SD4", Note(), {{NoteFx('S', 0xD4, 1)}}, P::kStarts, {0, 0, 0, 0, 1, 0, 0}},
        EffectCase{"SD9NeverPlays", Note(), {{NoteFx('S', 0xD9, 1)}}, P::kStarts, {0, 0, 0, 0, 0, 0, 0, 0}},
        EffectCase{"SE2",
                   Note(),
                   {{Fx('S', 0xE2)}},
                   P::kRow,
                   {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}}),
    [](const auto& info) { return info.param.name; });

TEST(SoundEffects, TempoReprogramsTheTimer) {
  TinySong song;
  song.patterns = {SongPattern{SongRow{SongEvent{0, -1, 0, -1, Cmd('T'), 0xA0}}}};
  SoundRig rig;
  rig.Play(song);
  EXPECT_EQ(rig.driver.state().tick_rate, 64);
  EXPECT_EQ(rig.pc.pit().Divisor(), 18645u);
}

TEST(SoundEffects, VibratoInfoKeepsNibbles) {
  TinySong song;
  song.speed = 1;
  song.patterns = {SongPattern{{Fx('H', 0x44)}, {Fx('H', 0x00)}, {Fx('H', 0x90)}, {Fx('H', 0x03)}}};
  SoundRig rig;
  rig.Play(song);
  std::vector<int> info = {rig.Channel(0).vibrato_info};
  for (int t = 0; t < 3; ++t) {
    rig.Tick();
    info.push_back(rig.Channel(0).vibrato_info);
  }
  EXPECT_EQ(info, (std::vector<int>{0x44, 0x44, 0x94, 0x93}));
}

TEST(SoundEffects, OffsetStartsInsideTheSample) {
  TinySong song;
  song.patterns = {SongPattern{{NoteFx('O', 0x02, 1)}}};
  song.instruments = {SongInstrument{.length = 1024}};
  SoundRig rig;
  rig.Init();
  rig.Load(song.Build());
  rig.Take();
  rig.driver.Command(sound::SoundCommand::kStart, {});
  const auto log = SoundRig::Decode(rig.Take());
  EXPECT_EQ(SoundRig::Writes(log, 0, 0x0A), std::vector<std::uint16_t>{4});  // 0x200 >> 7
  EXPECT_EQ(rig.Channel(0).sample_offset, 0x200);
}

}  // namespace
}  // namespace glassmag::testing
