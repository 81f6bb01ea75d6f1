/*
 * Tests the palette engine on an emulated PC: the arithmetic that turns 8-bit working palette
 * values into 6-bit DAC values, the tinting and preparing of text palettes, and the fades. Each
 * fade is checked for its frame count and for the DAC bytes it writes. Each fixture test builds a
 * Pc, a Video on it and a PaletteEngine on both. It drives the engine, then reads the DAC or the
 * log of DAC writes made in each retrace. The palette length decides how many DAC bytes an
 * operation touches: 192 by default, and 48 after set_palette_length(kReaderLength).
 */
#include "display/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "display/video.h"
#include "platform/pc.h"
#include "tests/display/display_testing.h"

namespace glassmag::display {
namespace {

using testing::DacWriteLog;
using testing::ReadDac;
using testing::WriteDac;

// A palette of `length` bytes, all `value`, padded with zeros to 768.
std::vector<std::uint8_t> Flat(std::uint8_t value, std::size_t length = 192) {
  // The buffer is always a full 768-byte, 256-colour palette, whatever `length` is; the default of
  // 192 fills colours 0..63 and leaves the rest zero.
  std::vector<std::uint8_t> p(768, 0);
  std::fill_n(p.begin(), length, value);
  return p;
}

// Members are built in declaration order, and this order needs that: the Video takes the Pc, and
// the engine takes both.
class PaletteTest : public ::testing::Test {
 protected:
  platform::Pc pc;
  Video video{pc};
  PaletteEngine engine{pc, video};
};

// The cases fit (high byte of from × (255 − intensity) + high byte of to × intensity) / 4; e.g.
// from 100 to 200 at 132: 100 × 123 = 12300 → 48, 200 × 132 = 26400 → 103, 151 / 4 = 37.
TEST(PaletteArithmetic, BlendAddsTheHighBytesOfBothProducts) {
  struct Case {
    std::uint8_t from, to;
    int intensity;
    std::uint8_t dac;
  };
  const Case cases[] = {
      {0, 0, 0, 0},        {252, 0, 0, 62},  // the first step shows `from` as a full fade would: 63 -> 62
      {255, 0, 0, 63},                       // 254 / 4
      {0, 252, 253, 62},                     // the last blended step is almost `to`
      {255, 255, 253, 63},                   // 252 + 1 = 253: the sum never passes 254
      {255, 255, 132, 63},                   // 131 + 122 = 253
      {100, 200, 132, 37},                   // 103 + 48 = 151
      {255, 0, 11, 60},                      // 0 + 243
      {0, 255, 11, 2},                       // 10 + 0
      {4, 4, 0, 0},                          // a stored 1 is 0 at the first step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteEngine::Blend(c.from, c.to, c.intensity), c.dac)
        << "from " << int(c.from) << " to " << int(c.to) << " at " << c.intensity;
  }
}

// The expected values follow working × intensity / 256 / 4, e.g. 168 at 250: 42000 / 256 = 164,
// and 164 / 4 = 41; 255 at 5 gives 1275 / 256 = 4, then 1.
TEST_F(PaletteTest, ScaledWriteReachesTheDacAfterOneRetrace) {
  struct Case {
    std::uint8_t working;
    int intensity;
    std::uint8_t dac;
  };
  const Case cases[] = {
      {252, 255, 62},  // a stored 63 shows as 62 at full intensity
      {255, 255, 63},  // an 8-bit title colour reaches 63
      {4, 255, 0},     // a stored 1 shows as 0
      {8, 255, 1},    {0, 255, 0}, {255, 0, 0}, {255, 5, 1}, {200, 5, 0}, {255, 128, 31}, {168, 250, 41},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> palette = Flat(c.working);
    const std::uint64_t before = pc.Frames();
    engine.WritePaletteScaled(palette.data(), c.intensity);
    EXPECT_EQ(pc.Frames() - before, 1u);
    const std::vector<std::uint8_t> dac = ReadDac(pc);
    EXPECT_EQ(dac[0], c.dac) << "working " << int(c.working) << " at " << c.intensity;
    // Byte 191 is the last byte of the 64 colours the default length writes, so both ends of the
    // range are checked.
    EXPECT_EQ(dac[191], c.dac) << "working " << int(c.working) << " at " << c.intensity;
  }
}

// Tinting leaves colours 0..7 unchanged and writes (base + tint) / 2 for each component into
// colours 8..15 (bytes 24..47), e.g. (63 + 52) / 2 = 57 and (13 + 52) / 2 = 32.
TEST(PaletteTint, TintHalvesAndRoundsDown) {
  struct Case {
    std::array<std::uint8_t, 3> base, tint, tinted;
  };
  const Case cases[] = {
      {{63, 63, 63}, {21, 35, 52}, {42, 49, 57}},  // text 0, colour 0 -> colour 8
      {{18, 6, 13}, {21, 35, 52}, {19, 20, 32}},   // text 0, colour 1 -> colour 9
      {{0, 0, 0}, {63, 63, 12}, {31, 31, 6}},      // 63 on 0 gives 31
      {{63, 1, 0}, {0, 0, 1}, {31, 0, 0}},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, kTextPaletteBytes> palette{};
    // The same base colour goes into all eight low entries, so every tinted entry must match the
    // one expected triple.
    for (int i = 0; i < 8; ++i) std::copy(c.base.begin(), c.base.end(), palette.begin() + i * 3);
    PaletteEngine::TintPalette(palette, {c.tint[0], c.tint[1], c.tint[2]});
    for (int i = 0; i < 8; ++i) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(palette[static_cast<std::size_t>(i * 3 + k)], c.base[static_cast<std::size_t>(k)]);
        EXPECT_EQ(palette[static_cast<std::size_t>(24 + i * 3 + k)], c.tinted[static_cast<std::size_t>(k)])
            << "base " << int(c.base[static_cast<std::size_t>(k)]) << " tint "
            << int(c.tint[static_cast<std::size_t>(k)]);
      }
    }
  }
}

// Prepared palettes hold working values, four times the 6-bit ones: text 0's colour 8 is 4 × (42,
// 49, 57), the first tint case above.
TEST_F(PaletteTest, PreparedTextPalettesHoldTintedWorkingValues) {
  engine.PrepareTextPalettes();
  struct Case {
    int text, colour;
    std::array<std::uint8_t, 3> working;
  };
  const Case cases[] = {
      {0, 0, {252, 252, 252}},  {0, 8, {168, 196, 228}}, {0, 9, {76, 80, 128}},
      {0, 15, {168, 144, 196}}, {1, 1, {8, 12, 16}},     {1, 8, {220, 156, 168}},
      {2, 0, {0, 0, 0}},        {2, 8, {124, 124, 24}},  {2, 15, {124, 252, 148}},
  };
  for (const Case& c : cases) {
    const std::uint8_t* colour = engine.text_palette(c.text) + c.colour * 3;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(colour[k], c.working[static_cast<std::size_t>(k)])
          << "text " << c.text << " colour " << c.colour << " component " << k;
    }
  }
  for (int j = 0; j < kTextPaletteBytes; ++j) EXPECT_EQ(engine.text_palette(kBlackPalette)[j], 0) << j;
}

TEST_F(PaletteTest, SaveDesktopPaletteKeepsTheFirst64ColoursAsWorkingValues) {
  // DAC entries 0 and 1 are set so that the saved bytes are not all zero; a 63 must come back as
  // 252.
  WriteDac(pc, 0, {63, 0, 1, 2, 3, 4});
  const std::vector<std::uint8_t> dac = ReadDac(pc);
  engine.SaveDesktopPalette();
  for (int j = 0; j < 768; ++j) {
    // Only the first 192 bytes come from the DAC, each times four; the rest of the 768-byte buffer
    // is zero.
    EXPECT_EQ(engine.save_buffer()[j], j < 192 ? dac[static_cast<std::size_t>(j)] * 4 : 0) << "byte " << j;
  }
}

TEST_F(PaletteTest, FadeInRisesOverFiftyThreeFrames) {
  std::vector<std::uint8_t> palette = Flat(255);
  palette[3] = 252;
  palette[4] = 0;
  DacWriteLog log(pc);
  const std::uint64_t before = pc.Frames();
  engine.FadeIn(palette.data());
  EXPECT_EQ(pc.Frames() - before, 53u);

  const auto frames = log.Frames();
  ASSERT_EQ(frames.size(), 53u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    // Frame f shows intensity 5f for f < 52, which already reaches 255 at f = 51; the 53rd frame
    // repeats 255, so the fade ends exactly on the palette.
    const int intensity = f < 52 ? static_cast<int>(f) * 5 : 255;
    ASSERT_EQ(frames[f].size(), 192u) << "frame " << f;
    EXPECT_EQ(frames[f][0], 255 * intensity / 256 / 4) << "frame " << f;
  }
  const std::vector<std::uint8_t> dac = ReadDac(pc);
  EXPECT_EQ(dac[0], 63);
  // 252 at full intensity gives 251 / 4 = 62, one below the 63 that 255 gives.
  EXPECT_EQ(dac[3], 62);
  EXPECT_EQ(dac[4], 0);
  EXPECT_EQ(dac[191], 63);
}

TEST_F(PaletteTest, FadeOutEndsWithTwoBlackFrames) {
  const std::vector<std::uint8_t> palette = Flat(255);
  DacWriteLog log(pc);
  const std::uint64_t before = pc.Frames();
  engine.FadeOut(palette.data());
  EXPECT_EQ(pc.Frames() - before, 53u);

  const auto frames = log.Frames();
  ASSERT_EQ(frames.size(), 53u);
  // Intensity falls by 5 a frame from 255, so frame 50 is at 5 (255 × 5 / 256 / 4 = 1) and frame
  // 51 is at 0.
  EXPECT_EQ(frames[0], std::vector<std::uint8_t>(192, 63));
  EXPECT_EQ(frames[50], std::vector<std::uint8_t>(192, 1));  // intensity 5
  EXPECT_EQ(frames[51], std::vector<std::uint8_t>(192, 0));  // intensity 0
  EXPECT_EQ(frames[52], std::vector<std::uint8_t>(192, 0));  // the extra black frame
  const std::vector<std::uint8_t> dac = ReadDac(pc);
  EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.begin() + 192), std::vector<std::uint8_t>(192, 0));
}

// The callback does the retrace wait for each of the 24 blended steps, and the plain write of `to`
// waits once more, which gives 25 frames.
TEST_F(PaletteTest, CrossFadeIsTwentyFourReaderFramesAndOnePlain) {
  engine.PrepareTextPalettes();
  engine.set_palette_length(PaletteEngine::kReaderLength);
  const std::uint8_t* from = engine.text_palette(0);
  const std::uint8_t* to = engine.text_palette(1);
  std::vector<std::uint64_t> callback_frames;
  DacWriteLog log(pc);
  const std::uint64_t before = pc.Frames();
  engine.CrossFade(from, to, [&] {
    video.WaitRetrace();
    callback_frames.push_back(pc.Frames() - before);
  });
  EXPECT_EQ(pc.Frames() - before, 25u);
  ASSERT_EQ(callback_frames.size(), 24u);
  // Each callback sees exactly one more frame than the one before: the engine adds no wait of its
  // own between blended steps.
  for (std::size_t i = 0; i < callback_frames.size(); ++i) EXPECT_EQ(callback_frames[i], i + 1);

  const auto frames = log.Frames();
  ASSERT_EQ(frames.size(), 25u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    ASSERT_EQ(frames[f].size(), 48u) << "frame " << f;
    // Intensity steps by 11, from 0 to 253, so it never reaches 255; the last frame, marked −1
    // here, is `to` through the plain scaled formula instead of Blend.
    const int intensity = f < 24 ? static_cast<int>(f) * 11 : -1;
    for (std::size_t j = 0; j < 48; ++j) {
      const std::uint8_t expected =
          intensity >= 0 ? PaletteEngine::Blend(from[j], to[j], intensity) : to[j] * 255 / 256 / 4;
      EXPECT_EQ(frames[f][j], expected) << "frame " << f << " byte " << j;
    }
  }
  // Blend(252, 252, 0) = 251 / 4 = 62, the same as the first step of a full fade.
  EXPECT_EQ(frames[0][0], 62);  // text 0's white, as a full fade shows it
  const std::vector<std::uint8_t> dac = ReadDac(pc);
  EXPECT_EQ(dac[0], 62);  // text 1's colour 0 is white too
  EXPECT_EQ(dac[3], 1);   // text 1's colour 1 = (2, 3, 4) -> working 8 -> 1
}

// With PaletteLength 48 every operation stops at DAC entry 15: entries 16 and
// up, the border entry 64 among them, keep what they held.
TEST_F(PaletteTest, ReaderLengthLeavesEntriesFromSixteenAlone) {
  engine.PrepareTextPalettes();
  engine.set_palette_length(PaletteEngine::kReaderLength);
  // The marks run from 1 to 62, so none of them equals the 0 or 63 that the fades below leave.
  std::vector<std::uint8_t> marks(240 * 3);
  for (std::size_t j = 0; j < marks.size(); ++j) marks[j] = static_cast<std::uint8_t>(1 + j % 62);
  WriteDac(pc, 16, marks);
  const std::vector<std::uint8_t> before = ReadDac(pc);

  const std::vector<std::uint8_t> white = Flat(255, 768);
  engine.FadeIn(white.data());
  const std::vector<std::uint8_t> after_fade_in = ReadDac(pc);
  engine.CrossFade(white.data(), engine.text_palette(2), [&] { video.WaitRetrace(); });
  const std::vector<std::uint8_t> after_cross_fade = ReadDac(pc);
  engine.FadeOut(engine.text_palette(2));
  const std::vector<std::uint8_t> after_fade_out = ReadDac(pc);

  EXPECT_EQ(after_fade_in[47], 63);
  EXPECT_EQ(after_cross_fade[45], 30);  // text 2's colour 15 red, working 124
  EXPECT_EQ(after_fade_out[0], 0);
  for (const auto* dac : {&after_fade_in, &after_cross_fade, &after_fade_out}) {
    // Bytes from 48 upward, DAC entry 16 on, must still hold the marks after each of the three
    // operations.
    for (std::size_t j = 48; j < dac->size(); ++j) ASSERT_EQ((*dac)[j], before[j]) << "DAC byte " << j;
  }
}

// The title's length (64 colours) never reaches the border entry 64.
TEST_F(PaletteTest, DesktopLengthLeavesTheBorderEntryAlone) {
  // Entry 64 starts at DAC byte 192, one past the 64 colours that the default length covers.
  WriteDac(pc, 64, {5, 6, 7});
  const std::vector<std::uint8_t> white = Flat(255, 768);
  engine.FadeIn(white.data());
  engine.FadeOut(white.data());
  const std::vector<std::uint8_t> dac = ReadDac(pc);
  EXPECT_EQ(dac[192], 5);
  EXPECT_EQ(dac[193], 6);
  EXPECT_EQ(dac[194], 7);
}

}  // namespace
}  // namespace glassmag::display
