// The sequencer: rows, notes, instruments and volumes reaching the card, and
// the moves through the order list.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "tests/sound/sound_rig.h"

namespace glassmag::testing {
namespace {

// Note -1 means no note, instrument 0 no instrument and volume -1 no volume byte.
SongEvent At(int channel, int note, int instrument = 0, int volume = -1, int command = 0, int info = 0) {
  return {channel, note, instrument, volume, command, info};
}

void Ticks(SoundRig& rig, int n) {
  for (int i = 0; i < n; ++i) rig.Tick();
}

// Start reads row 0 at once: C4 (period 1712) writes 220, and the ramp aims at the high byte of
// volume 40.
TEST(SoundSequencer, StartSoundsRowZeroAtOnce) {
  TinySong song;
  song.patterns = {SongPattern{{At(0, kNoteC4, 1, 40)}, {At(1, 0x42, 1)}}};
  SoundRig rig;
  rig.Init();
  rig.Load(song.Build());
  rig.Take();
  rig.driver.Command(sound::SoundCommand::kStart, {});
  auto log = SoundRig::Decode(rig.Take());
  EXPECT_EQ(SoundRig::Writes(log, 0, 0x01), std::vector<std::uint16_t>{220});
  EXPECT_EQ(SoundRig::Writes(log, 0, 0x00).back(), 0x00);  // started one-shot
  EXPECT_EQ(SoundRig::RampTarget(log, 0), sound::kGf1VolumeTable[40] >> 8);
  EXPECT_TRUE(rig.pc.gf1()->Voice(0).Playing());
  EXPECT_EQ(rig.Channel(0).volume, 40);  // the volume byte beats the default
  rig.pc.Cli();
  // At the default speed 6, five ticks stay on row 0; the sixth reads row 1.
  Ticks(rig, 5);
  EXPECT_TRUE(SoundRig::Writes(SoundRig::Decode(rig.Take()), 1, 0x01).empty());
  rig.Tick();  // the sixth tick reads row 1
  EXPECT_EQ(SoundRig::Writes(SoundRig::Decode(rig.Take()), 1, 0x01), std::vector<std::uint16_t>{247});
}

TEST(SoundSequencer, ANewNoteFadesTheOldOneFirst) {
  TinySong song;
  // At speed 1 each tick reads one row.
  song.speed = 1;
  song.patterns = {SongPattern{{At(0, kNoteC4, 1)}, {At(0, 0x42, 1)}}};
  SoundRig rig;
  rig.Play(song);
  rig.Take();
  rig.Tick();
  const auto log = SoundRig::Decode(rig.Take());
  // Ramp toward 61h, wait for it (at most 100 reads), stop, then the new note.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0], (Gf1Write{0, 0x0D, 0x03}));
  std::size_t i = 0;
  while (i < log.size() && !(log[i].reg == 0x00 && !log[i].read)) ++i;
  ASSERT_LT(i, log.size());
  EXPECT_EQ(log[i].value & 0x03, 0x03);  // stopped
  int waits = 0;
  // Counts the volume reads made while waiting for the ramp to reach its target.
  for (std::size_t k = 0; k < i; ++k) waits += log[k].read && log[k].reg == 0x89;
  EXPECT_LE(waits, 1 + 100);
  EXPECT_EQ(log[i + 1], (Gf1Write{0, 0x01, 247}));
}

// Instruments are stored from zero, so instrument 2 appears as 1 and 99 as 98. The first Tick
// after Play reads row 1, since row 0 was read at start.
TEST(SoundSequencer, EventKinds) {
  TinySong song;
  song.speed = 1;
  song.instruments = {SongInstrument{.default_volume = 50}, SongInstrument{.default_volume = 20}};
  song.patterns = {SongPattern{
      {At(0, kNoteC4, 1)},
      {At(0, -1, 2)},        // instrument only: new volume, no restart
      {At(0, 0xFE, 1, 30)},  // note off: the volume byte does not reach the card
      {At(0, kNoteC4, 1, -1, Cmd('D'), 0x01)},
      {At(0, -1, 0, 10)},    // no command part: the D of the row before ends
      {At(0, kNoteC4, 99)},  // a slot past the module's instruments: silent
  }};
  SoundRig rig;
  rig.Play(song);
  rig.Take();

  rig.Tick();
  auto log = SoundRig::Decode(rig.Take());
  EXPECT_EQ(rig.Channel(0).instrument, 1);
  EXPECT_EQ(rig.Channel(0).volume, 20);
  EXPECT_TRUE(SoundRig::Writes(log, 0, 0x0A).empty());
  EXPECT_EQ(SoundRig::RampTarget(log, 0), sound::kGf1VolumeTable[20] >> 8);

  rig.Tick();
  log = SoundRig::Decode(rig.Take());
  EXPECT_EQ(rig.Channel(0).volume, 30);
  // Note off stops the voice. The channel takes the volume byte 30, but only the fade to the stop
  // level reaches the card.
  EXPECT_EQ(rig.Channel(0).pending, 0);
  EXPECT_EQ(SoundRig::Writes(log, 0, 0x00).back() & 0x03, 0x03);
  EXPECT_EQ(SoundRig::RampTarget(log, 0), sound::kStopLevel >> 8);  // only the fade

  rig.Tick();
  EXPECT_EQ(rig.Channel(0).command, Cmd('D'));
  rig.Tick();
  EXPECT_EQ(rig.Channel(0).command, 0);

  rig.Tick();
  // The slot past the module's instruments sets the volume to 0; the note still sets the period.
  EXPECT_EQ(rig.Channel(0).instrument, 98);
  EXPECT_EQ(rig.Channel(0).volume, 0);
  EXPECT_EQ(rig.Channel(0).period, 1712);
}

// Channel 5 lies past the song's channel count. Its state takes the note's period, but no write
// for voice 5 reaches the card.
TEST(SoundSequencer, ChannelsPastTheCountNeverReachTheCard) {
  TinySong song;
  song.patterns = {SongPattern{{At(5, kNoteC4, 1)}}};
  SoundRig rig;
  rig.Init();
  rig.Load(song.Build());
  rig.Take();
  rig.driver.Command(sound::SoundCommand::kStart, {});
  EXPECT_EQ(rig.Channel(5).period, 1712);
  for (const Gf1Write& w : SoundRig::Decode(rig.Take())) EXPECT_NE(w.voice, 5);
}

// One order-list move: the orders, the patterns, the ticks played after start, and the expected
// next entry and next row.
struct JumpCase {
  std::string name;
  std::vector<std::uint8_t> orders;
  std::vector<SongPattern> patterns;
  int rows;  // rows to play after the first
  std::uint16_t order_position;
  int row_number;
};

class SoundJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(SoundJump, LandsOn) {
  const JumpCase& c = GetParam();
  TinySong song;
  song.speed = 1;
  song.orders = c.orders;
  song.patterns = c.patterns;
  SoundRig rig;
  rig.Play(song);
  Ticks(rig, c.rows);
  EXPECT_EQ(rig.driver.state().order_position, c.order_position);
  EXPECT_EQ(rig.driver.state().row_number, c.row_number);
}

// A pattern whose last row, number row, holds the given events.
SongPattern WithRow(int row, SongRow events) {
  SongPattern p(static_cast<std::size_t>(row) + 1);
  p[static_cast<std::size_t>(row)] = std::move(events);
  return p;
}

const std::vector<SongPattern> kFour = {SongPattern{}, SongPattern{}, SongPattern{}, SongPattern{}};

// order_position names the entry after the one playing, and row_number the next row to read.
// EndWrapsToEntryZero: 63 ticks finish entry 0 and 64 play entry 2, so tick 128 reads row 0 of
// entry 0 again and leaves position 1, row 1. BLoopsTwoRows: ticks 64 to 70 alternate rows 0 and 1
// of entry 1. Tick 70 reads row 0, leaving position 2, row 1.
INSTANTIATE_TEST_SUITE_P(SoundJumps, SoundJump,
                         ::testing::Values(
                             // 64 rows, then the next entry at row 0 (row 0 of it already read).
                             JumpCase{"SixtyFourRows", {0, 1, 0xFF}, kFour, 62, 1, 63},
                             JumpCase{"Row63EndsThePattern", {0, 1, 0xFF}, kFour, 63, 2, 0},
                             JumpCase{"NextEntryAfterRow63", {0, 1, 0xFF}, kFour, 64, 2, 1},
                             JumpCase{"EndWrapsToEntryZero", {0, 0xFE, 1, 0xFF}, kFour, 128, 1, 1},
                             JumpCase{"MarkersPassedOver", {0, 0xFE, 0xFE, 2, 0xFF}, kFour, 64, 4, 1},
                             JumpCase{"CBreaksToTheNextEntry",
                                      {0, 1, 0xFF},
                                      {WithRow(3, {At(0, -1, 0, -1, Cmd('C'), 0x20)}), SongPattern{}},
                                      4,
                                      2,
                                      1},
                             JumpCase{"BJumps",
                                      {0, 1, 2, 0xFF},
                                      {WithRow(0, {At(0, -1, 0, -1, Cmd('B'), 2)}), SongPattern{}, SongPattern{}},
                                      1,
                                      3,
                                      1},
                             JumpCase{"BAndCTakeB",
                                      {0, 1, 2, 0xFF},
                                      {WithRow(0, {At(0, -1, 0, -1, Cmd('B'), 2), At(1, -1, 0, -1, Cmd('C'), 0)}),
                                       SongPattern{}, SongPattern{}},
                                      1,
                                      3,
                                      1},
                             JumpCase{"BOnTheLastRow",
                                      {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0xFF},
                                      {WithRow(63, {At(0, -1, 0, -1, Cmd('B'), 0x0A)}), SongPattern{}, SongPattern{}},
                                      64,
                                      11,
                                      1},
                             JumpCase{"BPastTheListWraps",
                                      {0, 1, 0xFF},
                                      {WithRow(0, {At(0, -1, 0, -1, Cmd('B'), 0x40)}), SongPattern{}},
                                      1,
                                      1,
                                      0},
                             // B back onto its own rows holds the music in a loop.
                             JumpCase{"BLoopsTwoRows",
                                      {0, 1, 0xFF},
                                      {SongPattern{}, WithRow(1, {At(0, -1, 0, -1, Cmd('B'), 1)})},
                                      64 + 2 + 2 + 2,
                                      2,
                                      0 + 1}),
                         [](const auto& info) { return info.param.name; });

// Starts from four entries across the song, plays 3000 ticks from each, then stops.
TEST(SoundSequencer, OurSongPlaysEveryEntry) {
  SoundRig rig;
  rig.recording = false;
  rig.Init();
  const auto image = assets::ModuleImage();
  ASSERT_TRUE(rig.Load({image.begin(), image.end()}));
  // Each round sets the entry, starts, plays and stops again.
  for (std::uint8_t order : {0, 10, 25, 34}) {
    sound::SoundArgs args;
    args.order = order;
    rig.driver.Command(sound::SoundCommand::kSetOrder, args);
    rig.driver.Command(sound::SoundCommand::kStart, {});
    rig.pc.Cli();
    for (int t = 0; t < 3000; ++t) rig.Tick();
    rig.pc.Sti();
    rig.driver.Command(sound::SoundCommand::kStop, {});
  }
}

}  // namespace
}  // namespace glassmag::testing
