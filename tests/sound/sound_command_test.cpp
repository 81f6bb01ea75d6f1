// The driver's command entry point: dispatch, Start and Stop with the timer
// hook and the PIT, SetOrder.
#include <gtest/gtest.h>

#include "tests/sound/sound_rig.h"

namespace glassmag::testing {
namespace {

using platform::BusEvent;

// Pattern 0 holds one C4 note on channel 0 in row 0, and pattern 1 is empty; the order list plays
// 0, then 1, then ends at 0xFF.
TinySong TwoPatternSong() {
  TinySong song;
  song.patterns = {SongPattern{{SongEvent{0, kNoteC4, 1}}}, SongPattern{}};
  song.orders = {0, 1, 0xFF};
  return song;
}

// Command returns true for each of these codes, yet nothing reaches the bus and neither the order
// position nor the driver flags change.
TEST(SoundCommand, CodesAboveEightAndNoneTouchNothing) {
  SoundRig rig;
  rig.Init();
  rig.Load(TwoPatternSong().Build());
  const auto before = rig.driver.state().order_position;
  rig.Take();
  for (int code : {0, 4, 5, 6, 9, 10, 200, 255}) {
    EXPECT_TRUE(rig.driver.Command(static_cast<sound::SoundCommand>(code), {})) << code;
  }
  EXPECT_TRUE(rig.Take().empty());
  EXPECT_EQ(rig.driver.state().order_position, before);
  EXPECT_EQ(rig.driver.state().driver_flags, 0);
}

TEST(SoundCommand, InitKeepsDeviceBitsAndResetsTheCard) {
  SoundRig rig;
  rig.Init();
  EXPECT_EQ(rig.driver.state().device_code, 1);
  EXPECT_EQ(rig.driver.state().card_port, kCardPort);
  const auto log = SoundRig::Decode(rig.Take());
  // The reset ends by giving voices 0..15 the fastest ramp and silence.
  for (int v = 0; v < 16; ++v) {
    // Each voice's register 0x09 is written exactly once during the reset, with 0x4E20.
    EXPECT_EQ(SoundRig::Writes(log, v, 0x09), std::vector<std::uint16_t>{0x4E20}) << v;
  }
  EXPECT_EQ(rig.pc.gf1()->ActiveVoices(), 16);
}

TEST(SoundCommand, InitRefusesOtherDevices) {
  SoundRig rig;
  sound::SoundArgs args;
  args.device = 0x42;
  args.port = kCardPort;
  // A device of 0x42 makes Init fail before any port access or call is recorded.
  EXPECT_FALSE(rig.driver.Command(sound::SoundCommand::kInit, args));
  EXPECT_TRUE(rig.Take().empty());
}

TEST(SoundCommand, StartHooksTheTimerAndProgramsThePit) {
  SoundRig rig;
  rig.Init();
  rig.Load(TwoPatternSong().Build());
  // The interrupt vector table entry at 0:20h belongs to the timer; it is read before Start
  // replaces it.
  const std::uint32_t bios_timer = rig.pc.Peek32(0, 0x20);
  rig.Take();
  ASSERT_TRUE(rig.driver.Command(sound::SoundCommand::kStart, {}));
  const auto bus = rig.Take();
  EXPECT_EQ(rig.pc.Peek32(0, 0x20), rig.driver.tick_address());
  EXPECT_EQ(rig.driver.saved_timer_vector(), bios_timer);
  // 23866 is 5D3Ah, so the divisor goes out low byte first, 3Ah then 5Dh, as checked at the end;
  // mode 2 matches the command byte 34h.
  EXPECT_EQ(rig.pc.pit().Divisor(), 23866u);
  EXPECT_EQ(rig.pc.pit().Mode(), 2);
  ASSERT_FALSE(bus.empty());
  EXPECT_EQ(bus.front().port, 0x21);  // all lines unmasked first
  EXPECT_EQ(bus.front().value, 0x00);
  // The row sounds before the vector is touched; the timer comes last.
  std::vector<std::pair<BusEvent::Kind, std::uint16_t>> tail;
  std::size_t cli = 0;
  for (std::size_t i = 0; i < bus.size(); ++i) {
    if (bus[i].kind == BusEvent::Kind::kCall && bus[i].call == "cli") cli = i;
  }
  // The unmask and the first row's card writes both come before the last cli, so it can't sit at
  // index 0 or 1.
  ASSERT_GT(cli, 1u);
  // Calls carry no port, so they are stored with 0 and only their kind is compared.
  for (std::size_t i = cli + 1; i < bus.size(); ++i)
    tail.emplace_back(bus[i].kind, bus[i].kind == BusEvent::Kind::kCall ? 0 : bus[i].port);
  using K = BusEvent::Kind;
  // The four bytes of the vector at 0:20h, one call, then port 20h, the PIT command and its two
  // divisor bytes, and port 20h again.
  const std::vector<std::pair<K, std::uint16_t>> expected = {
      {K::kVector, 0x20}, {K::kVector, 0x21}, {K::kVector, 0x22}, {K::kVector, 0x23}, {K::kCall, 0},
      {K::kOut, 0x20},    {K::kOut, 0x43},    {K::kOut, 0x40},    {K::kOut, 0x40},    {K::kOut, 0x20}};
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(SoundRig::OutsTo(bus, 0x43), std::vector<std::uint16_t>{0x34});
  EXPECT_EQ(SoundRig::OutsTo(bus, 0x40), (std::vector<std::uint16_t>{0x3A, 0x5D}));
}

TEST(SoundCommand, TickRateSixtyFourGivesDivisor18645) {
  SoundRig rig;
  TinySong song = TwoPatternSong();
  song.tempo = 160;
  rig.Init();
  rig.Load(song.Build());
  EXPECT_EQ(rig.driver.state().tick_rate, 64);
  rig.driver.Command(sound::SoundCommand::kStart, {});
  EXPECT_EQ(rig.pc.pit().Divisor(), 18645u);
}

TEST(SoundCommand, TempoBelow48GetsTheLongestPeriod) {
  // Tick rates of 19 and up get a real divisor; 18 and below, 0 included, return 0, which the PIT
  // counts as 65536, its longest period.
  EXPECT_EQ(sound::TickDivisor(19), 62806);
  EXPECT_EQ(sound::TickDivisor(18), 0);  // 65536
  EXPECT_EQ(sound::TickDivisor(0), 0);
  SoundRig rig;
  TinySong song = TwoPatternSong();
  song.tempo = 33;
  rig.Init();
  rig.Load(song.Build());
  // Tempo 33 loads as tick_rate 13, which is below 19, so Start programs the 65536 period.
  EXPECT_EQ(rig.driver.state().tick_rate, 13);
  rig.driver.Command(sound::SoundCommand::kStart, {});
  EXPECT_EQ(rig.pc.pit().Divisor(), 65536u);
}

TEST(SoundCommand, StartWhilePlayingOnlyUnmasks) {
  SoundRig rig;
  rig.Init();
  rig.Load(TwoPatternSong().Build());
  rig.driver.Command(sound::SoundCommand::kStart, {});
  rig.Take();
  rig.driver.Command(sound::SoundCommand::kStart, {});
  const auto bus = rig.Take();
  // A second Start only writes 0 to the interrupt mask again; the vector, the PIT and the card are
  // left alone.
  ASSERT_EQ(bus.size(), 1u);
  EXPECT_EQ(bus[0].port, 0x21);
  EXPECT_EQ(bus[0].value, 0x00);
}

TEST(SoundCommand, StopGivesTheTimerBackAndResetsTheCard) {
  SoundRig rig;
  rig.Init();
  rig.Load(TwoPatternSong().Build());
  const std::uint32_t bios_timer = rig.pc.Peek32(0, 0x20);
  rig.driver.Command(sound::SoundCommand::kStart, {});
  rig.Take();
  rig.driver.Command(sound::SoundCommand::kStop, {});
  const auto bus = rig.Take();
  // Stop puts back the vector saved by Start and returns the PIT to mode 3 with divisor 0 (65536),
  // sent as command 36h and two zero bytes.
  EXPECT_EQ(rig.pc.Peek32(0, 0x20), bios_timer);
  EXPECT_EQ(rig.pc.pit().Mode(), 3);
  EXPECT_EQ(rig.pc.pit().Divisor(), 65536u);
  EXPECT_EQ(SoundRig::OutsTo(bus, 0x43), std::vector<std::uint16_t>{0x36});
  EXPECT_EQ(SoundRig::OutsTo(bus, 0x40), (std::vector<std::uint16_t>{0x00, 0x00}));
  EXPECT_FALSE(rig.driver.state().Flag(sound::flags::kPlaying));
  for (int v = 0; v < 32; ++v) EXPECT_FALSE(rig.pc.gf1()->Voice(v).Playing()) << v;
  // Stop while stopped does nothing at all.
  rig.driver.Command(sound::SoundCommand::kStop, {});
  EXPECT_TRUE(rig.Take().empty());
}

TEST(SoundCommand, TheTimerDrivesTheRowsWhilePlaying) {
  SoundRig rig;
  rig.Init();
  rig.Load(TwoPatternSong().Build());
  rig.driver.Command(sound::SoundCommand::kStart, {});
  // Start reads row 0 at once, so the next row to read is already 1.
  EXPECT_EQ(rig.driver.state().row_number, 1);
  // Six ticks of 20 ms make one row.
  const platform::Ticks start = rig.pc.Now();
  while (rig.driver.state().row_number < 3) rig.pc.Idle();
  const double ms = static_cast<double>(rig.pc.Now() - start) / static_cast<double>(platform::kTicksPerSecond) * 1000.0;
  // Two rows of six ticks at 20 ms each make 240 ms; the 21 ms of slack allows about one tick of
  // phase before the first timer interrupt.
  EXPECT_NEAR(ms, 240.0, 21.0);
  // The countdown has just been reloaded with the song speed of 6 after reading row 2.
  EXPECT_EQ(rig.driver.state().tick_countdown, 6);
}

struct OrderCase {
  std::vector<std::uint8_t> orders;
  std::uint8_t index;
  std::uint16_t position_after;  // one past the entry used
  int pattern;
};

class SoundSetOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SoundSetOrder, FindsThePattern) {
  const OrderCase& c = GetParam();
  TinySong song;
  song.patterns = {SongPattern{}, SongPattern{}, SongPattern{}, SongPattern{}};
  song.orders = c.orders;
  SoundRig rig;
  rig.Init();
  ASSERT_TRUE(rig.Load(song.Build()));
  rig.Take();
  sound::SoundArgs args;
  args.order = c.index;
  rig.driver.Command(sound::SoundCommand::kSetOrder, args);
  const auto& s = rig.driver.state();
  EXPECT_EQ(s.order_position, c.position_after);
  EXPECT_EQ(s.row_number, 0);
  // Each pattern begins with its 16-bit packed length, so reading starts 2 bytes in.
  EXPECT_EQ(s.pattern_offset, 2);
  EXPECT_EQ(s.pattern_paragraph, sound::PatternParapointer(s, static_cast<std::uint8_t>(c.pattern)));
  // Made with the tick shut out, and no voice or timer touched.
  const auto bus = rig.Take();
  ASSERT_EQ(bus.size(), 2u);
  EXPECT_EQ(bus[0].call, "cli");
  EXPECT_EQ(bus[1].call, "sti");
}

// In the second case, indexes 1 and 2 hold 0xFE, so entry 3 is used and the position becomes 4; in
// the fourth, index 2 is the 0xFF end, so the search wraps to 0, passes the 0xFE there and uses
// entry 1.
INSTANTIATE_TEST_SUITE_P(SoundOrders, SoundSetOrder,
                         ::testing::Values(OrderCase{{0, 1, 2, 3, 0xFF}, 2, 3, 2},        // a plain entry
                                           OrderCase{{0, 0xFE, 0xFE, 3, 0xFF}, 1, 4, 3},  // markers passed over
                                           OrderCase{{1, 2, 0xFF}, 2, 1, 1},              // the end goes back to 0
                                           OrderCase{{0xFE, 2, 0xFE, 0xFF}, 2, 2, 2},     // markers, end, markers
                                           OrderCase{{1, 2, 0xFF}, 7, 1, 1}));            // past the list: as its end

TEST(SoundCommand, SetOrderWithoutAModuleDoesNothing) {
  SoundRig rig;
  rig.Init();
  rig.Take();
  sound::SoundArgs args;
  args.order = 3;
  // With no module loaded, both SetOrder and Start return false and playing stays off.
  EXPECT_FALSE(rig.driver.Command(sound::SoundCommand::kSetOrder, args));
  EXPECT_FALSE(rig.driver.Command(sound::SoundCommand::kStart, args));
  EXPECT_FALSE(rig.driver.state().Flag(sound::flags::kPlaying));
}

TEST(SoundCommand, SetOrderWhilePlayingWaitsForTheRowToEnd) {
  SoundRig rig;
  rig.Play(TwoPatternSong());
  sound::SoundArgs args;
  args.order = 1;
  rig.Tick();
  // The command runs with interrupts on, as a program would call it; they are turned off again so
  // that only rig.Tick advances the sequencer.
  rig.pc.Sti();
  rig.driver.Command(sound::SoundCommand::kSetOrder, args);
  rig.pc.Cli();
  EXPECT_EQ(rig.driver.state().tick_countdown, 5);  // the row runs on
  for (int t = 0; t < 5; ++t) rig.Tick();
  // After the five remaining ticks, the next row comes from order entry 1, which leaves the
  // position one past it.
  EXPECT_EQ(rig.driver.state().order_position, 2);
  EXPECT_EQ(rig.driver.state().row_number, 1);  // row 0 of the new pattern was read
}

}  // namespace
}  // namespace glassmag::testing
