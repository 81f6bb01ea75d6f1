// The GF1 card as the driver sees it through its ports, and its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/gf1.h"
#include "platform/pc.h"

namespace {

using glassmag::platform::Gf1;
using glassmag::platform::Gf1Voice;
using glassmag::platform::Pc;
using glassmag::platform::Ticks;

// The card's base port; every register below is reached at an offset from it, and the probe test
// expects the card here.
constexpr std::uint16_t kBase = 0x240;
constexpr Ticks kMicrosecond = glassmag::platform::kTicksPerMicrosecond;
constexpr Ticks kSecond = glassmag::platform::kTicksPerSecond;

// Keeps every sample the card delivers and, for each delivered block, the rate it came with.
class Recorder : public glassmag::platform::AudioSink {
 public:
  void OnAudio(std::span<const std::int16_t> samples, std::uint32_t rate_hz) override {
    this->samples.insert(this->samples.end(), samples.begin(), samples.end());
    rates.push_back(rate_hz);
  }
  std::vector<std::int16_t> samples;  // interleaved left, right
  std::vector<std::uint32_t> rates;   // one per block
};

// A machine with the card at 240h and the register sequences of a driver.
struct Card {
  // The sink is a member whose address is handed to this machine in the constructor, so both live
  // and die together.
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  Recorder sink;

  Card() { pc->SetAudioSink(&sink); }
  Gf1& gf1() { return *pc->gf1(); }

  // Writes the register number to base + 103h; the data ports that follow act on that register.
  void Select(std::uint8_t reg) { pc->Out(kBase + 0x103, reg); }
  // 8-bit register data goes through base + 105h.
  void Reg8(std::uint8_t reg, std::uint8_t value) {
    Select(reg);
    pc->Out(kBase + 0x105, value);
  }
  // 16-bit register data goes to base + 104h as one word write.
  void Reg16(std::uint8_t reg, std::uint16_t value) {
    Select(reg);
    pc->OutWord(kBase + 0x104, value);
  }
  std::uint8_t Read8(std::uint8_t reg) {
    Select(reg);
    return pc->In(kBase + 0x105);
  }
  std::uint16_t Read16(std::uint8_t reg) {
    Select(reg);
    // A 16-bit read takes its low byte from base + 104h and its high byte from base + 105h.
    const std::uint8_t low = pc->In(kBase + 0x104);
    return static_cast<std::uint16_t>(low | pc->In(kBase + 0x105) << 8);
  }
  // Selects the voice at base + 102h; voice registers then read and write that voice only, as the
  // register test shows.
  void Voice(std::uint8_t v) { pc->Out(kBase + 0x102, v); }
  // The DRAM address is 20 bits: the low 16 go in register 43h and the rest in 44h. The data port
  // at base + 107h does not move the address on, so every byte sets it again.
  void Poke(std::uint32_t address, std::uint8_t value) {
    Reg16(0x43, static_cast<std::uint16_t>(address));
    Reg8(0x44, static_cast<std::uint8_t>(address >> 16));
    pc->Out(kBase + 0x107, value);
  }
  std::uint8_t Peek(std::uint32_t address) {
    Reg16(0x43, static_cast<std::uint16_t>(address));
    Reg8(0x44, static_cast<std::uint8_t>(address >> 16));
    return pc->In(kBase + 0x107);
  }
  // Splits a byte address across a register pair: address >> 7 goes in the first, and the low 7
  // bits go in bits 15 to 9 of the second. For example, 2010h gives 40h and 2000h.
  void Address(std::uint8_t high_reg, std::uint32_t address) {
    Reg16(high_reg, static_cast<std::uint16_t>(address >> 7));
    Reg16(static_cast<std::uint8_t>(high_reg + 1), static_cast<std::uint16_t>((address & 0x7F) << 9));
  }
  // Out of reset with the DAC and line out on, every voice stopped.
  void Run(int active_voices = 16) {
    // Holds the card in reset first, so every voice starts out stopped.
    Reg8(0x4C, 0x00);
    Reg8(0x4C, 0x01);
    // Asks for `active_voices`; the register holds C0h plus the count minus one.
    Reg8(0x0E, static_cast<std::uint8_t>(0xC0 | (active_voices - 1)));
    // Leaving reset clears the DAC and IRQ enables, so they take effect only from this second
    // write, with the card running.
    Reg8(0x4C, 0x07);
    // Turns the line output on; writing 03h here turns it off.
    pc->Out(kBase, 0x01);
  }
  // `bytes` repeated `times` at `address`, with the first byte once more
  // after them (the chip interpolates towards the byte after the end).
  void Upload(std::uint32_t address, const std::vector<std::uint8_t>& bytes, int times = 1) {
    // Pokes each byte separately, because the data port does not advance the address.
    for (int t = 0; t < times; ++t) {
      for (std::uint8_t b : bytes) Poke(address++, b);
    }
    Poke(address, bytes.front());
  }
  // Register 02h takes the start, 04h the end and 0Ah the current address. The control register is
  // written last, so the voice starts only once every other register is set.
  void Play(std::uint8_t v, std::uint32_t start, std::uint32_t end, std::uint16_t frequency, std::uint8_t mode,
            std::uint16_t volume = 0xF000, std::uint8_t pan = 0) {
    Voice(v);
    Reg16(0x01, frequency);
    Reg16(0x09, volume);
    Reg8(0x0C, pan);
    Address(0x0A, start);
    Address(0x02, start);
    Address(0x04, end);
    Reg8(0x00, mode);
  }
  // Runs the machine until the card has mixed `frames` more output samples.
  void RunFrames(std::uint64_t frames) {
    // A microsecond is shorter than one output sample at these rates, so each pass adds at most
    // one frame and the loop stops exactly on the target.
    const std::uint64_t target = gf1().FramesMixed() + frames;
    while (gf1().FramesMixed() < target) {
      pc->Advance(kMicrosecond);
      gf1().Flush();
    }
  }
  // Drops what the card has mixed so far, finished or not.
  void Clear() {
    // Flushes first, so that a part-finished block is dropped as well rather than arriving after
    // the clear.
    gf1().Flush();
    sink.samples.clear();
    sink.rates.clear();
  }
  // Flushes afterwards, so the sink holds everything mixed up to this time.
  void RunFor(Ticks t) {
    pc->Advance(t);
    gf1().Flush();
  }
  // Side 0 is left and side 1 is right, taken from the interleaved samples.
  std::vector<std::int16_t> Channel(int side) const {
    std::vector<std::int16_t> out;
    for (std::size_t i = static_cast<std::size_t>(side); i < sink.samples.size(); i += 2)
      out.push_back(sink.samples[i]);
    return out;
  }
};

// One 64-byte period: 32 bytes of +127 (7Fh), then 32 bytes of -127 (81h), giving one upward zero
// crossing per period.
const std::vector<std::uint8_t> kSquare = [] {
  std::vector<std::uint8_t> s(64, 0x7F);
  for (std::size_t i = 32; i < 64; ++i) s[i] = 0x81;
  return s;
}();

// Tries each base from 210h to 260h in 10h steps, as a driver would. It writes AAh at DRAM 0 and
// 55h at 10000h and reads back DRAM 0, which holds AAh only if the card is there and the two
// addresses are separate bytes.
TEST(Gf1Probe, TheProbeSequenceFindsTheCardAt240hAndLeavesZeroInByte0) {
  Pc pc;
  std::uint16_t found = 0;
  for (std::uint16_t p = 0x210; p <= 0x260 && found == 0; p = static_cast<std::uint16_t>(p + 0x10)) {
    auto reg8 = [&](std::uint8_t r, std::uint8_t v) {
      pc.Out(static_cast<std::uint16_t>(p + 0x103), r);
      pc.Out(static_cast<std::uint16_t>(p + 0x105), v);
    };
    auto dram = [&](std::uint32_t a) {
      pc.Out(static_cast<std::uint16_t>(p + 0x103), 0x43);
      pc.OutWord(static_cast<std::uint16_t>(p + 0x104), static_cast<std::uint16_t>(a));
      reg8(0x44, static_cast<std::uint8_t>(a >> 16));
    };
    reg8(0x4C, 0x00);
    for (int i = 0; i < 14; ++i) pc.In(0x300);
    reg8(0x4C, 0x01);
    dram(0x00000);
    pc.Out(static_cast<std::uint16_t>(p + 0x107), 0xAA);
    dram(0x10000);
    pc.Out(static_cast<std::uint16_t>(p + 0x107), 0x55);
    dram(0x00000);
    // Byte 0 is put back to 0 before the result is used, so the probe leaves DRAM as it found it.
    const std::uint8_t v = pc.In(static_cast<std::uint16_t>(p + 0x107));
    pc.Out(static_cast<std::uint16_t>(p + 0x107), 0x00);
    reg8(0x4C, 0x00);
    if (v == 0xAA) found = p;
  }
  EXPECT_EQ(found, 0x240);
  // Only 55h is left behind, at 10000h.
  EXPECT_EQ(pc.gf1()->Dram()[0], 0x00);
  EXPECT_EQ(pc.gf1()->Dram()[0x10000], 0x55);
}

TEST(Gf1Probe, NoCardWhenTheMachineHasNone) {
  glassmag::platform::PcConfig config;
  // A base of 0 builds the machine without a card.
  config.card_port = 0;
  Pc pc(config);
  EXPECT_EQ(pc.gf1(), nullptr);
  pc.Out(0x343, 0x43);
  // The port where 240h's data port would sit at 340h reads FFh, with nothing behind it.
  EXPECT_EQ(pc.In(0x347), 0xFF);
}

// Poke at F1234h needs all 20 address bits.
TEST(Gf1Dram, TheDataPortDoesNotAdvanceTheAddressAndAddressesAre20Bits) {
  Card card;
  card.Poke(0xF1234, 0x11);
  card.pc->Out(kBase + 0x107, 0x22);  // same address again
  EXPECT_EQ(card.gf1().Dram()[0xF1234], 0x22);
  // The byte after F1234h is untouched, so the second write went to the same address.
  EXPECT_EQ(card.gf1().Dram()[0xF1235], 0x00);
  EXPECT_EQ(card.pc->In(kBase + 0x107), 0x22);
  EXPECT_EQ(card.pc->In(kBase + 0x107), 0x22);
  card.Poke(0x01234, 0x33);  // register 44h's bits pick the 64 KB bank
  EXPECT_EQ(card.Peek(0xF1234), 0x22);
  EXPECT_EQ(card.Peek(0x01234), 0x33);
}

// Thirty-two voices are set up first, so the check below shows that reset brings the count back to
// 14.
TEST(Gf1Registers, ResetStopsEveryVoiceAndTheDacOnlyTakesWhileRunning) {
  Card card;
  card.Run(32);
  card.Play(5, 0x100, 0x200, 1024, 0x08);
  // Writing 00h to register 4Ch resets the card.
  card.Reg8(0x4C, 0x00);
  EXPECT_EQ(card.Read8(0x4C), 0x00);
  card.Reg8(0x4C, 0x07);  // leaving reset clears the DAC and IRQ enables
  EXPECT_EQ(card.Read8(0x4C), 0x01);
  // Only a second write of 07h, with the card already running, turns the DAC and IRQ enables on.
  card.Reg8(0x4C, 0x07);
  EXPECT_EQ(card.Read8(0x4C), 0x07);
  // Reset also sets the active voice count back to 14.
  EXPECT_EQ(card.Read8(0x8E), 0xE0 | 13);  // 14 active voices
  // In every voice, the control and volume control read 01h, the stopped bit, the volume reads 0
  // and the pan reads 07h.
  for (std::uint8_t v : {0, 5, 31}) {
    card.Voice(v);
    EXPECT_EQ(card.Read8(0x80), 0x01) << int{v};
    EXPECT_EQ(card.Read8(0x8D), 0x01) << int{v};
    EXPECT_EQ(card.Read16(0x89), 0x0000) << int{v};
    EXPECT_EQ(card.Read8(0x8C), 0x07) << int{v};
  }
}

TEST(Gf1Registers, VoiceRegistersReadBackAtTheirNumberPlus80h) {
  struct Case {
    std::uint8_t reg;
    bool wide;
    std::uint16_t written;
    std::uint16_t read;
  };
  // Registers keep only some bits: for example, the pan keeps 4 bits (1Bh becomes 0Bh), and the
  // volume drops its low 4 (4E2Fh becomes 4E20h).
  const Case cases[] = {
      {0x01, true, 0x1234, 0x1234}, {0x02, true, 0xFFFF, 0x1FFF},  // address bits 19..7 only
      {0x03, true, 0xFFFF, 0xFFE0},                                // four fraction bits kept
      {0x04, true, 0x0006, 0x0006}, {0x05, true, 0x0200, 0x0200}, {0x06, false, 0x3F, 0x3F},
      {0x07, false, 0x4E, 0x4E},    {0x08, false, 0xDF, 0xDF},    {0x09, true, 0x4E2F, 0x4E20},
      {0x0A, true, 0x0ABC, 0x0ABC}, {0x0B, true, 0xFFFF, 0xFFFF},  // nine fraction bits kept
      {0x0C, false, 0x1B, 0x0B},    {0x0D, false, 0x03, 0x03},    {0x00, false, 0x1B, 0x1B},
  };
  // A fresh card per case, so no earlier write affects the read.
  for (const Case& c : cases) {
    Card card;
    card.Run();
    card.Voice(3);
    if (c.wide)
      card.Reg16(c.reg, c.written);
    else
      card.Reg8(c.reg, static_cast<std::uint8_t>(c.written));
    const auto read_reg = static_cast<std::uint8_t>(c.reg + 0x80);
    EXPECT_EQ(c.wide ? card.Read16(read_reg) : card.Read8(read_reg), c.read) << "register " << int{c.reg};
    // Voice 4 was not written, so a different value there shows that the register is stored per
    // voice.
    card.Voice(4);  // the other voices keep theirs
    const std::uint16_t other = c.wide ? card.Read16(read_reg) : card.Read8(read_reg);
    EXPECT_NE(other, c.read) << "register " << int{c.reg};
  }
}

TEST(Gf1Rate, OutputRateFollowsTheActiveVoices) {
  struct Case {
    std::uint8_t reg;
    int voices;
    std::uint32_t rate_hz;
  };
  // Frames per second are 617400 divided by the voices: 14 gives 44100, 16 gives 38587.5 (reported
  // as 38587) and 32 gives 19293.75. C0h asks for one voice and still gets 14.
  const Case cases[] = {{0xCD, 14, 44'100}, {0xCF, 16, 38'587}, {0xDF, 32, 19'293}, {0xC0, 14, 44'100}};
  for (const Case& c : cases) {
    Card card;
    card.Run();
    card.Reg8(0x0E, c.reg);
    EXPECT_EQ(card.Read8(0x8E), 0xE0 | (c.voices - 1));
    const std::uint64_t before = card.gf1().FramesMixed();
    // Clears after reading `before`, so the rates in the sink come only from blocks made at the
    // new setting.
    card.Clear();
    card.RunFor(kSecond);
    EXPECT_EQ(card.gf1().ActiveVoices(), c.voices);
    // One second from the change, give or take the sample straddling its end.
    EXPECT_NEAR(static_cast<double>(card.gf1().FramesMixed() - before), 617'400.0 / c.voices, 1.0);
    // The last block must carry the new rate.
    ASSERT_FALSE(card.sink.rates.empty());
    EXPECT_EQ(card.sink.rates.back(), c.rate_hz);
  }
}

TEST(Gf1Voices, ALoopedSquareWavePlaysAtThePitchTheFrequencyControlSays) {
  const std::uint16_t controls[] = {1024, 1025, 512, 2048, 880};
  for (std::uint16_t fc : controls) {
    Card card;
    card.Run(16);
    card.Upload(0x1000, kSquare);
    card.Play(0, 0x1000, 0x1040, fc, 0x08);
    card.Clear();
    card.RunFor(kSecond);
    const std::vector<std::int16_t> left = card.Channel(0);
    int rising = 0;
    // Counts each step from negative to zero or above, which happens once per square-wave period.
    for (std::size_t i = 1; i < left.size(); ++i) rising += left[i - 1] < 0 && left[i] >= 0;
    // Bytes per output sample are (fc >> 1) / 512, over a 64-byte period. At fc 1024, 38587.5 / 64
    // gives about 603 crossings per second. fc 1025 drops its low bit and gives the same pitch.
    const double expected = 617'400.0 / 16 * (fc >> 1) / 512.0 / 64.0;
    EXPECT_NEAR(rising, expected, 1.5) << "frequency control " << fc;
  }
}

TEST(Gf1Voices, AOneShotVoiceStopsAtItsEnd) {
  Card card;
  card.Run(16);
  card.Upload(0x2000, kSquare);
  // At fc 1024 the voice moves one byte per sample, so the 16-byte one-shot ends within 16 frames.
  card.Play(1, 0x2000, 0x2010, 1024, 0x00);
  // Still running after 10 frames, so control bit 0, the stopped bit, is clear.
  card.RunFrames(10);
  EXPECT_EQ(card.Read8(0x80) & 0x01, 0x00);
  card.RunFrames(10);
  EXPECT_EQ(card.Read8(0x80), 0x01);
  // A stopped one-shot holds its current address at the end, 2010h, split across the register pair
  // as in Card::Address.
  EXPECT_EQ(card.Read16(0x8A), 0x2010 >> 7);
  EXPECT_EQ(card.Read16(0x8B), (0x2010 & 0x7F) << 9);
}

TEST(Gf1Voices, ABidirectionalLoopTurnsAtBothEnds) {
  Card card;
  card.Run(16);
  card.Upload(0x3000, kSquare);
  // Mode 18h adds bit 10h to the loop bit 08h, and the voice turns at both ends of a 16-byte span.
  card.Play(2, 0x3000, 0x3010, 1024, 0x18);
  card.RunFrames(20);
  EXPECT_EQ(card.gf1().Voice(2).control & 0x40, 0x40);  // going down after passing the end
  card.RunFrames(20);
  EXPECT_EQ(card.gf1().Voice(2).control & 0x40, 0x00);  // and up again after the start
  // The address carries 9 fraction bits, so shifting them off gives the byte address.
  const std::uint32_t at = card.gf1().Voice(2).address >> 9;
  EXPECT_GE(at, 0x3000u);
  EXPECT_LE(at, 0x3010u);
}

TEST(Gf1Voices, AVoiceBeyondTheActiveOnesIsNotHeard) {
  for (int active : {16, 32}) {
    Card card;
    card.Run(active);
    card.Upload(0x1000, kSquare);
    // Voice 20 is mixed only when more than 20 voices are active.
    card.Play(20, 0x1000, 0x1040, 1024, 0x08);
    card.Clear();
    card.RunFor(10'000 * kMicrosecond);
    bool heard = false;
    for (std::int16_t s : card.sink.samples) heard |= s != 0;
    EXPECT_EQ(heard, active == 32) << active << " active voices";
  }
}

TEST(Gf1Ramps, AVolumeRampReachesItsBoundInTheTimeItsRateSaysAndStops) {
  struct Case {
    std::uint8_t rate;
    std::uint16_t from;  // current volume
    std::uint8_t start;
    std::uint8_t end;
    std::uint8_t control;
    std::uint64_t frames;  // updates needed × output samples per update
  };
  // `frames` is the number of updates times the samples per update. The two top bits of the rate
  // choose 1, 8, 64 or 512 samples; the low 6 bits give the step. For example, rate 41h steps by 1
  // every 8 samples, so 800h to 810h takes 16 × 8 frames.
  const Case cases[] = {
      {0x3F, 0x4E20, 0x4E, 0xDF, 0x00, 37 * 1},  // (DF0h - 4E2h) / 63 rounded up
      {0x3F, 0xDFD0, 0x4E, 0xDF, 0x40, 38 * 1},  // (DFDh - 4E0h) / 63 rounded up
      {0x41, 0x8000, 0x80, 0x81, 0x00, 16 * 8},  {0x81, 0x8100, 0x80, 0x81, 0x40, 16 * 64},
      {0xC4, 0x8000, 0x80, 0x81, 0x00, 4 * 512},
  };
  for (const Case& c : cases) {
    Card card;
    card.Run(16);
    card.Voice(6);
    card.Reg16(0x09, c.from);
    card.Reg8(0x07, c.start);
    card.Reg8(0x08, c.end);
    card.Reg8(0x06, c.rate);
    card.Reg8(0x0D, c.control);
    // Control bit 40h ramps down towards the start; otherwise the ramp goes up towards the end.
    // The bound is that byte shifted into the volume's high byte.
    const std::uint16_t bound = static_cast<std::uint16_t>((c.control & 0x40 ? c.start : c.end) << 8);
    // One frame short of the end, the ramp must be neither stopped nor at its bound.
    card.RunFrames(c.frames - 1);
    const Gf1Voice& v = card.gf1().Voice(6);
    EXPECT_EQ(v.volume_control & 0x01, 0) << "rate " << int{c.rate};
    EXPECT_NE(v.volume << 4, bound) << "rate " << int{c.rate};
    // The last frame reaches the bound exactly and sets the stopped bit.
    card.RunFrames(1);
    EXPECT_EQ(card.Read8(0x8D), c.control | 0x01) << "rate " << int{c.rate};
    EXPECT_EQ(card.Read16(0x89), bound) << "rate " << int{c.rate};
    // The bound then holds, with no overshoot or restart.
    card.RunFrames(600);
    EXPECT_EQ(card.Read16(0x89), bound) << "rate " << int{c.rate};
  }
}

TEST(Gf1Ramps, PollingTheVolumeDuringARampSeesItMove) {
  Card card;
  card.Run(16);
  card.Voice(0);
  card.Reg16(0x09, 0xD000);
  card.Reg8(0x07, 0x40);
  card.Reg8(0x08, 0xD0);
  // Bit 40h in register 0Dh ramps down towards the start, 40h.
  card.Reg8(0x06, 0x41);  // 1 every 8 samples: about 0.9 s down
  card.Reg8(0x0D, 0x40);
  // The high byte alone: two byte reads of a moving volume may straddle a step.
  std::uint8_t last = card.Read8(0x89);
  int polls = 0;
  // Polls until the stopped bit is set; the cap ends the loop if the ramp never stops.
  while ((card.Read8(0x8D) & 0x01) == 0 && polls < 1'000'000) {
    const std::uint8_t now = card.Read8(0x89);
    EXPECT_LE(now, last);
    last = now;
    ++polls;
  }
  // The ramp ends exactly at the start register shifted up, 4000h.
  EXPECT_EQ(card.Read16(0x89), 0x4000);
  // More than 1000 reads passed during the ramp, so the changing volume was seen many times.
  EXPECT_GT(polls, 1000);
}

TEST(Gf1Mix, PanExtremesSilenceTheOtherSide) {
  struct Case {
    std::uint8_t pan;
    bool left;
    bool right;
  };
  // Pan 0 is all left and 15 all right; 7 and 8 lean to either side of the middle.
  const Case cases[] = {{0, true, false}, {15, false, true}, {7, true, true}, {8, true, true}};
  for (const Case& c : cases) {
    Card card;
    card.Run(16);
    card.Upload(0x1000, std::vector<std::uint8_t>(16, 0x40));
    card.Play(0, 0x1000, 0x1010, 1024, 0x08, 0xF000, c.pan);
    card.Clear();
    card.RunFor(1000 * kMicrosecond);
    // Samples 20 and 21 are frame 10, well after the voice has started.
    const std::int16_t left = card.sink.samples.at(20);
    const std::int16_t right = card.sink.samples.at(21);
    EXPECT_EQ(left != 0, c.left) << "pan " << int{c.pan};
    EXPECT_EQ(right != 0, c.right) << "pan " << int{c.pan};
    if (c.pan == 7) {
      EXPECT_GT(left, right);
    }
    if (c.pan == 8) {
      EXPECT_LT(left, right);
    }
  }
}

TEST(Gf1Mix, TheCardIsSilentInResetWithoutTheDacOrWithLineOutOff) {
  enum class Off { kReset, kDac, kLineOut, kNone };
  for (Off off : {Off::kReset, Off::kDac, Off::kLineOut, Off::kNone}) {
    Card card;
    card.Run(16);
    card.Upload(0x1000, kSquare);
    card.Play(0, 0x1000, 0x1040, 1024, 0x08);
    // Reset alone.
    if (off == Off::kReset) card.Reg8(0x4C, 0x00);
    // Running with the DAC off: 01h without the enables that 07h adds.
    if (off == Off::kDac) card.Reg8(0x4C, 0x01);
    // Line output off, with the card otherwise running.
    if (off == Off::kLineOut) card.pc->Out(kBase, 0x03);
    card.Clear();
    card.RunFor(5000 * kMicrosecond);
    bool heard = false;
    for (std::int16_t s : card.sink.samples) heard |= s != 0;
    EXPECT_EQ(heard, off == Off::kNone) << static_cast<int>(off);
    // Silence still arrives as samples, so the sink's stream keeps its timing.
    EXPECT_FALSE(card.sink.samples.empty());  // silence still flows at the card's rate
  }
}

TEST(Gf1Mix, ALoudMixSaturatesInsteadOfWrapping) {
  for (std::uint8_t level : {std::uint8_t{0x7F}, std::uint8_t{0x80}}) {
    Card card;
    card.Run(14);
    card.Upload(0x1000, std::vector<std::uint8_t>(16, level));
    // Fourteen voices at the same level sum far beyond 16 bits; 80h is -128, which drives the sum
    // negative.
    for (std::uint8_t v = 0; v < 14; ++v) card.Play(v, 0x1000, 0x1010, 1024, 0x08, 0xFFF0, 0);
    card.Clear();
    card.RunFor(1000 * kMicrosecond);
    // The sum is clamped to the 16-bit limits rather than wrapping around.
    EXPECT_EQ(card.sink.samples.at(20), level == 0x7F ? 32767 : -32768);
  }
}

// A sink that asks for the sums before the 16-bit limit gets the same
// samples where they fit, and the whole sum where the card saturates.
TEST(Gf1Mix, AWideSinkGetsTheSumsBeforeTheLimit) {
  // A sink asking for wide samples gets them through OnWideAudio, as well as the 16-bit samples
  // that Recorder keeps.
  class WideRecorder : public Recorder {
   public:
    bool WantsWideSamples() const override { return true; }
    void OnWideAudio(std::span<const std::int32_t> s, std::uint32_t) override {
      wide.insert(wide.end(), s.begin(), s.end());
    }
    std::vector<std::int32_t> wide;
  };
  for (std::uint8_t level : {std::uint8_t{0x7F}, std::uint8_t{0x80}}) {
    Card card;
    WideRecorder wide;
    card.pc->SetAudioSink(&wide);
    card.Run(14);
    card.Upload(0x1000, std::vector<std::uint8_t>(16, level));
    for (std::uint8_t v = 0; v < 14; ++v) card.Play(v, 0x1000, 0x1010, 1024, 0x08, 0xFFF0, 0);
    card.RunFor(1000 * kMicrosecond);
    // One wide sample for each 16-bit sample.
    ASSERT_EQ(wide.wide.size(), wide.samples.size());
    for (std::size_t i = 0; i < wide.wide.size(); ++i) {
      ASSERT_EQ(std::clamp(wide.wide[i], -32768, 32767), wide.samples[i]) << i;
    }
    const auto [low, high] = std::minmax_element(wide.wide.begin(), wide.wide.end());
    // The unclamped sum must go past ten times full scale, which shows that the wide path is not
    // clamped.
    EXPECT_GT(level == 0x7F ? *high : -*low, 10 * 32768);  // fourteen voices near full scale
  }
}

// A sink that asks for each voice's part gets, for each voice, what the
// card gives with that voice alone heard, line output and all: also after
// a stretch with the line output off, during which the output stage runs on.
TEST(Gf1Mix, EachVoicesPartIsWhatTheCardGivesWithThatVoiceAlone) {
  // Keeps each voice's part for voices 0 and 1 only, the two that play.
  class PartsRecorder : public Recorder {
   public:
    bool WantsWideSamples() const override { return true; }
    bool WantsVoiceSums() const override { return true; }
    void OnWideAudio(std::span<const std::int32_t> s, std::uint32_t) override {
      wide.insert(wide.end(), s.begin(), s.end());
    }
    void OnVoiceAudio(int voice, std::span<const std::int32_t> s, std::uint32_t) override {
      if (voice < 2)
        parts[static_cast<std::size_t>(voice)].insert(parts[static_cast<std::size_t>(voice)].end(), s.begin(), s.end());
    }
    std::vector<std::int32_t> wide;
    std::vector<std::int32_t> parts[2];
  };
  const auto run = [](std::uint32_t heard, PartsRecorder& out) {
    Card card;
    card.pc->SetAudioSink(&out);
    // The heard mask is set before the run, so it covers the whole run.
    card.gf1().SetHeardVoices(heard);
    card.Run(16);
    card.Upload(0x1000, kSquare, 4);
    card.Play(0, 0x1000, 0x1100, 700, 0x08, 0xE000, 3);
    card.Play(1, 0x1000, 0x1100, 1100, 0x08, 0xD000, 12);
    card.RunFor(20'000 * kMicrosecond);
    card.pc->Out(kBase, 0x03);  // line output off: silence, the stage running on
    card.RunFor(20'000 * kMicrosecond);
    card.pc->Out(kBase, 0x01);
    card.RunFor(20'000 * kMicrosecond);
  };
  PartsRecorder both;
  // All voices heard, so each voice's part comes from the same run as the full mix.
  run(~0u, both);
  for (int v = 0; v < 2; ++v) {
    PartsRecorder alone;
    // One run per voice with only that voice heard; its wide output must equal that voice's part
    // from the joint run, sample for sample.
    run(1u << v, alone);
    ASSERT_EQ(both.parts[v].size(), alone.wide.size());
    EXPECT_EQ(both.parts[v], alone.wide) << "voice " << v;
  }
}

// Nine voices at different steps, 300 + 97v, alternating between looping and bidirectional, with
// their own pans and looping volume ramps, plus a rate change halfway. Returns every sample
// delivered.
std::vector<std::int16_t> PlaySomething() {
  Card card;
  card.Run(16);
  card.Upload(0x1000, kSquare, 4);
  for (std::uint8_t v = 0; v < 9; ++v) {
    card.Play(v, 0x1000, 0x1100, static_cast<std::uint16_t>(300 + 97 * v), v % 2 ? 0x08 : 0x18, 0xC000,
              static_cast<std::uint8_t>(v));
    // These ramp registers are written after Play, so each one goes to the voice just started.
    card.Reg8(0x07, 0x80);
    card.Reg8(0x08, 0xE0);
    card.Reg8(0x06, 0x45);
    card.Reg8(0x0D, 0x18);  // a looping volume ramp
  }
  card.RunFor(200'000 * kMicrosecond);
  // DFh gives 32 active voices; the second half runs at the lower rate.
  card.Reg8(0x0E, 0xDF);  // a rate change half way
  card.RunFor(200'000 * kMicrosecond);
  return card.sink.samples;
}

TEST(Gf1Mix, TheSameAccessesGiveTheSameSamplesBitForBit) {
  const std::vector<std::int16_t> first = PlaySomething();
  const std::vector<std::int16_t> second = PlaySomething();
  // Enough samples to cover both rates before the two runs are compared.
  ASSERT_GT(first.size(), 20'000u);
  bool heard = false;
  for (std::int16_t s : first) heard |= s != 0;
  EXPECT_TRUE(heard);
  EXPECT_EQ(first, second);
}

TEST(Gf1Mix, ARateChangeEndsTheBlockAtTheOldRate) {
  Card card;
  card.Run(14);
  card.Clear();
  // At 44100 Hz, 5000 µs is about 220 samples, too few to finish a block.
  card.RunFor(5000 * kMicrosecond);  // 220 samples: an unfinished block
  card.Reg8(0x0E, 0xDF);
  card.RunFor(5000 * kMicrosecond);
  // The rate change closes the unfinished block at the old rate, and the following block carries
  // the new one: exactly two blocks.
  ASSERT_EQ(card.sink.rates.size(), 2u);
  EXPECT_EQ(card.sink.rates[0], 44'100u);
  EXPECT_EQ(card.sink.rates[1], 19'293u);
}

// A card access moves only the card's own next event, earlier or later
// (a new rate starts a block of another length); the machine must still wake
// at the earliest of all its devices' events, or a block would reach the
// sink late.
TEST(Gf1Events, AfterEveryCardAccessTheMachineWakesAtItsDevicesEarliestEvent) {
  // Fourteen voices give 44100 Hz before the random steps begin.
  Card card;
  card.Run(14);
  std::mt19937 random(7);
  // Random rate changes, idle advances, DRAM writes and register reads, in any order.
  for (int step = 0; step < 4000; ++step) {
    switch (random() % 4) {
      case 0:
        card.Reg8(0x0E, static_cast<std::uint8_t>(0xC0 | random() % 32));  // another rate
        break;
      case 1:
        card.pc->Advance(random() % (20'000 * kMicrosecond));
        break;
      case 2:
        card.Poke(random() % 4096, static_cast<std::uint8_t>(random()));
        break;
      default:
        card.Read8(0x8E);
        break;
    }
    Pc& pc = *card.pc;
    // The earliest pending event over the devices the machine exposes, including the card.
    const Ticks earliest = std::min({pc.vga().NextEventTime(), pc.pit().NextEventTime(), pc.kbc().NextEventTime(),
                                     pc.keyboard().NextEventTime(), card.gf1().NextEventTime()});
    // The machine's own next wake-up must equal that minimum after every step.
    ASSERT_EQ(pc.NextEventTime(), earliest) << "after step " << step;
  }
}

TEST(Gf1Voice, SamplesInterpolateByTheAddressFraction) {
  std::vector<std::uint8_t> dram(Gf1::kDramBytes, 0);
  dram[0x10] = 0x10;     // +16
  dram[0x11] = 0xF0;     // -16
  dram[0xFFFFF] = 0x7F;  // the last byte interpolates towards byte 0
  dram[0x40020] = 0x34;  // 16-bit sample 0x40010 lives at byte 0x40020
  dram[0x40021] = 0x12;
  struct Case {
    std::uint32_t address;
    std::uint8_t control;
    std::int32_t sample;
  };
  // Addresses carry 9 fraction bits, so 256 is halfway and 128 a quarter. A sample is scaled by
  // 256: 16 at a quarter of the way to -16 gives 8 × 256. Byte FFFFFh halfway to byte 0 gives 127
  // × 128. Control 04h reads a 16-bit little-endian sample.
  const Case cases[] = {
      {0x10u << 9, 0x00, 16 * 256},        {(0x10u << 9) | 256, 0x00, 0},  // half way from +16 to -16
      {(0x10u << 9) | 128, 0x00, 8 * 256}, {(0xFFFFFu << 9) | 256, 0x00, 127 * 128},
      {0x40010u << 9, 0x04, 0x1234},
  };
  for (const Case& c : cases) {
    Gf1Voice v;
    // Only the address and control are set; the other fields keep their defaults.
    v.address = c.address;
    v.control = c.control;
    EXPECT_EQ(v.Sample(dram), c.sample) << std::hex << c.address;
  }
}

}  // namespace
