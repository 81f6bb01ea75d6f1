#include "platform/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/bios_video.h"

namespace glassmag::platform {
namespace {

constexpr std::uint32_t kTextWindow = 0x18000;  // B8000h
constexpr std::uint32_t kTitleMode = 0x100;     // 13h turned into 320 x 240 unchained

std::uint32_t Argb(unsigned r6, unsigned g6, unsigned b6) {
  auto e = [](unsigned v) { return (v * 255 + 31) / 63; };
  return 0xFF000000u | e(r6) << 16 | e(g6) << 8 | e(b6);
}

class VgaTest : public ::testing::Test {
 protected:
  void Out(std::uint16_t port, std::uint8_t v) { vga.WritePort(port, v); }
  void Out(std::uint16_t port, std::uint8_t index, std::uint8_t v) {
    vga.WritePort(port, index);
    vga.WritePort(static_cast<std::uint16_t>(port + 1), v);
  }
  std::uint8_t In(std::uint16_t port) { return vga.ReadPort(port); }
  std::uint8_t Crtc(std::uint8_t index) {
    Out(0x3D4, index);
    return In(0x3D5);
  }

  // The title screen's register sequence on top of BIOS mode 13h.
  void SetTitleMode() {
    bios.SetMode(0x13);
    Out(0x3C4, 0x04, 0x06);
    Out(0x3D4, 0x14, 0x00);
    Out(0x3D4, 0x17, 0xE3);
    Out(0x3C4, 0x00, 0x01);
    Out(0x3C2, 0xE3);
    Out(0x3C4, 0x00, 0x03);
    Out(0x3D4, 0x11, Crtc(0x11) & 0x7F);
    const std::uint8_t crtc[][2] = {{0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0xAC},
                                    {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}, {0x09, 0x41}};
    for (const auto& r : crtc) Out(0x3D4, r[0], r[1]);
    In(0x3DA);
    Out(0x3C0, 0x31);
    Out(0x3C0, 0x40);
  }

  void SetMode(std::uint32_t mode) {
    if (mode == kTitleMode) {
      SetTitleMode();
    } else {
      bios.SetMode(static_cast<std::uint8_t>(mode));
    }
  }

  std::vector<std::uint32_t> Picture() {
    Vga::FrameSize s = vga.DisplaySize();
    std::vector<std::uint32_t> px(static_cast<std::size_t>(s.width) * s.height);
    vga.Render(px.data());
    return px;
  }

  void SetPlanes(std::uint32_t offset, std::array<std::uint8_t, 4> v) {
    for (int p = 0; p < 4; ++p) vga.Plane(p)[offset] = v[p];
  }
  std::array<std::uint8_t, 4> Planes(std::uint32_t offset) {
    return {vga.Plane(0)[offset], vga.Plane(1)[offset], vga.Plane(2)[offset], vga.Plane(3)[offset]};
  }

  Clock clock;
  Vga vga{clock};
  BiosVideo bios{vga};
};

// ------------------------------------------------------------ write modes

struct WriteCase {
  const char* name;
  std::uint8_t map_mask, bit_mask, set_reset, enable_sr, rotate, mode, value;
  std::array<std::uint8_t, 4> expect;
};

// Memory before each case: latches are loaded from offset 0 holding `kLatch`,
// then the write goes to offset 1 holding `kOther`, so the cases see the
// difference between the latches and what memory held at the target.
constexpr std::array<std::uint8_t, 4> kLatch = {0xFF, 0x0F, 0xAA, 0xF0};
constexpr std::array<std::uint8_t, 4> kOther = {0x11, 0x22, 0x33, 0x44};

const WriteCase kWriteCases[] = {
    // Typing a glyph row: planes 0-2 cleared under the glyph, plane 3 kept,
    // other pixels restored from the latches.
    {"glyph_clears_planes_0_to_2", 0x07, 0x3C, 0, 0, 0x00, 0, 0x00, {0xC3, 0x03, 0x82, 0x44}},
    {"replace_all", 0x0F, 0xFF, 0, 0, 0x00, 0, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
    {"bit_mask_zero_copies_latches", 0x0F, 0x00, 0, 0, 0x00, 0, 0x5A, kLatch},
    {"map_mask_plane_3_only", 0x08, 0xFF, 0, 0, 0x00, 0, 0xFF, {0x11, 0x22, 0x33, 0xFF}},
    {"set_reset_enabled_planes", 0x0F, 0xFF, 0x01, 0x05, 0x00, 0, 0x5A, {0xFF, 0x5A, 0x00, 0x5A}},
    {"rotate_by_4", 0x0F, 0xFF, 0, 0, 0x04, 0, 0x12, {0x21, 0x21, 0x21, 0x21}},
    {"logic_and", 0x0F, 0xFF, 0, 0, 0x08, 0, 0x3C, {0x3C, 0x0C, 0x28, 0x30}},
    {"logic_or", 0x0F, 0xFF, 0, 0, 0x10, 0, 0x03, {0xFF, 0x0F, 0xAB, 0xF3}},
    {"logic_xor_under_bit_mask", 0x0F, 0xF0, 0, 0, 0x18, 0, 0xFF, {0x0F, 0xFF, 0x5A, 0x00}},
    {"write_mode_1_copies_latches", 0x0F, 0x00, 0, 0, 0x00, 1, 0x00, kLatch},
    {"write_mode_2_colour", 0x0F, 0x0F, 0, 0, 0x00, 2, 0x09, {0xFF, 0x00, 0xA0, 0xFF}},
    {"write_mode_3_value_masks", 0x0F, 0xF0, 0x06, 0, 0x00, 3, 0x3C, {0xCF, 0x3F, 0xBA, 0xC0}},
};

TEST_F(VgaTest, WriteModesCombineDataLatchesAndMasks) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    bios.SetMode(0x12);
    SetPlanes(0, kLatch);
    SetPlanes(1, kOther);
    Out(0x3C4, 0x02, c.map_mask);
    Out(0x3CE, 0x00, c.set_reset);
    Out(0x3CE, 0x01, c.enable_sr);
    Out(0x3CE, 0x03, c.rotate);
    Out(0x3CE, 0x05, c.mode);
    Out(0x3CE, 0x08, c.bit_mask);
    vga.ReadMemory(0);
    vga.WriteMemory(1, c.value);
    EXPECT_EQ(Planes(1), c.expect);
  }
}

TEST_F(VgaTest, ReadMapSelectAndColourCompare) {
  bios.SetMode(0x12);
  SetPlanes(10, {0x0F, 0x33, 0x55, 0xFF});
  for (std::uint8_t p = 0; p < 4; ++p) {
    Out(0x3CE, 0x04, p);
    EXPECT_EQ(vga.ReadMemory(10), Planes(10)[p]) << "plane " << int(p);
  }
  // Read mode 1: pixels whose colour (planes cared for) equals the compare.
  Out(0x3CE, 0x05, 0x08);
  Out(0x3CE, 0x02, 0x0F);  // colour 15
  Out(0x3CE, 0x07, 0x0F);
  EXPECT_EQ(vga.ReadMemory(10), 0x01);  // only the last pixel has all four bits
  Out(0x3CE, 0x07, 0x08);               // plane 3 alone: all pixels match
  EXPECT_EQ(vga.ReadMemory(10), 0xFF);
  Out(0x3CE, 0x02, 0x00);
  Out(0x3CE, 0x07, 0x00);  // nothing cared for: everything matches
  EXPECT_EQ(vga.ReadMemory(10), 0xFF);
}

// ------------------------------------------------------------ addressing

TEST_F(VgaTest, ChainFourSpreadsBytesOverPlanesAtTheirOwnOffset) {
  bios.SetMode(0x13);
  vga.WriteMemory(0x1235, 0x77);
  EXPECT_EQ(vga.Plane(1)[0x1234], 0x77);
  EXPECT_EQ(vga.Plane(0)[0x1234], 0x00);
  EXPECT_EQ(vga.Plane(1)[0x1235], 0x00);
  EXPECT_EQ(vga.ReadMemory(0x1235), 0x77);
  EXPECT_EQ(vga.ReadMemory(0x1234), 0x00);

  // Unchained, the same byte is read at its plane offset: the 4x pattern.
  Out(0x3C4, 0x04, 0x06);
  Out(0x3CE, 0x04, 0x01);
  EXPECT_EQ(vga.ReadMemory(0x1234), 0x77);
}

TEST_F(VgaTest, OddEvenPutsCharactersAndAttributesInPlanes0And1) {
  bios.SetMode(0x03);
  const std::uint8_t font_byte = vga.Plane(2)[0x40];
  vga.WriteMemory(kTextWindow + 0x40, 'A');
  vga.WriteMemory(kTextWindow + 0x41, 0x1E);
  EXPECT_EQ(vga.Plane(0)[0x40], 'A');
  EXPECT_EQ(vga.Plane(1)[0x40], 0x1E);
  EXPECT_EQ(vga.Plane(2)[0x40], font_byte);  // map mask 03h keeps the font
  EXPECT_EQ(vga.ReadMemory(kTextWindow + 0x40), 'A');
  EXPECT_EQ(vga.ReadMemory(kTextWindow + 0x41), 0x1E);
}

TEST_F(VgaTest, PlanarWritesReachEveryMaskedPlane) {
  bios.SetMode(0x12);
  Out(0x3C4, 0x02, 0x05);
  vga.WriteMemory(100, 0xA5);
  EXPECT_EQ(Planes(100), (std::array<std::uint8_t, 4>{0xA5, 0x00, 0xA5, 0x00}));
}

TEST_F(VgaTest, AddressesOutsideTheMappedWindowReadFFAndIgnoreWrites) {
  struct Case {
    std::uint8_t mode;
    std::uint32_t offset;
  };
  for (Case c : {Case{0x12, 0x10000}, Case{0x12, 0x18000}, Case{0x03, 0x00000}, Case{0x03, 0x17FFF},
                 Case{0x13, 0x1FFFF}, Case{0x12, Vga::kWindowBytes}}) {
    SCOPED_TRACE(c.offset);
    bios.SetMode(c.mode);
    Out(0x3C4, 0x02, 0x0F);
    const std::vector<std::uint8_t> before(vga.Plane(0), vga.Plane(0) + 4 * Vga::kPlaneBytes);
    EXPECT_EQ(vga.ReadMemory(c.offset), 0xFF);
    vga.WriteMemory(c.offset, 0x5A);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vga.Plane(0)));
  }
}

// ------------------------------------------------------------ attribute controller

TEST_F(VgaTest, AttributeFlipFlopAlternatesAndResetsOnStatusRead) {
  bios.SetMode(0x12);
  In(0x3DA);
  Out(0x3C0, 0x31);  // index 11h, display on
  Out(0x3C0, 0x05);  // data
  Out(0x3C0, 0x32);  // index again: the flip-flop alternates
  Out(0x3C0, 0x0A);
  In(0x3DA);
  Out(0x3C0, 0x31);  // taken as an index after the status read
  EXPECT_EQ(In(0x3C0), 0x31);
  EXPECT_EQ(In(0x3C1), 0x05);
  In(0x3DA);
  Out(0x3C0, 0x32);
  EXPECT_EQ(In(0x3C1), 0x0A);
}

TEST_F(VgaTest, PaletteSourceClearShowsOnlyTheOverscanColour) {
  bios.SetMode(0x12);
  Out(0x3C4, 0x02, 0x0F);
  vga.WriteMemory(0, 0xFF);  // some white pixels
  Out(0x3C8, 0x40);
  Out(0x3C9, 0x3F);
  Out(0x3C9, 0x00);
  Out(0x3C9, 0x20);
  In(0x3DA);
  Out(0x3C0, 0x11);  // overscan, palette source clear: blanked
  Out(0x3C0, 0x40);
  for (std::uint32_t px : Picture()) ASSERT_EQ(px, Argb(0x3F, 0, 0x20));

  // Palette registers take writes now, and not once the source bit is set.
  Out(0x3C0, 0x0F);
  Out(0x3C0, 0x01);
  Out(0x3C0, 0x2F);
  Out(0x3C0, 0x02);
  Out(0x3C0, 0x0F);
  EXPECT_EQ(In(0x3C1), 0x01);
  In(0x3DA);
  Out(0x3C0, 0x20);
  EXPECT_EQ(Picture()[0], Argb(0, 0, 0x2A));  // colour 15 -> palette 1 -> blue
}

// ------------------------------------------------------------ DAC

TEST_F(VgaTest, DacIndexesAutoIncrementSeparatelyForReadsAndWrites) {
  Out(0x3C8, 10);
  for (std::uint8_t v : {0x01, 0x02, 0xFF, 0x04, 0x05, 0x06}) Out(0x3C9, v);
  EXPECT_EQ(In(0x3C8), 12);
  Out(0x3C7, 10);
  EXPECT_EQ(In(0x3C7), 0x03);
  std::vector<std::uint8_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(In(0x3C9));
  EXPECT_EQ(got, (std::vector<std::uint8_t>{0x01, 0x02, 0x3F, 0x04}));

  // Writes between the reads touch neither the read index nor its step,
  // and the entry changes only with its third byte.
  Out(0x3C8, 11);
  Out(0x3C9, 0x30);
  Out(0x3C9, 0x31);
  EXPECT_EQ(In(0x3C9), 0x05);
  EXPECT_EQ(In(0x3C9), 0x06);
  EXPECT_EQ(In(0x3C9), 0x00);  // entry 12
  Out(0x3C9, 0x32);
  Out(0x3C7, 11);
  for (std::uint8_t v : {0x30, 0x31, 0x32}) EXPECT_EQ(In(0x3C9), v);

  Out(0x3C8, 255);  // the index wraps to 0
  for (int i = 0; i < 3; ++i) Out(0x3C9, 0x07);
  EXPECT_EQ(In(0x3C8), 0);
}

// ------------------------------------------------------------ CRTC

TEST_F(VgaTest, CrtcProtectBitLocksRegisters0To7ExceptLineCompareBit) {
  bios.SetMode(0x12);  // 11h = 8Ch: protected
  const double hz = vga.RefreshHz();
  Out(0x3D4, 0x06, 0x55);
  Out(0x3D4, 0x07, 0x00);
  Out(0x3D4, 0x0C, 0x12);  // not protected
  EXPECT_EQ(Crtc(0x06), 0x0B);
  EXPECT_EQ(Crtc(0x07), 0x2E);  // only bit 4 went
  EXPECT_EQ(Crtc(0x0C), 0x12);
  EXPECT_DOUBLE_EQ(vga.RefreshHz(), hz);

  Out(0x3D4, 0x11, 0x0C);
  Out(0x3D4, 0x06, 0x55);
  EXPECT_EQ(Crtc(0x06), 0x55);
  EXPECT_NE(vga.RefreshHz(), hz);
}

TEST_F(VgaTest, CrtcPortsIgnoredWithMonochromeAddresses) {
  bios.SetMode(0x03);
  Out(0x3C2, 0x66);
  EXPECT_EQ(In(0x3DA), 0xFF);
  Out(0x3D4, 0x0C, 0x12);
  Out(0x3C2, 0x67);
  EXPECT_EQ(Crtc(0x0C), 0x00);
  EXPECT_EQ(In(0x3CC), 0x67);
}

// ------------------------------------------------------------ timing

struct ModeCase {
  std::uint32_t mode;
  double hz;
  int width, height;
};

const ModeCase kModes[] = {
    {0x03, 70.087, 720, 400}, {0x0D, 70.086, 320, 200},       {0x12, 59.940, 640, 480},
    {0x13, 70.086, 320, 200}, {kTitleMode, 59.713, 320, 240},
};

TEST_F(VgaTest, RefreshRateAndPictureSizePerMode) {
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.mode);
    SetMode(m.mode);
    EXPECT_NEAR(vga.RefreshHz(), m.hz, 0.001);
    Vga::FrameSize s = vga.DisplaySize();
    EXPECT_EQ(s.width, m.width);
    EXPECT_EQ(s.height, m.height);

    // Retrace starts are one frame apart and each lasts two scan lines.
    const Ticks first = vga.NextEventTime();
    clock.now = first;
    vga.FireEvent();
    const Ticks second = vga.NextEventTime();
    EXPECT_NEAR(static_cast<double>(second - first), 1e12 / m.hz, 1e12 / m.hz * 2e-5);
    const double line = 1e12 / m.hz /
                        (m.mode == 0x03 || m.mode == 0x0D || m.mode == 0x13 ? 449
                         : m.mode == 0x12                                   ? 525
                                                                            : 527);
    auto retrace_at = [&](Ticks t) {
      clock.now = t;
      return (In(0x3DA) & 0x08) != 0;
    };
    EXPECT_FALSE(retrace_at(second - 1));
    EXPECT_TRUE(retrace_at(second));
    EXPECT_TRUE(retrace_at(second + static_cast<Ticks>(2 * line) - 100'000));
    EXPECT_FALSE(retrace_at(second + static_cast<Ticks>(2 * line) + 100'000));
    EXPECT_FALSE(vga.InVerticalRetrace());
  }
}

TEST_F(VgaTest, RetraceWaitSeesBitThreeWithinAMicrosecondOfTheEvent) {
  bios.SetMode(0x12);
  std::uint64_t sink_calls = 0;
  vga.SetRetraceSink([&] { ++sink_calls; });
  for (int frame = 1; frame <= 3; ++frame) {
    // Poll as a retrace wait does: once per microsecond, firing events as
    // the scheduler would.
    auto poll = [&] {
      clock.now += kTicksPerMicrosecond;
      if (clock.now >= vga.NextEventTime()) {
        Ticks t = clock.now;
        clock.now = vga.NextEventTime();
        vga.FireEvent();
        clock.now = t;
      }
      return In(0x3DA);
    };
    while (poll() & 0x08) {
    }
    while (!(poll() & 0x08)) {
    }
    EXPECT_EQ(vga.RetraceCount(), static_cast<std::uint64_t>(frame));
    EXPECT_EQ(sink_calls, static_cast<std::uint64_t>(frame));
  }
}

// The cached status, stepped from one change to the next, agrees with the
// beam located afresh at every moment.
TEST_F(VgaTest, CachedStatusAgreesWithTheBeamThroughFrames) {
  SetTitleMode();
  constexpr double kDotsPerLine = 800, kLines = 527, kDotHz = 25.175e6;
  const double frame_start = static_cast<double>(vga.NextEventTime()) - 490 * kDotsPerLine / kDotHz * 1e12;
  const Ticks end = clock.now + 3 * vga.FramePeriod();
  int retrace_reads = 0;
  for (Ticks step = 370'000; clock.now < end; clock.now += step) {
    const std::uint8_t status = In(0x3DA);
    const bool retrace = (status & 0x08) != 0;
    ASSERT_EQ(retrace, vga.InVerticalRetrace()) << clock.now;
    retrace_reads += retrace;

    const double dots = (static_cast<double>(clock.now) - frame_start) * kDotHz / 1e12;
    const double in_frame = std::fmod(dots + kDotsPerLine * kLines, kDotsPerLine * kLines);
    const double line = std::floor(in_frame / kDotsPerLine);
    const double x = in_frame - line * kDotsPerLine;
    if (std::fabs(x - 640) < 1 || x < 1 || x > kDotsPerLine - 1) continue;  // on an edge
    const bool display_off = line >= 480 || x >= 640;
    ASSERT_EQ((status & 0x01) != 0, display_off) << "line " << line << " dot " << x;
  }
  // Two lines of 31.78 us per frame, read every 0.37 us.
  EXPECT_NEAR(retrace_reads, 3 * 2 * 31.78 / 0.37, 3);
}

TEST_F(VgaTest, DisplayOffBitFollowsBlanking) {
  bios.SetMode(0x12);
  const Ticks frame_start =
      vga.NextEventTime() + vga.FramePeriod() - TimeOfCycles(490 * 800ULL, 25'175'000);  // line 0 of next frame
  const Ticks dot = TimeOfCycles(1, 25'175'000);
  clock.now = frame_start + 100 * dot;  // inside the picture
  EXPECT_EQ(In(0x3DA) & 0x09, 0x00);
  clock.now = frame_start + 700 * dot;  // right of the 640 visible dots
  EXPECT_EQ(In(0x3DA) & 0x09, 0x01);
  clock.now = frame_start + 481 * 800 * dot;  // below the picture, before the retrace
  EXPECT_EQ(In(0x3DA) & 0x09, 0x01);
  clock.now = frame_start + 490 * 800 * dot + dot;  // in the retrace
  EXPECT_EQ(In(0x3DA) & 0x09, 0x09);
}

TEST_F(VgaTest, TimingChangeKeepsTheBeamOnItsLine) {
  bios.SetMode(0x12);
  const double line25 = 800 / 25.175e6 * 1e12;
  // Line 100.5 of the frame whose retrace starts at line 490.
  clock.now = vga.NextEventTime() - static_cast<Ticks>(389.5 * line25);
  Out(0x3D4, 0x11, 0x0C);  // unlock 00h..07h
  Out(0x3D4, 0x10, 0xC8);
  Out(0x3D4, 0x07, 0x3A);  // retrace start 0C8h: line 200
  const double now = static_cast<double>(clock.now);
  EXPECT_NEAR(static_cast<double>(vga.NextEventTime()), now + 99.5 * line25, 1e5);

  // A faster dot clock: the same 99.5 lines remain, each one shorter.
  Out(0x3C2, 0xE7);  // 28.322 MHz
  const double line28 = 800 / 28.322e6 * 1e12;
  EXPECT_NEAR(static_cast<double>(vga.NextEventTime()), now + 99.5 * line28, 1e5);
}

TEST_F(VgaTest, NoRetraceWhileTheStartLiesBeyondTheTotal) {
  bios.SetMode(0x13);
  Out(0x3D4, 0x11, 0x0E);
  Out(0x3D4, 0x06, 0x0D);  // total 10Dh + 2 lines; retrace start still 19Ch
  EXPECT_EQ(vga.NextEventTime(), kNever);
  Out(0x3D4, 0x07, 0x3E);
  EXPECT_NE(vga.NextEventTime(), kNever);
}

// ------------------------------------------------------------ rendering

TEST_F(VgaTest, TextCellsUseFontAttributesNinthColumnAndCursor) {
  bios.SetMode(0x03);
  std::uint8_t* font = vga.Plane(2);
  for (int r = 0; r < 16; ++r) {
    font['A' * 32 + r] = 0x81;  // leftmost and rightmost columns
    font[0xC4 * 32 + r] = 0x81;
  }
  auto put = [&](int cell, std::uint8_t ch, std::uint8_t attr) {
    vga.WriteMemory(kTextWindow + 2 * cell, ch);
    vga.WriteMemory(kTextWindow + 2 * cell + 1, attr);
  };
  put(0, 'A', 0x1E);   // yellow on blue
  put(1, 0xC4, 0x1E);  // line-graphics character
  put(81, 'A', 0x9E);  // blinking, row 1
  Out(0x3D4, 0x0E, 0x00);
  Out(0x3D4, 0x0F, 0x02);  // cursor on cell 2, lines 13..14

  const std::uint32_t yellow = Argb(0x3F, 0x3F, 0x15);
  const std::uint32_t blue = Argb(0, 0, 0x2A);
  const std::uint32_t grey = Argb(0x2A, 0x2A, 0x2A);
  const std::uint32_t black = Argb(0, 0, 0);
  auto px = Picture();
  auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 720 + x]; };
  EXPECT_EQ(at(0, 5), yellow);
  EXPECT_EQ(at(1, 5), blue);
  EXPECT_EQ(at(7, 5), yellow);
  EXPECT_EQ(at(8, 5), blue);         // ninth column of a letter is background
  EXPECT_EQ(at(9 + 8, 5), yellow);   // C4h repeats its eighth column
  EXPECT_EQ(at(18 + 3, 12), black);  // cursor cell: spaces, attribute 07h
  EXPECT_EQ(at(18 + 3, 13), grey);
  EXPECT_EQ(at(18 + 8, 14), grey);
  EXPECT_EQ(at(9, 16 + 5), yellow);  // blinking cell, shown phase

  // Frame 8: the cursor is off; frame 16: blinking characters are off too.
  for (int i = 0; i < 16; ++i) {
    clock.now = vga.NextEventTime();
    vga.FireEvent();
    if (i == 7) {
      EXPECT_EQ(Picture()[13 * 720 + 21], black);
    }
  }
  px = Picture();
  EXPECT_EQ(at(9, 16 + 5), blue);
  EXPECT_EQ(at(0, 5), yellow);
}

TEST_F(VgaTest, PlanarPixelsGoThroughPlaneEnablePaletteAndDac) {
  bios.SetMode(0x12);
  // Pixel (9, 3) of 640 x 480: byte 3 * 80 + 1, bit 6; colour 0Ch.
  const std::uint32_t at = 3 * 80 + 1;
  vga.Plane(2)[at] = 0x40;
  vga.Plane(3)[at] = 0x40;
  EXPECT_EQ(Picture()[3 * 640 + 9], Argb(0x3F, 0x15, 0x15));  // palette 3Ch
  EXPECT_EQ(Picture()[3 * 640 + 8], Argb(0, 0, 0));

  In(0x3DA);
  Out(0x3C0, 0x32);  // colour plane enable 07h: colour 04h
  Out(0x3C0, 0x07);
  EXPECT_EQ(Picture()[3 * 640 + 9], Argb(0x2A, 0, 0));

  Out(0x3C0, 0x33);  // pel panning by 1: the pixel moves left
  Out(0x3C0, 0x01);
  EXPECT_EQ(Picture()[3 * 640 + 8], Argb(0x2A, 0, 0));
}

TEST_F(VgaTest, Mode0DDoubleScansFortyByteRows) {
  bios.SetMode(0x0D);
  Out(0x3C4, 0x02, 0x0F);
  vga.WriteMemory(199 * 40 + 39, 0x01);  // bottom-right pixel, colour 15
  auto px = Picture();
  EXPECT_EQ(px[199 * 320 + 319], Argb(0x3F, 0x3F, 0x3F));
  EXPECT_EQ(px[199 * 320 + 318], Argb(0, 0, 0));
}

TEST_F(VgaTest, UnchainedPixelXLiesInPlaneXMod4AtByteXDiv4) {
  SetTitleMode();
  Out(0x3C4, 0x02, 1 << (5 & 3));
  vga.WriteMemory(80 * 239 + 5 / 4, 0x20);  // pixel (5, 239)
  Out(0x3C4, 0x02, 1 << (319 & 3));
  vga.WriteMemory(80 * 7 + 319 / 4, 0x28);  // pixel (319, 7)
  auto px = Picture();
  EXPECT_EQ(px[239 * 320 + 5], Argb(0, 0, 0x3F));  // 256-colour default 20h
  EXPECT_EQ(px[7 * 320 + 319], Argb(0x3F, 0, 0));  // 28h
  EXPECT_EQ(px[239 * 320 + 4], Argb(0, 0, 0));
}

TEST_F(VgaTest, Mode13hPixelAtRowTimes320PlusX) {
  bios.SetMode(0x13);
  vga.WriteMemory(320 * 199 + 317, 0x04);
  vga.WriteMemory(320 * 50 + 64, 0x1F);
  auto px = Picture();
  EXPECT_EQ(px[199 * 320 + 317], Argb(0x2A, 0, 0));
  EXPECT_EQ(px[50 * 320 + 64], Argb(0x3F, 0x3F, 0x3F));
  EXPECT_EQ(px[50 * 320 + 65], Argb(0, 0, 0));
}

}  // namespace
}  // namespace glassmag::platform
