// The card primitives' register sequences.
#include <gtest/gtest.h>

#include <array>

#include "tests/sound/sound_rig.h"

namespace glassmag::testing {
namespace {

using W = Gf1Write;

// Fixture shared by the tests below. The constructor initialises the rig and then calls Take() to
// drain what Init recorded, so each test's Log() holds only the bus traffic of its own calls.
class SoundGf1 : public ::testing::Test {
 protected:
  SoundGf1() {
    rig.Init();
    rig.Take();
  }
  // Drains the bus events recorded since the last Take() and decodes them into per-voice register
  // writes and reads.
  std::vector<W> Log() { return SoundRig::Decode(rig.Take()); }
  // Writes a voice's current volume straight to the card: voice number, then register 09h, then
  // the 16-bit value. It drains those writes so they stay out of the next Log(). Gf1RampVolume
  // reads this value back through register 89h.
  void SetVolume(int voice, std::uint16_t volume) {
    rig.pc.Out(kCardPort + 0x102, static_cast<std::uint8_t>(voice));
    rig.pc.Out(kCardPort + 0x103, 0x09);
    rig.pc.OutWord(kCardPort + 0x104, volume);
    rig.Take();
  }
  SoundRig rig;
  sound::Gf1Layer& gf1 = rig.driver.gf1();
};

TEST_F(SoundGf1, ResetSequence) {
  gf1.Gf1Reset();
  const auto bus = rig.Take();
  const auto log = SoundRig::Decode(bus);
  // Reset, run, then timers, DMA and sampling off and 16 voices.
  EXPECT_EQ(log[0], (W{0, 0x4C, 0x00}));
  EXPECT_EQ(log[1], (W{0, 0x4C, 0x01}));
  EXPECT_EQ(log[2], (W{0, 0x41, 0x00}));
  EXPECT_EQ(log[3], (W{0, 0x45, 0x00}));
  EXPECT_EQ(log[4], (W{0, 0x49, 0x00}));
  EXPECT_EQ(log[5], (W{0, 0x0E, 0xCF}));
  EXPECT_TRUE(log[6].read && log[6].reg == 0x41);
  EXPECT_TRUE(log[7].read && log[7].reg == 0x49);
  EXPECT_TRUE(log[8].read && log[8].reg == 0x8F);
  // Voices 31 down to 0 stopped, ramp stopped.
  for (int k = 0; k < 32; ++k) {
    // Each voice takes two entries, so voice 31 - k sits at entries 9 + 2k and 10 + 2k, filling
    // entries 9 through 72.
    EXPECT_EQ(log[9 + 2 * static_cast<std::size_t>(k)], (W{31 - k, 0x00, 0x03}));
    EXPECT_EQ(log[10 + 2 * static_cast<std::size_t>(k)], (W{31 - k, 0x0D, 0x03}));
  }
  // The 9 opening entries plus 64 stop writes put the next entry at 73.
  std::size_t i = 9 + 64;
  EXPECT_TRUE(log[i++].reg == 0x41 && log[i++].reg == 0x49 && log[i++].reg == 0x8F);
  EXPECT_EQ(log[i++], (W{0, 0x4C, 0x07}));
  // Only voices 0..15 get the starting values: 3Fh on register 06h and volume 4E20h on 09h.
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(log[i++], (W{v, 0x06, 0x3F}));
    EXPECT_EQ(log[i++], (W{v, 0x09, 0x4E20}));
  }
  // Nothing follows the per-voice setup; any extra write would fail this check.
  EXPECT_EQ(i, log.size());
  // Two delays of seven reads of 300h, and the mix control last.
  int delay_reads = 0;
  // The bool adds 0 or 1, so this counts the reads of port 300h.
  for (const auto& e : bus) delay_reads += e.kind == platform::BusEvent::Kind::kIn && e.port == 0x300;
  EXPECT_EQ(delay_reads, 14);
  EXPECT_EQ(bus.back().port, kCardPort);
  EXPECT_EQ(bus.back().value, 0x01);
}

// Period 5 writes nothing, because its control value is too small to write. Larger periods give
// smaller values: 428 gives 880 and 1712 gives 220, a quarter for four times the period.
TEST_F(SoundGf1, SetFrequency) {
  const std::array<std::pair<std::uint16_t, std::vector<std::uint16_t>>, 4> cases = {
      {{5, {}}, {6, {62794}}, {428, {880}}, {1712, {220}}}};
  for (const auto& [period, written] : cases) {
    gf1.Gf1SetFrequency(3, period);
    EXPECT_EQ(SoundRig::Writes(Log(), 3, 0x01), written) << period;
  }
}

// A target with the same high byte as the current volume only stops the ramp and reads the volume
// back. Otherwise 07h takes the lower high byte and 08h the higher one, then 06h is written and
// 0Dh starts the ramp.
TEST_F(SoundGf1, RampVolume) {
  gf1.Gf1RampVolume(0, 0x4E00);  // same high byte as 4E20: the ramp stays stopped
  EXPECT_EQ(Log(), (std::vector<W>{{0, 0x0D, 0x03}, {0, 0x89, 0x4E20, true}}));
  gf1.Gf1RampVolume(0, 0xDFDC);
  EXPECT_EQ(Log(), (std::vector<W>{{0, 0x0D, 0x03},
                                   {0, 0x89, 0x4E20, true},
                                   {0, 0x07, 0x4E},
                                   {0, 0x08, 0xDF},
                                   {0, 0x06, 0x3F},
                                   {0, 0x0D, 0x00}}));
  // Voice 1 starts high at DFD0h, so reaching 4E20h needs a falling ramp.
  SetVolume(1, 0xDFD0);
  gf1.Gf1RampVolume(1, 0x4E20);
  const auto log = Log();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[2], (W{1, 0x07, 0x4E}));
  EXPECT_EQ(log[3], (W{1, 0x08, 0xDF}));
  // Bounds 07h and 08h stay lower then higher; only the direction differs, 40h here against 00h
  // for the rising ramp above.
  EXPECT_EQ(log[5], (W{1, 0x0D, 0x40}));
}

// Each stored byte is the source byte plus 80h, so 00h becomes 80h and FFh becomes 7Fh. The return
// value is the address after the last byte: 100h + 4 = 104h.
TEST_F(SoundGf1, UploadFlipsTheSignAndCrossesBanks) {
  const std::array<std::uint8_t, 4> bytes = {0x00, 0x7F, 0x80, 0xFF};
  EXPECT_EQ(gf1.Gf1Upload(bytes, 4, 0x100), 0x104u);
  const std::array<std::uint8_t, 4> stored = {0x80, 0xFF, 0x00, 0x7F};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(gf1.Gf1PeekDram(0x100u + static_cast<std::uint32_t>(k)), stored[static_cast<std::size_t>(k)]);
  rig.Take();
  // Two bytes from 0FFFFh cross a 64K boundary. Register 44h is written again only when the high
  // part changes, from 0 to 1, and 43h gets the low 16 bits.
  gf1.Gf1Upload(bytes, 2, 0x0FFFF);
  EXPECT_EQ(Log(), (std::vector<W>{{0, 0x44, 0}, {0, 0x43, 0xFFFF}, {0, 0x44, 1}, {0, 0x43, 0x0000}}));
  EXPECT_EQ(gf1.Gf1PeekDram(0x0FFFF), 0x80);
  EXPECT_EQ(gf1.Gf1PeekDram(0x10000), 0xFF);
  // Past the source: silence.
  gf1.Gf1Upload(std::span<const std::uint8_t>(bytes).first(1), 3, 0x200);
  EXPECT_EQ(gf1.Gf1PeekDram(0x202), 0x00);
}

TEST_F(SoundGf1, PokeAndPeekDram) {
  // 54321h splits into the low word 4321h on 43h and the high part 05h on 44h.
  gf1.Gf1PokeDram(0x54321, 0x5A);
  EXPECT_EQ(Log(), (std::vector<W>{{0, 0x43, 0x4321}, {0, 0x44, 0x05}}));
  EXPECT_EQ(gf1.Gf1PeekDram(0x54321), 0x5A);
}

// The writes run start (0Ah/0Bh), loop start (02h/03h), end (04h/05h), then the mode on 00h. They
// match address >> 7 in the first register of each pair and (address & 7Fh) << 9 in the second:
// 380h gives 0007h and 0000h.
TEST_F(SoundGf1, StartVoiceAddresses) {
  gf1.Gf1StartVoice(2, {0x300, 0x380, 0x400, 0x08}, 0);
  EXPECT_EQ(Log(), (std::vector<W>{{2, 0x0A, 0x0006},
                                   {2, 0x0B, 0x0000},
                                   {2, 0x02, 0x0007},
                                   {2, 0x03, 0x0000},
                                   {2, 0x04, 0x0008},
                                   {2, 0x05, 0x0000},
                                   {2, 0x00, 0x08}}));
  // The last argument moves the start by one: 301h gives 0006h and (01h << 9) = 0200h.
  gf1.Gf1StartVoice(2, {0x300, 0x380, 0x400, 0x00}, 1);
  const auto log = Log();
  EXPECT_EQ(log[0], (W{2, 0x0A, 0x0006}));
  EXPECT_EQ(log[1], (W{2, 0x0B, 0x0200}));
}

// Stop reads the control (80h returns 08h) and ORs in 03h, writing 0Bh, so the loop bit 08h set at
// start survives.
TEST_F(SoundGf1, StopVoiceKeepsTheOtherBits) {
  gf1.Gf1StartVoice(4, {0x0, 0x0, 0x400, 0x08}, 0);
  rig.Take();
  gf1.Gf1StopVoice(4);
  EXPECT_EQ(Log(), (std::vector<W>{{4, 0x80, 0x08, true}, {4, 0x00, 0x0B}}));
  EXPECT_FALSE(rig.pc.gf1()->Voice(4).Playing());
}

}  // namespace
}  // namespace glassmag::testing
