#include "display/title_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/video.h"
#include "platform/pc.h"
#include "tests/display/display_testing.h"

namespace glassmag::display {
namespace {

using testing::DacWriteLog;
using testing::PcxWriter;
using testing::ReadDac;
using testing::TitlePixel;

constexpr std::uint32_t kPixels = TitlePicture::kPixels;

// A palette whose colour c is (4c, 255 - c, c & 1 ? 255 : 0) for c < 64.
std::vector<std::uint8_t> TestPalette() {
  std::vector<std::uint8_t> p(768, 0);
  for (int c = 0; c < 64; ++c) {
    p[static_cast<std::size_t>(c * 3)] = static_cast<std::uint8_t>(4 * c);
    p[static_cast<std::size_t>(c * 3 + 1)] = static_cast<std::uint8_t>(255 - c);
    p[static_cast<std::size_t>(c * 3 + 2)] = c & 1 ? 255 : 0;
  }
  return p;
}

// `count` pixels of `value`, then `tail_count` of `tail`.
std::vector<std::uint8_t> Repeat(std::size_t count, std::uint8_t value, std::uint8_t tail, std::size_t tail_count = 1) {
  std::vector<std::uint8_t> pixels(count + tail_count, value);
  std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(count), pixels.end(), tail);
  return pixels;
}

class TitlePictureTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::SetUpTitleScreen(pc); }

  platform::Pc pc;
  Video video{pc};
  PaletteEngine engine{pc, video};
  TitlePicture title{pc, engine};
};

// Bit 7 alone marks a run; the byte after a header is the value whatever it
// holds; a literal is any byte below 80h.
TEST_F(TitlePictureTest, RunsAndLiterals) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> items;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      {"literal 63 then a run of five 7s", {63, 0xC5, 0x07}, {63, 7, 7, 7, 7, 7}},
      {"80h..BFh are runs too", {0x83, 0x09, 0x04}, {9, 9, 9, 4}},
      {"a run of count 0 draws nothing", {0x80, 0x33, 0x05}, {5}},
      {"a run value may have bit 7 set", {0xC2, 0xF0, 0x7F}, {0xF0, 0xF0, 0x7F}},
      {"count 63", {0xFF, 0x01, 0x02}, Repeat(63, 1, 2)},
      {"a run across a row end",
       {0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11, 0xCA, 0x12},
       Repeat(315, 0x11, 0x12, 10)},
  };
  for (const Case& c : cases) {
    testing::SetUpTitleScreen(pc);
    PcxWriter pcx;
    for (std::uint8_t b : c.items) pcx.Byte(b);
    std::uint32_t drawn = 0;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const std::uint8_t b = c.items[i];
      drawn += (b & 0x80) ? (b & 0x3F) : 1;
      if (b & 0x80) ++i;
    }
    ASSERT_EQ(drawn, c.pixels.size()) << c.name;
    pcx.FillTo(kPixels - drawn, 0x3E).Palette(TestPalette());  // the writer counts only its own pixels
    const std::vector<std::uint8_t>& file = pcx.bytes();

    const TitleDecodeReport report = title.DrawTitlePicture(file);
    EXPECT_TRUE(report.whole()) << c.name << ": " << report.Describe();
    EXPECT_EQ(report.pixels, kPixels) << c.name;
    for (std::uint32_t n = 0; n < c.pixels.size(); ++n) {
      EXPECT_EQ(TitlePixel(pc, n), c.pixels[n]) << c.name << ", pixel " << n;
    }
    EXPECT_EQ(TitlePixel(pc, drawn), 0x3E) << c.name << ", first filler pixel";
  }
}

TEST_F(TitlePictureTest, PixelsLandInPlaneXMod4AtEightyBytesARow) {
  struct Case {
    std::uint32_t n;
    int plane;
    std::uint16_t byte;
  };
  const Case cases[] = {
      {0, 0, 0}, {3, 3, 0}, {4, 0, 1}, {319, 3, 79}, {320, 0, 80}, {321, 1, 80}, {76'799, 3, 19'199},
  };
  // Every pixel a literal of its own (n mod 127), so a misplaced one shows.
  PcxWriter pcx;
  for (std::uint32_t n = 0; n < kPixels; ++n) pcx.Pixel(static_cast<std::uint8_t>(n % 127));
  const std::vector<std::uint8_t> file = pcx.Palette(TestPalette()).bytes();
  ASSERT_TRUE(title.DrawTitlePicture(file).whole());
  for (const Case& c : cases) {
    EXPECT_EQ(pc.vga().Plane(c.plane)[c.byte], c.n % 127) << "pixel " << c.n;
  }
}

// The map mask is written once per pixel, as one word to 3C4h, and the
// drawing touches no other port.
TEST_F(TitlePictureTest, MapMaskIsSetForEveryPixel) {
  PcxWriter pcx;
  pcx.Pixel(1).Run(0xC7, 2).Pixel(3).FillTo(kPixels, 4);
  const std::vector<std::uint8_t> file = pcx.Palette(TestPalette()).bytes();
  std::vector<platform::BusEvent> events;
  pc.SetTrace([&](const platform::BusEvent& e) {
    if (!e.system) events.push_back(e);
  });
  title.DrawTitlePicture(file);
  pc.SetTrace(nullptr);

  ASSERT_EQ(events.size(), kPixels);
  for (std::uint32_t n = 0; n < kPixels; ++n) {
    const platform::BusEvent& e = events[n];
    ASSERT_EQ(e.kind, platform::BusEvent::Kind::kOutWord) << "pixel " << n;
    ASSERT_EQ(e.port, 0x3C4) << "pixel " << n;
    ASSERT_EQ(e.value, (1u << (n % 4)) << 8 | 0x02) << "pixel " << n;
  }
}

TEST_F(TitlePictureTest, FadesInFromItsOwnPalette) {
  PcxWriter pcx;
  for (int c = 0; c < 64; ++c) pcx.Pixel(static_cast<std::uint8_t>(c));
  pcx.FillTo(kPixels, 0);
  std::vector<std::uint8_t> palette = TestPalette();
  for (std::size_t j = 192; j < 768; ++j) palette[j] = 0xEE;  // never reaches the DAC
  const std::vector<std::uint8_t> file = pcx.Palette(palette).bytes();
  const std::vector<std::uint8_t> dac_before = ReadDac(pc);

  DacWriteLog log(pc);
  const TitleDecodeReport report = title.DecodeTitlePicture(file);
  EXPECT_TRUE(report.palette_found) << report.Describe();
  EXPECT_EQ(report.data_end, file.size() - 769);
  EXPECT_EQ(title.picture_palette(), file.data() + file.size() - 768);
  // The drawing itself takes a few frames of bus time; the fade is the 53
  // frames after it, one write of 64 colours in each, up to the last frame.
  const std::vector<std::uint64_t> frames = log.FrameNumbers();
  ASSERT_EQ(frames.size(), 53u);
  EXPECT_EQ(frames.back() - frames.front(), 52u);
  EXPECT_EQ(frames.back(), pc.Frames());
  for (const auto& writes : log.Frames()) EXPECT_EQ(writes.size(), 192u);

  const std::vector<std::uint8_t> dac = ReadDac(pc);
  for (std::size_t j = 0; j < 192; ++j) {
    EXPECT_EQ(dac[j], palette[j] * 255 / 256 / 4) << "DAC byte " << j;
  }
  EXPECT_EQ(dac[5], 63);  // colour 1's blue: a working 255 shows as 63
  for (std::size_t j = 192; j < dac.size(); ++j) ASSERT_EQ(dac[j], dac_before[j]) << "DAC byte " << j;
}

// Faulty pictures. Every truncated one is a prefix of a whole, valid picture,
// so a read past the end of the span would find the missing bytes and show.
TEST_F(TitlePictureTest, FaultyPicturesNeverReadOutsideTheirData) {
  PcxWriter whole;
  whole.Pixel(63).Run(0xC5, 7).FillTo(1000, 9);
  const std::size_t second_run_at = whole.size();
  whole.Run(0xC5, 7).FillTo(kPixels, 11);
  const std::size_t marker_at = whole.size();
  whole.Palette(TestPalette());
  const std::vector<std::uint8_t>& file = whole.bytes();

  struct Case {
    const char* name;
    std::size_t cut;       // bytes of `file` given to the decoder
    std::uint32_t pixels;  // pixels drawn
    bool palette;
    std::size_t problem_at;
  };
  const Case cases[] = {
      {"whole", file.size(), kPixels, true, 0},
      {"palette of exactly the 192 bytes used", marker_at + 1 + 192, kPixels, true, 0},
      {"palette one byte short", marker_at + 1 + 191, kPixels, false, marker_at + 1 + 191},
      {"marker without palette", marker_at + 1, kPixels, false, marker_at + 1},
      {"data whole, marker missing", marker_at, kPixels, false, marker_at},
      {"cut between a run header and its value", second_run_at + 1, 1000, false, second_run_at},
      {"cut before a run header", second_run_at, 1000, false, second_run_at},
      {"cut after the first pixel", 129, 1, false, 129},
      {"header only", 128, 0, false, 128},
      {"header cut short", 50, 0, false, 50},
      {"empty", 0, 0, false, 0},
  };
  ASSERT_EQ(file[second_run_at], 0xC5);
  ASSERT_EQ(file[second_run_at + 1], 7);

  for (const Case& c : cases) {
    testing::SetUpTitleScreen(pc);
    const std::span<const std::uint8_t> data(file.data(), c.cut);
    const TitleDecodeReport report = [&] {
      DacWriteLog log(pc);
      const TitleDecodeReport r = title.DecodeTitlePicture(data);
      EXPECT_EQ(log.Frames().size(), c.palette ? 53u : 0u) << c.name << ": frames of fade-in";
      return r;
    }();

    EXPECT_EQ(report.pixels, c.pixels) << c.name;
    EXPECT_EQ(report.palette_found, c.palette) << c.name;
    EXPECT_EQ(report.whole(), c.palette) << c.name << ": " << report.Describe();
    if (!report.whole()) {
      EXPECT_EQ(report.problem_offset, c.problem_at) << c.name << ": " << report.Describe();
    }
    if (c.pixels < kPixels) {
      EXPECT_EQ(TitlePixel(pc, c.pixels), 0) << c.name << ": drawn past the cut";
    }

    const std::uint8_t* palette = title.picture_palette();
    if (c.palette) {
      EXPECT_EQ(palette, file.data() + marker_at + 1) << c.name;
    } else {
      // Black, and long enough for any fade: the title fades out from it.
      for (int j = 0; j < 768; ++j) ASSERT_EQ(palette[j], 0) << c.name << ", palette byte " << j;
      const std::vector<std::uint8_t> dac = ReadDac(pc);
      for (std::size_t j = 0; j < 195; ++j) ASSERT_EQ(dac[j], 0) << c.name << ", DAC byte " << j;
    }
  }
}

// A picture without its palette still leaves the title something to fade out
// from: the fade-out runs its 53 frames over a black screen.
TEST_F(TitlePictureTest, MissingMarkerLeavesABlackPaletteToFadeOutFrom) {
  PcxWriter pcx;
  pcx.FillTo(kPixels, 5).Byte(0x0D);
  for (int j = 0; j < 768; ++j) pcx.Byte(0xFF);
  const std::vector<std::uint8_t> file = pcx.bytes();
  const TitleDecodeReport report = title.DecodeTitlePicture(file);
  EXPECT_FALSE(report.palette_found);
  EXPECT_NE(report.Describe().find("byte " + std::to_string(file.size() - 769)), std::string::npos)
      << report.Describe();
  EXPECT_NE(report.Describe().find("marker"), std::string::npos) << report.Describe();

  DacWriteLog log(pc);
  const std::uint64_t before = pc.Frames();
  engine.FadeOut(title.picture_palette());
  EXPECT_EQ(pc.Frames() - before, 53u);
  const auto frames = log.Frames();
  ASSERT_EQ(frames.size(), 53u);
  for (const auto& frame : frames) EXPECT_EQ(frame, std::vector<std::uint8_t>(192, 0));
}

// A run that would carry past pixel 76,799 stops there: the bytes after the
// screen in each plane keep what they held, and the marker is read next.
TEST_F(TitlePictureTest, RunPastTheLastPixelIsClipped) {
  struct Case {
    std::uint32_t run_from;
    std::uint8_t header;
  };
  const Case cases[] = {{kPixels - 3, 0xC5}, {kPixels - 1, 0xFF}, {kPixels - 63, 0xFF}};
  for (const Case& c : cases) {
    testing::SetUpTitleScreen(pc);
    for (int p = 0; p < 4; ++p) {
      for (int b = 19'200; b < 19'264; ++b) pc.vga().Plane(p)[b] = 0xA5;
    }
    PcxWriter pcx;
    pcx.FillTo(c.run_from, 1).Run(c.header, 9).Palette(TestPalette());
    const TitleDecodeReport report = title.DrawTitlePicture(pcx.bytes());

    EXPECT_EQ(report.pixels, kPixels) << "run from " << c.run_from;
    EXPECT_TRUE(report.palette_found) << report.Describe();
    const bool overlong = c.run_from + (c.header & 0x3F) > kPixels;
    EXPECT_EQ(report.whole(), !overlong) << report.Describe();
    if (overlong) {
      EXPECT_EQ(report.problem_offset, pcx.size() - 771) << report.Describe();
    }
    EXPECT_EQ(TitlePixel(pc, c.run_from - 1), 1);
    for (std::uint32_t n = c.run_from; n < kPixels; ++n) EXPECT_EQ(TitlePixel(pc, n), 9) << "pixel " << n;
    for (int p = 0; p < 4; ++p) {
      for (int b = 19'200; b < 19'264; ++b) ASSERT_EQ(pc.vga().Plane(p)[b], 0xA5) << "plane " << p << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace glassmag::display
