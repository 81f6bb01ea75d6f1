/*
 * Checks LineEffect, which sets single bits in a packed line buffer of kRowBytes bytes per row and
 * draws walker segments driven by its own random generator. The generator's first values are
 * checked, and so is its independence between instances. DrawLine is checked for its pixels in
 * either direction, for four-connected segments, for OR-ing pixels in, and for refusing lines that
 * leave the buffer. WalkStep's rounding is checked by angle. DrawWalks is checked for its first
 * segment and its bounds, and for clearing the walk area before each update. ClearWalkArea and
 * ClearLineBuffer are checked for the rows and columns each one reaches.
 */
#include "picture/line_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "display/video.h"
#include "platform/pc.h"
#include "reader/wave_tables.h"

namespace glassmag::picture {
namespace {

using Pixel = std::pair<int, int>;  // x, y in buffer coordinates

// Pixel x lies in byte x/8 of row y, and the mask puts x%8 = 0 at the top bit; for example x = 10
// gives byte 1 and mask 0x20.
bool IsSet(const LineEffect::Buffer& buffer, int x, int y) {
  const auto byte = static_cast<std::size_t>(y * LineEffect::kRowBytes + x / 8);
  return (buffer[byte] & (0x80 >> (x % 8))) != 0;
}

// Scans every bit of all kBufferRows rows into a set, so comparisons ignore the order in which
// pixels were drawn.
std::set<Pixel> SetPixels(const LineEffect::Buffer& buffer) {
  std::set<Pixel> pixels;
  for (int y = 0; y < LineEffect::kBufferRows; ++y) {
    for (int x = 0; x < LineEffect::kRowBytes * 8; ++x) {
      if (IsSet(buffer, x, y)) pixels.insert({x, y});
    }
  }
  return pixels;
}

// Members are built in declaration order, so pc exists before video and effect take it; any second
// LineEffect in a test shares this pc and video.
class LineEffectFixture : public ::testing::Test {
 protected:
  platform::Pc pc;
  display::Video video{pc};
  LineEffect effect{pc, video};
};

using WalkRandomTest = LineEffectFixture;
using DrawLineTest = LineEffectFixture;
using WalkerTest = LineEffectFixture;

// The first three values after construction are fixed, so any change to the generator's start or
// step shows here.
TEST_F(WalkRandomTest, FirstValuesAfterStart) {
  EXPECT_EQ(effect.WalkRandom(), 0xFE53);
  EXPECT_EQ(effect.WalkRandom(), 0x90FE);
  EXPECT_EQ(effect.WalkRandom(), 0x1EA8);
}

// A LineEffect built after the first one has drawn a value still starts from the first value, and
// drawing from it leaves the first one's sequence where it was.
TEST_F(WalkRandomTest, EachMagazineHasItsOwnGenerator) {
  effect.WalkRandom();
  LineEffect other(pc, video);
  EXPECT_EQ(other.WalkRandom(), 0xFE53);
  EXPECT_EQ(effect.WalkRandom(), 0x90FE);
}

// The shallow line with e = 0 at its start: the first step is vertical.
TEST_F(DrawLineTest, BothDirectionsSetTheSameSixteenPixels) {
  const std::set<Pixel> expected = {{50, 50}, {50, 51}, {51, 51}, {52, 51}, {52, 52}, {53, 52}, {54, 52}, {54, 53},
                                    {55, 53}, {56, 53}, {56, 54}, {57, 54}, {58, 54}, {58, 55}, {59, 55}, {60, 55}};
  effect.DrawLine(60, 55, 50, 50);
  EXPECT_EQ(SetPixels(effect.line_buffer()), expected);

  LineEffect forward(pc, video);
  forward.DrawLine(50, 50, 60, 55);
  EXPECT_EQ(SetPixels(forward.line_buffer()), expected);
}

TEST_F(DrawLineTest, StraightLinesAndSinglePixels) {
  struct Case {
    int x0, y0, x1, y1;
    std::set<Pixel> pixels;
  };
  // A zero-length line sets one pixel, and a vertical run of 4 rows sets 5 pixels in either
  // direction.
  const std::vector<Case> cases = {
      {100, 100, 100, 100, {{100, 100}}},
      {100, 96, 100, 100, {{100, 96}, {100, 97}, {100, 98}, {100, 99}, {100, 100}}},
      {100, 100, 100, 96, {{100, 96}, {100, 97}, {100, 98}, {100, 99}, {100, 100}}},
      // Across a byte boundary: the mask wraps from bit 0 to bit 7 of the next byte.
      {5, 30, 10, 30, {{5, 30}, {6, 30}, {7, 30}, {8, 30}, {9, 30}, {10, 30}}},
      {10, 30, 5, 30, {{5, 30}, {6, 30}, {7, 30}, {8, 30}, {9, 30}, {10, 30}}},
  };
  for (const Case& c : cases) {
    LineEffect line(pc, video);
    line.DrawLine(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(SetPixels(line.line_buffer()), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

// Every segment a walk can make, from one point: W + H + 1 pixels inside the
// segment's box, both ends set, each pixel a horizontal or vertical neighbour
// of another.
TEST_F(DrawLineTest, EverySegmentIsFourConnectedWithWPlusHPlusOnePixels) {
  // dx from -13 to 13 and dy from -10 to 10 cover the widths 12 and -13 and the heights 9 and -10
  // that WalkStep gives in its cases.
  constexpr int kX = 100;
  constexpr int kY = 100;
  for (int dx = -13; dx <= 13; ++dx) {
    for (int dy = -10; dy <= 10; ++dy) {
      LineEffect line(pc, video);
      line.DrawLine(kX, kY, kX + dx, kY + dy);
      const auto pixels = SetPixels(line.line_buffer());
      const int w = std::abs(dx);
      const int h = std::abs(dy);
      SCOPED_TRACE(testing::Message() << "dx " << dx << " dy " << dy);
      // With one pixel per unit of width and height, any diagonal step would bring the count below
      // w + h + 1; the assert stops this segment's checks, since they would mislead.
      ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w + h + 1));
      EXPECT_TRUE(pixels.contains({kX, kY}));
      EXPECT_TRUE(pixels.contains({kX + dx, kY + dy}));
      for (const auto& [x, y] : pixels) {
        EXPECT_GE(x, std::min(kX, kX + dx));
        EXPECT_LE(x, std::max(kX, kX + dx));
        EXPECT_GE(y, std::min(kY, kY + dy));
        EXPECT_LE(y, std::max(kY, kY + dy));
        // A single pixel has no neighbour, so joining is checked only from two pixels on.
        if (pixels.size() > 1) {
          const bool joined = pixels.contains({x - 1, y}) || pixels.contains({x + 1, y}) ||
                              pixels.contains({x, y - 1}) || pixels.contains({x, y + 1});
          EXPECT_TRUE(joined) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(DrawLineTest, PixelsAreOredInNeverCleared) {
  effect.DrawLine(40, 60, 50, 60);
  effect.DrawLine(45, 55, 45, 65);
  // The two 11-pixel lines cross at (45, 60), and that pixel counts once, giving 21; both ends of
  // the first line survive the second draw.
  EXPECT_EQ(SetPixels(effect.line_buffer()).size(), 11u + 11u - 1u);
  EXPECT_TRUE(IsSet(effect.line_buffer(), 40, 60));
  EXPECT_TRUE(IsSet(effect.line_buffer(), 50, 60));
}

TEST_F(DrawLineTest, ALineLeavingTheBufferIsNotDrawn) {
  // Each line has one end outside the buffer: past the right edge, past the bottom, or left of
  // column 0. The buffer stays empty, so such a line is dropped whole, not clipped.
  effect.DrawLine(315, 100, 325, 100);
  effect.DrawLine(10, 235, 10, 245);
  effect.DrawLine(-1, 10, 5, 10);
  EXPECT_TRUE(SetPixels(effect.line_buffer()).empty());
}

// Shifts round towards minus infinity: a cosine of -2 still steps one pixel
// left, a sine of -2 one row up.
TEST(WalkStepTest, StepsAreFiveQuartersWideAndRoundDown) {
  // The extremes differ by one (12 against -13, 9 against -10) because negative results round
  // down; in the same way 257 and 1023 give -1 rather than 0.
  struct Case {
    int angle;
    LineEffect::Step step;
  };
  const std::vector<Case> cases = {
      {0, {12, 0}}, {256, {0, 9}}, {512, {-13, 0}}, {768, {0, -10}}, {979, {11, -3}}, {257, {-1, 9}}, {1023, {12, -1}},
  };
  for (const Case& c : cases) {
    const LineEffect::Step step = LineEffect::WalkStep(c.angle);
    EXPECT_EQ(step.dx, c.step.dx) << "angle " << c.angle;
    EXPECT_EQ(step.dy, c.step.dy) << "angle " << c.angle;
  }
}

TEST_F(WalkerTest, FirstSegmentOfTheFirstUpdate) {
  // Walker 0 starts at angle 0; the first random byte 53h turns it to 979.
  EXPECT_EQ(reader::SineTable()[979 + reader::kQuarterTurn], 245);
  // With these table values, WalkStep(979) is {11, -3} and the first segment runs from (160, 121)
  // to (171, 118), making 11 + 3 + 1 = 15 pixels.
  EXPECT_EQ(reader::SineTable()[979], -70);
  effect.DrawWalks();
  const std::vector<Pixel> first_segment = {{160, 121}, {161, 121}, {161, 120}, {162, 120}, {163, 120},
                                            {164, 120}, {165, 120}, {165, 119}, {166, 119}, {167, 119},
                                            {168, 119}, {169, 119}, {169, 118}, {170, 118}, {171, 118}};
  for (const auto& [x, y] : first_segment) EXPECT_TRUE(IsSet(effect.line_buffer(), x, y)) << x << "," << y;
}

TEST_F(WalkerTest, WalksStayInsideTheClearedAreaOverManyUpdates) {
  constexpr int kUpdates = 3000;
  int min_x = 1000, max_x = -1, min_y = 1000, max_y = -1;
  for (int update = 1; update <= kUpdates; ++update) {
    effect.DrawWalks();
    // Each update moves walker_base_angle on by 1020, wrapping at 16 bits.
    ASSERT_EQ(effect.walker_base_angle(), static_cast<std::uint16_t>(update * 1020));
    const auto& buffer = effect.line_buffer();
    // Within a byte, bit 0 (mask 0x80) is the leftmost pixel, as in IsSet.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (buffer[i] == 0) continue;
      const int y = static_cast<int>(i) / LineEffect::kRowBytes;
      const int byte_x = static_cast<int>(i) % LineEffect::kRowBytes * 8;
      for (int bit = 0; bit < 8; ++bit) {
        if ((buffer[i] & (0x80 >> bit)) == 0) continue;
        min_x = std::min(min_x, byte_x + bit);
        max_x = std::max(max_x, byte_x + bit);
      }
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
    // These bounds lie inside the cleared area of rows 14 to 213 and columns 0 to 287 checked in
    // ClearsReachOnlyTheirRows, so nothing a walk draws survives the next clear.
    ASSERT_GE(min_x, 30);
    ASSERT_LE(max_x, 280);
    ASSERT_GE(min_y, 21);
    ASSERT_LE(max_y, 211);
  }
}

// Each update shows only its own hundred segments: the one before is gone.
TEST_F(WalkerTest, EachUpdateStartsFromAnEmptyWalkArea) {
  // Both effects have drawn one update, so their own generators stand at the same point. The
  // replay then clears the area and draws each walker by hand at 1020 + 102 * k, which must match
  // the second update.
  effect.DrawWalks();
  const auto first = SetPixels(effect.line_buffer());
  LineEffect replay(pc, video);
  replay.DrawWalks();
  replay.ClearWalkArea();
  for (int k = 0; k < LineEffect::kWalkers; ++k) replay.DrawWalker(static_cast<std::uint16_t>(1020 + 102 * k));
  effect.DrawWalks();
  EXPECT_EQ(SetPixels(effect.line_buffer()), SetPixels(replay.line_buffer()));
  // The second picture must also differ from the first, showing that the first update was cleared
  // rather than kept.
  EXPECT_NE(SetPixels(effect.line_buffer()), first);
}

TEST_F(WalkerTest, ClearsReachOnlyTheirRows) {
  struct Mark {
    Pixel pixel;
    bool after_walk_clear;
    bool after_full_clear;
  };
  // Single pixels at the edges of rows 14 to 213: ClearWalkArea leaves columns 288 and on, and
  // ClearLineBuffer clears those columns too but still leaves rows 13 and 214 on.
  const std::vector<Mark> marks = {
      {{0, 13}, true, true},                               // above the cleared rows
      {{0, 14}, false, false},                             // first cleared row
      {{287, 213}, false, false},                          // last byte of the walk area, last cleared row
      {{288, 100}, true, false},                           // right of the walk area
      {{319, 213}, true, false},  {{0, 214}, true, true},  // below the cleared rows
      {{319, 239}, true, true},
  };
  // A line from a point to itself sets exactly that one pixel.
  for (const Mark& m : marks) effect.DrawLine(m.pixel.first, m.pixel.second, m.pixel.first, m.pixel.second);
  effect.ClearWalkArea();
  for (const Mark& m : marks) {
    EXPECT_EQ(IsSet(effect.line_buffer(), m.pixel.first, m.pixel.second), m.after_walk_clear)
        << m.pixel.first << "," << m.pixel.second;
  }
  effect.ClearLineBuffer();
  for (const Mark& m : marks) {
    EXPECT_EQ(IsSet(effect.line_buffer(), m.pixel.first, m.pixel.second), m.after_full_clear)
        << m.pixel.first << "," << m.pixel.second;
  }
}

}  // namespace
}  // namespace glassmag::picture
