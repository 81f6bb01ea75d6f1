// LoadModule on our song and on broken modules.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "assets/assets.h"
#include "tests/sound/sound_rig.h"

namespace glassmag::testing {
namespace {

using sound::LoadError;

// Mutable copy of the bundled module image.
std::vector<std::uint8_t> Song() {
  const auto image = assets::ModuleImage();
  return {image.begin(), image.end()};
}

// Little-endian 16-bit read with no bounds check; callers keep at + 1 inside m.
std::uint16_t Word(const std::vector<std::uint8_t>& m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] | m[at + 1] << 8);
}

TEST(SoundLoader, OurSong) {
  SoundRig rig;
  rig.Init();
  ASSERT_TRUE(rig.Load(Song()));
  const auto& s = rig.driver.state();
  EXPECT_EQ(s.order_count, 38);
  EXPECT_EQ(s.instrument_count, 17);
  EXPECT_EQ(s.channel_count, 9);
  EXPECT_EQ(s.speed, 6);
  EXPECT_EQ(s.tick_rate, 50);
  // After the load, position 1 names the entry after the one whose pattern is already chosen from
  // the order byte at 60h.
  EXPECT_EQ(s.order_position, 1);
  EXPECT_EQ(s.pattern_offset, 2);
  EXPECT_EQ(s.row_number, 0);
  EXPECT_EQ(s.pattern_paragraph, sound::PatternParapointer(s, rig.module[0x60]));

  // Samples one after another from 0, each with 512 bytes after it.
  const auto& m = rig.module;
  const auto dram = rig.pc.gf1()->Dram();
  std::uint32_t address = 0;
  std::uint32_t sample_bytes = 0;
  for (int i = 0; i < s.instrument_count; ++i) {
    // The instrument parapointers follow the 38 order bytes at 60h. Each counts 16-byte
    // paragraphs, hence the * 16.
    const std::size_t header = Word(m, 0x60 + 38 + 2 * static_cast<std::size_t>(i)) * 16u;
    const std::uint16_t length = Word(m, header + 0x10);
    const bool loop = m[header + 0x1F] & 1;
    const std::uint16_t begin = Word(m, header + 0x14);
    const std::uint16_t end = Word(m, header + 0x18);
    const auto& placed = s.samples[static_cast<std::size_t>(i)];
    ASSERT_GT(length, 0) << i;
    EXPECT_EQ(placed.start, address) << i;
    // A loop is used only when bit 0 of byte 1Fh is set and begin differs from end. Otherwise the
    // sample plays once to its length with mode 00h.
    if (loop && begin != end) {
      EXPECT_EQ(placed.voice_mode, 0x08) << i;
      EXPECT_EQ(placed.loop_start, address + begin) << i;
      EXPECT_EQ(placed.end, address + end) << i;
    } else {
      EXPECT_EQ(placed.voice_mode, 0x00) << i;
      EXPECT_EQ(placed.end, address + length) << i;
    }
    EXPECT_EQ(s.instrument_c2spd[static_cast<std::size_t>(i)], 8363) << i;
    const std::size_t data = Word(m, header + 0x0E) * 16u;
    // The check runs 512 bytes past the sample. Those tail bytes come from the module bytes that
    // follow the data, also plus 80h.
    for (std::uint32_t k = 0; k < length + 512u; ++k) {
      ASSERT_EQ(dram[address + k], static_cast<std::uint8_t>(m[data + k] + 0x80)) << i << " byte " << k;
    }
    sample_bytes += length;
    // Each sample reserves its length plus 512 bytes of card memory.
    address += length + 512;
  }
  // 13149 sample bytes plus 17 × 512 = 8704 tail bytes gives the 21853 bytes checked next.
  EXPECT_EQ(sample_bytes, 13149u);
  EXPECT_EQ(address, 21853u);
  // Slots past the module's instruments keep their starting values.
  EXPECT_EQ(s.samples[17].start, 0u);
  EXPECT_EQ(s.samples[17].end, 0u);
  EXPECT_EQ(s.instrument_c2spd[98], 8363);
  // Channels 0..8 alternate left and right; the disabled ones pan right.
  for (int v = 0; v < 32; ++v) {
    // The 9 enabled channels alternate: even ones get pan 4, odd ones 11. Voices 9..31 stay at 11.
    const int expected = v < 9 && v % 2 == 0 ? 4 : 11;
    EXPECT_EQ(rig.pc.gf1()->Voice(v).pan, expected) << v;
  }
}

TEST(SoundLoader, UploadsThreeWritesPerByte) {
  TinySong song;
  song.patterns = {SongPattern{}};
  song.instruments = {SongInstrument{.length = 4}};
  SoundRig rig;
  rig.Init();
  rig.Take();
  rig.Load(song.Build());
  const auto log = SoundRig::Decode(rig.Take());
  // Register 44h once, then 43h with the address before each byte.
  ASSERT_GE(log.size(), 1u + 4u);
  EXPECT_EQ(log[0].reg, 0x44);
  EXPECT_EQ(log[0].value, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(log[1 + static_cast<std::size_t>(k)].reg, 0x43);
    EXPECT_EQ(log[1 + static_cast<std::size_t>(k)].value, k);
  }
}

TEST(SoundLoader, ChannelSettingsAndPans) {
  TinySong song;
  song.patterns = {SongPattern{}};
  // Only three channels count, because 85h has its top bit set. Its voice keeps the pan it already
  // had.
  song.channel_settings = {0x00, 0x85, 0x10, 0x07};
  SoundRig rig;
  rig.Init();
  ASSERT_TRUE(rig.Load(song.Build()));
  EXPECT_EQ(rig.driver.state().channel_count, 3);
  EXPECT_EQ(rig.pc.gf1()->Voice(0).pan, 4);
  EXPECT_EQ(rig.pc.gf1()->Voice(1).pan, 11);  // disabled: left as it was (right)
  EXPECT_EQ(rig.pc.gf1()->Voice(2).pan, 11);
  EXPECT_EQ(rig.pc.gf1()->Voice(3).pan, 4);
}

TEST(SoundLoader, LoopFlagClearPlaysOnceToItsLength) {
  TinySong song;
  song.patterns = {SongPattern{}};
  // Expected placement. Instrument 0 has its loop flag clear, so it plays 300 bytes and the next
  // start is 300 + 512 = 812. The empty instrument takes no memory, so instrument 3 starts at 812
  // + 256 + 512 = 1580.
  song.instruments = {SongInstrument{.length = 300, .loop_begin = 100, .loop_end = 200, .loop = false},
                      SongInstrument{.length = 256, .loop_begin = 128, .loop_end = 256, .loop = true},
                      SongInstrument{.length = 0},
                      SongInstrument{.length = 10, .loop_begin = 5, .loop_end = 5, .loop = true}};
  SoundRig rig;
  rig.Init();
  ASSERT_TRUE(rig.Load(song.Build()));
  const auto& placed = rig.driver.state().samples;
  EXPECT_EQ(placed[0].voice_mode, 0x00);
  EXPECT_EQ(placed[0].loop_start, 0u);
  EXPECT_EQ(placed[0].end, 300u);
  EXPECT_EQ(placed[1].start, 812u);
  EXPECT_EQ(placed[1].loop_start, 812u + 128);
  EXPECT_EQ(placed[1].end, 812u + 256);
  EXPECT_EQ(placed[1].voice_mode, 0x08);
  EXPECT_EQ(placed[2].start, 0u);  // no memory for an empty sample
  EXPECT_EQ(placed[3].start, 812u + 256 + 512);
  EXPECT_EQ(placed[3].voice_mode, 0x00);  // loop begin = loop end plays once
}

TEST(SoundLoader, FirstOrderSkipsMarkers) {
  TinySong song;
  song.patterns = {SongPattern{}, SongPattern{}, SongPattern{}, SongPattern{}};
  // The FEh marker is passed over and pattern 3 is chosen; position 2 names the entry after it.
  song.orders = {0xFE, 0x03, 0xFF};
  SoundRig rig;
  rig.Init();
  ASSERT_TRUE(rig.Load(song.Build()));
  EXPECT_EQ(rig.driver.state().order_position, 2);
  EXPECT_EQ(rig.driver.state().pattern_paragraph, sound::PatternParapointer(rig.driver.state(), 3));
}

// One damaged-module case: the test name, an edit made to a module built from Healthy(), and the
// error the load must report.
struct BrokenCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  LoadError error;
};

class SoundBrokenModule : public ::testing::TestWithParam<BrokenCase> {};

// A valid base module: one pattern with a C4 on channel 0 using instrument 1, and two 64-byte
// instruments.
TinySong Healthy() {
  TinySong song;
  song.patterns = {SongPattern{{SongEvent{0, kNoteC4, 1}}}};
  song.instruments = {SongInstrument{.length = 64}, SongInstrument{.length = 64}};
  return song;
}

// Instrument i's header offset in a module built from Healthy().
std::size_t HeaderOf(const std::vector<std::uint8_t>& m, int i) {
  // The word at 20h is the order count. The instrument parapointers start right after the order
  // list at 60h.
  return Word(m, 0x60 + Word(m, 0x20) + 2 * static_cast<std::size_t>(i)) * 16u;
}

// Little-endian 16-bit store, the counterpart of Word.
void PutWord(std::vector<std::uint8_t>& m, std::size_t at, std::uint16_t v) {
  m[at] = static_cast<std::uint8_t>(v);
  m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST_P(SoundBrokenModule, FailsWithoutTouchingWhatLiesOutside) {
  std::vector<std::uint8_t> m = Healthy().Build();
  GetParam().damage(m);
  SoundRig rig;
  rig.Init();
  rig.Take();
  // An exact-size copy, so that a read past the end is caught by the sanitizer.
  EXPECT_FALSE(rig.Load(m));
  EXPECT_EQ(rig.driver.last_load().error, GetParam().error) << sound::Describe(rig.driver.last_load().error);
  // Every check fails before a single write reaches the card.
  EXPECT_TRUE(SoundRig::Decode(rig.Take()).empty());  // nothing reached the card
  // After a failed load there is nothing to start.
  EXPECT_FALSE(rig.driver.Command(sound::SoundCommand::kStart, {}));
  EXPECT_FALSE(rig.driver.state().Flag(sound::flags::kPlaying));
}

// Healthy() has 2 order bytes, so 60h + 2 + 2 is instrument 1's parapointer. Cutting the module
// there drops that table entry. PutWord at 22h with 0102h gives 258 instruments, which shows the
// count is read as a full word. Byte 61h = 1 names a pattern that the one-pattern module lacks.
INSTANTIATE_TEST_SUITE_P(
    SoundBroken, SoundBrokenModule,
    ::testing::Values(
        BrokenCase{"Empty", [](auto& m) { m.clear(); }, LoadError::kTooShort},
        BrokenCase{"TruncatedHeader", [](auto& m) { m.resize(0x50); }, LoadError::kTooShort},
        BrokenCase{"OrderCountPastTheEnd", [](auto& m) { PutWord(m, 0x20, 0xFFFF); }, LoadError::kTablesOutside},
        BrokenCase{"HundredInstruments", [](auto& m) { m[0x22] = 100; }, LoadError::kTooManyInstruments},
        BrokenCase{"TablesCutOff", [](auto& m) { m.resize(0x60 + 2 + 2); }, LoadError::kTablesOutside},
        BrokenCase{"InstrumentParapointerPastTheEnd",
                   [](auto& m) { PutWord(m, 0x60 + 2 + 2, static_cast<std::uint16_t>(m.size() / 16)); },
                   LoadError::kInstrumentOutside},
        BrokenCase{"InstrumentHeaderCutOff", [](auto& m) { m.resize(HeaderOf(m, 1) + 0x10); },
                   LoadError::kInstrumentOutside},
        BrokenCase{"InstrumentCountInItsHighByte", [](auto& m) { PutWord(m, 0x22, 0x0102); },
                   LoadError::kTooManyInstruments},
        BrokenCase{"PatternCountPastTheEnd", [](auto& m) { PutWord(m, 0x24, 0x7FFF); }, LoadError::kTablesOutside},
        BrokenCase{"OrderNamesAMissingPattern", [](auto& m) { m[0x61] = 1; }, LoadError::kMissingPattern},
        BrokenCase{"OrderListStartsWithItsEnd", [](auto& m) { m[0x60] = 0xFF; }, LoadError::kNoPattern},
        BrokenCase{"OrderListOnlyMarkers",
                   [](auto& m) {
                     // With an order count of 2, two markers leave no pattern to play.
                     m[0x60] = 0xFE;
                     m[0x61] = 0xFE;
                   },
                   LoadError::kNoPattern}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields read at full width: what does not fit is cut or silenced, never
// wrapped, and the other instruments are placed as before.
TEST(SoundLoader, SamplesAreCutOrSilencedNeverWrapped) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::int64_t played;  // bytes from start to end of instrument 0; 0 = silent, -1 = the rest of the module
    std::uint8_t voice_mode;
  };
  // Stores a 32-bit little-endian value as two words.
  const auto put32 = [](std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
    PutWord(m, at, static_cast<std::uint16_t>(v));
    PutWord(m, at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  // 60000 bytes runs past the module, so what remains after the data paragraph is played. 10100h
  // would be 256 if cut to 16 bits; the 70000 bytes of 80h appended make 65023 bytes available.
  // Header byte 0 set to 2, or byte 1Eh set to 1, leaves the sample silent. A loop end of 10020h
  // is cut to the 64-byte length, and the loop mode 08h stays.
  const Case cases[] = {
      {"as written", [](auto&) {}, 64, 0x00},
      {"longer than the module: what is there", [&](auto& m) { put32(m, HeaderOf(m, 0) + 0x10, 60000); }, -1, 0x00},
      {"past 16 bits: cut to 65023, not 256",
       [&](auto& m) {
         put32(m, HeaderOf(m, 0) + 0x10, 0x10100);
         m.resize(m.size() + 70000, 0x80);
       },
       65023, 0x00},
      {"data parapointer past the end: silent", [](auto& m) { PutWord(m, HeaderOf(m, 0) + 0x0E, 0xFFFF); }, 0, 0x00},
      {"AdLib: silent", [](auto& m) { m[HeaderOf(m, 0)] = 2; }, 0, 0x00},
      {"packed: silent", [](auto& m) { m[HeaderOf(m, 0) + 0x1E] = 1; }, 0, 0x00},
      {"loop end past the sample: cut to it",
       [&](auto& m) {
         m[HeaderOf(m, 0) + 0x1F] = 1;
         put32(m, HeaderOf(m, 0) + 0x14, 10);
         put32(m, HeaderOf(m, 0) + 0x18, 0x10020);
       },
       64, 0x08},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> m = Healthy().Build();
    c.damage(m);
    SoundRig rig;
    // Only state and card memory are checked, so the bus log is not recorded.
    rig.recording = false;
    rig.Init();
    ASSERT_TRUE(rig.Load(m)) << c.name << ": " << sound::Describe(rig.driver.last_load().error);
    const auto& placed = rig.driver.state().samples;
    const auto played =
        static_cast<std::uint32_t>(c.played >= 0 ? c.played : m.size() - Word(m, HeaderOf(m, 0) + 0x0E) * 16u);
    EXPECT_EQ(placed[0].end - placed[0].start, played) << c.name;
    EXPECT_EQ(placed[0].voice_mode, c.voice_mode) << c.name;
    // Instrument 1 follows instrument 0's memory, or takes its place.
    EXPECT_EQ(placed[1].start, played == 0 ? 0 : played + 512) << c.name;
    EXPECT_EQ(placed[1].end - placed[1].start, 64u) << c.name;
  }
}

TEST(SoundLoader, TheSampleParapointersHighByteAndAWideC2SpdAreRead) {
  std::vector<std::uint8_t> m = Healthy().Build();
  const std::size_t header = HeaderOf(m, 1);
  // The module grows to hold 64 sample bytes at 100000h plus a 512-byte tail of 80h.
  m.resize(0x100000 + 64 + 512, 0x80);
  std::fill(m.begin() + 0x100000, m.begin() + 0x100000 + 64, 0x11);
  m[header + 0x0D] = 0x01;  // (01h << 16 | 0000h) paragraphs: byte 100000h
  PutWord(m, header + 0x0E, 0x0000);
  PutWord(m, header + 0x20, 0x2345);
  // 12345h does not fit in 16 bits; the checks below expect FFFFh, while instrument 0 keeps 8363.
  PutWord(m, header + 0x22, 0x0001);  // C2SPD 12345h
  SoundRig rig;
  rig.recording = false;
  rig.Init();
  ASSERT_TRUE(rig.Load(m));
  const auto& s = rig.driver.state();
  EXPECT_EQ(rig.pc.gf1()->Dram()[s.samples[1].start], 0x91);  // 11h + 80h
  EXPECT_EQ(s.instrument_c2spd[1], 0xFFFF);
  EXPECT_EQ(s.instrument_c2spd[0], 8363);
}

// The speed of 3 from the header is applied before the empty order list is rejected, and
// order_position stays 0.
TEST(SoundLoader, EmptyOrderListFailsAfterTheHeaderTookEffect) {
  TinySong song = Healthy();
  song.orders = {0xFE, 0xFF};
  song.speed = 3;
  SoundRig rig;
  rig.Init();
  EXPECT_FALSE(rig.Load(song.Build()));
  EXPECT_EQ(rig.driver.state().speed, 3);
  EXPECT_EQ(rig.driver.state().order_position, 0);  // the position is not moved
}

TEST(SoundLoader, SamplesBeyondTheCardsMemoryGoOnAtItsStart) {
  // Seventeen instruments sharing one 65,023-byte sample need 1,114,095
  // bytes of card memory; the card has 20 address bits, so the last one,
  // placed at 0FFFF0h, goes on at address 0 over the first.
  constexpr std::size_t kHeader = 0x100;
  constexpr std::size_t kSample = 0x200;
  constexpr std::uint32_t kLength = 65023;
  // Just large enough for one sample of kLength bytes plus its tail.
  std::vector<std::uint8_t> m(kSample + kLength + sound::kSampleTailBytes, 0);
  // Varying bytes make a byte that lands in the wrong place show up.
  for (std::uint32_t j = 0; j < kLength; ++j) m[kSample + j] = static_cast<std::uint8_t>(j * 7 + j / 256);
  // Order count 2 at 20h, 17 instruments at 22h and one pattern at 24h. The orders are pattern 0
  // followed by the FFh end.
  PutWord(m, 0x20, 2);
  m[0x22] = 17;
  m[0x24] = 1;  // one pattern, empty (parapointer 0)
  m[0x60] = 0;
  m[0x61] = 0xFF;
  // All 17 parapointers name the same header, so each instrument places its own copy of the
  // sample.
  for (std::size_t i = 0; i < 17; ++i) PutWord(m, 0x62 + 2 * i, kHeader / 16);
  m[kHeader] = 1;  // a sample
  PutWord(m, kHeader + 0x0E, kSample / 16);
  PutWord(m, kHeader + 0x10, kLength);
  SoundRig rig;
  rig.recording = false;
  rig.Init();
  ASSERT_TRUE(rig.Load(m));
  const sound::SamplePlacement& last = rig.driver.state().samples[16];
  // 16 × (65023 + 512) = 16 × 65535 = 0FFFF0h.
  constexpr std::uint32_t kLastAt = 16 * (kLength + sound::kSampleTailBytes);
  EXPECT_EQ(last.start, kLastAt);
  EXPECT_EQ(last.end, kLastAt + kLength);
  const auto dram = rig.pc.gf1()->Dram();
  const std::uint32_t wrapped = sound::kCardAddressSpace - kLastAt;  // its bytes before the wrap
  for (std::uint32_t j : {0u, 1u, wrapped - 1}) {
    EXPECT_EQ(dram[kLastAt + j], static_cast<std::uint8_t>(m[kSample + j] + 0x80)) << j;
  }
  for (std::uint32_t j : {wrapped, wrapped + 1, wrapped + 1000, kLength - 1}) {
    EXPECT_EQ(dram[j - wrapped], static_cast<std::uint8_t>(m[kSample + j] + 0x80)) << "byte " << j << " wrapped";
  }
  // The second copy starts at 65535. The wrapped bytes of the last copy fill only addresses
  // 0..65006, so this byte keeps its own value.
  EXPECT_EQ(dram[kLength + sound::kSampleTailBytes + 5], static_cast<std::uint8_t>(m[kSample + 5] + 0x80))
      << "the second sample, past the wrapped part, is whole";
}

TEST(SoundLoader, AnOrderListWithoutPatternsNeverHangs) {
  // The list is changed under the driver after a good load: every way of
  // reaching the next pattern must still come back.
  TinySong song = Healthy();
  song.orders = {0, 0xFE, 0xFF};
  SoundRig rig;
  rig.recording = false;
  rig.Init();
  ASSERT_TRUE(rig.Load(song.Build()));
  // Once the load has passed, entry 0 becomes a marker, which leaves the list with no pattern at
  // all.
  rig.module[0x60] = 0xFE;
  sound::SoundArgs args;
  args.order = 1;
  rig.driver.Command(sound::SoundCommand::kSetOrder, args);
  EXPECT_EQ(rig.driver.state().row_number, 0);
  rig.driver.Command(sound::SoundCommand::kStart, {});
  rig.pc.Cli();
  // 768 ticks is two 64-row patterns at speed 6; the loop must end rather than spin in search of a
  // pattern.
  for (int t = 0; t < 64 * 6 * 2; ++t) rig.Tick();
}

TEST(SoundLoader, EveryCutOfOurSongFailsCleanlyOrPlays) {
  const std::vector<std::uint8_t> song = Song();
  // Every 1021st length from 0 upward. Failed loads are skipped, and every load that passes must
  // survive 400 ticks.
  for (std::size_t size = 0; size < song.size(); size += 1021) {
    SoundRig rig;
    rig.recording = false;
    rig.Init();
    std::vector<std::uint8_t> cut(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(size));
    if (!rig.Load(cut)) continue;
    // Patterns cut off read as empty past the end: the music plays on.
    rig.driver.Command(sound::SoundCommand::kStart, {});
    rig.pc.Cli();
    for (int t = 0; t < 400; ++t) rig.Tick();
  }
}

TEST(SoundLoader, GarbagePatternsPlayWithoutHarm) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    TinySong song = Healthy();
    std::vector<std::uint8_t> m = song.Build();
    // After 2 order bytes and 2 instrument words comes the pattern's parapointer. Everything past
    // its first 2 bytes is randomised, and so is byte 32h. The fixed seed makes the rounds repeat.
    const std::size_t pattern = Word(m, 0x60 + 2 + 4) * 16u;
    for (std::size_t k = pattern + 2; k < m.size(); ++k) m[k] = static_cast<std::uint8_t>(random());
    m[0x32] = static_cast<std::uint8_t>(random());
    SoundRig rig;
    rig.recording = false;
    rig.Init();
    ASSERT_TRUE(rig.Load(m));
    rig.driver.Command(sound::SoundCommand::kStart, {});
    rig.pc.Cli();
    for (int t = 0; t < 300; ++t) rig.Tick();
  }
}

}  // namespace
}  // namespace glassmag::testing
