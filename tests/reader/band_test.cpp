// The band: the wave tables, the three shapes over their whole domain, the
// edge drawn on every line frame after frame, and the phases that never stop.
// Expected values come from the formulas with floating-point sine, so a
// wrong table entry shows as well as a wrong drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "reader/band_shape.h"
#include "reader/wave_tables.h"
#include "tests/reader/reader_rig.h"

namespace glassmag::testing {
namespace {

int Sine(int i) { return static_cast<int>(std::lround(255.0 * std::sin(2.0 * std::numbers::pi * i / 1024.0))); }
int Triangle(int i) {
  if (i <= 256) return i;
  if (i <= 768) return 512 - i;
  return i - 1024;
}

// The edge offset of a line, straight from the shape formulas.
int ExpectedOffset(int text, std::uint16_t p, std::uint16_t q) {
  const int i = (p >> 1) & 1023;
  const int j = (q >> 1) & 1023;
  int s = 512;
  switch (text) {
    case 0:
      s += Sine(i) + Sine(j + 256);
      break;
    case 1:
      s += static_cast<int>(std::floor(Triangle(i) / 2.0)) + Triangle(j);
      break;
    default:
      s += Sine(i) + Triangle(j);
      break;
  }
  EXPECT_GT(s, 0);
  return s / 16;
}

// Phases after `frames` frames, counted as two 16-bit counters with a carry.
std::uint16_t PhaseA(std::uint64_t frames) { return static_cast<std::uint16_t>(15 * frames); }
std::uint16_t PhaseB(std::uint64_t frames) { return static_cast<std::uint16_t>(21 * frames + 15 * frames / 65536); }

TEST(BandTables, Checkpoints) {
  const auto& sine = reader::SineTable();
  const auto& triangle = reader::TriangleTable();
  const std::vector<std::pair<int, int>> sine_points = {{0, 0},      {256, 255}, {512, 0},
                                                        {768, -255}, {1024, 0},  {1279, 255}};
  for (auto [i, v] : sine_points) EXPECT_EQ(sine[static_cast<std::size_t>(i)], v) << "sine " << i;
  const std::vector<std::pair<int, int>> triangle_points = {{0, 0}, {256, 256}, {512, 0}, {768, -256}, {1023, -1}};
  for (auto [i, v] : triangle_points) EXPECT_EQ(triangle[static_cast<std::size_t>(i)], v) << "triangle " << i;
  for (int i = 0; i < 1280; ++i) ASSERT_EQ(sine[static_cast<std::size_t>(i)], Sine(i)) << i;
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(triangle[static_cast<std::size_t>(i)], Triangle(i)) << i;
}

// Every (i, j) pair of table entries, through phases whose low bit is set so
// that the halving of the phase counts too.
TEST(BandShapes, MatchTheFormulasAndStayInRange) {
  struct Range {
    int low;
    int high;
  };
  const std::array<Range, 3> ranges = {{{0, 63}, {8, 56}, {0, 63}}};
  for (int text = 0; text < 3; ++text) {
    SCOPED_TRACE(text);
    const reader::BandShape shape = reader::kBandShapeTable[static_cast<std::size_t>(text)];
    int low = 64;
    int high = -1;
    for (int i = 0; i < 1024; ++i) {
      for (int j = 0; j < 1024; ++j) {
        const auto p = static_cast<std::uint16_t>(2 * i + 1 + (i & 1) * 2048);
        const auto q = static_cast<std::uint16_t>(2 * j + (j & 1) * 4096);
        const int v = shape(p, q);
        ASSERT_EQ(v, ExpectedOffset(text, p, q)) << "i " << i << " j " << j;
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
    EXPECT_EQ(low, ranges[static_cast<std::size_t>(text)].low);
    EXPECT_EQ(high, ranges[static_cast<std::size_t>(text)].high);
  }
  // Text 2's first wave halves towards minus infinity: -255 gives -128.
  EXPECT_EQ(reader::BandShapeTwoTriangles(2 * 767, 0), (512 - 128 + 0) >> 4);
}

// The whole frame at once gives, line for line, what the shape functions give
// for the line's phases, at phases all over their range.
TEST(BandShapes, FrameOfOffsetsMatchesTheShapeOfEachLine) {
  std::uint32_t seed = 2026;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint16_t>(seed >> 16);
  };
  std::array<std::uint8_t, kRows> offsets{};
  for (int round = 0; round < 200; ++round) {
    const std::uint16_t a = next();
    const std::uint16_t b = next();
    for (std::size_t text = 0; text < 3; ++text) {
      reader::BandLineOffsets(text, a, b, offsets);
      for (int y = 0; y < kRows; ++y) {
        const int v =
            reader::kBandShapeTable[text](static_cast<std::uint16_t>(b - reader::kBandPStepPerLine * y),
                                          static_cast<std::uint16_t>(a + reader::kBandQStepPerLine * (y + 1)));
        ASSERT_EQ(offsets[static_cast<std::size_t>(y)], v)
            << "text " << text << " A " << a << " B " << b << " line " << y;
      }
    }
  }
}

// Plane 3 of every line, pixel by pixel: set from 583 - v to the right edge,
// clear to its left, after each of many frames from the reader set-up,
// including the first; planes 0..2 are never touched.
void ExpectCleanEdges(ReaderRig& rig, int text, std::uint64_t frames_before) {
  const std::uint16_t a = PhaseA(frames_before);
  const std::uint16_t b = PhaseB(frames_before);
  for (int y = 0; y < kRows; ++y) {
    const auto p = static_cast<std::uint16_t>(b - 22 * y);
    const auto q = static_cast<std::uint16_t>(a + 36 * (y + 1));
    const int edge = 583 - ExpectedOffset(text, p, q);
    if (text == 1) {
      ASSERT_TRUE(edge >= 527 && edge <= 575) << "line " << y << " edge " << edge;
    }
    const std::uint8_t* line = rig.Plane(3) + y * kRowBytes;
    for (int x = 0; x < 640; ++x) {
      const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(set, x >= edge) << "text " << text << " after " << frames_before << " frames, line " << y << ", x " << x
                                << ", edge " << edge;
    }
  }
}

TEST(BandDrawing, EveryLineShowsACleanEdgeFrameAfterFrame) {
  for (int text = 0; text < 3; ++text) {
    ReaderRig rig({}, static_cast<std::uint16_t>(text));
    rig.FillPlanes(5);
    rig.BandStartingState();
    const auto pictures = rig.SnapshotAll();
    for (std::uint64_t frame = 0; frame < 40; ++frame) {
      ASSERT_EQ(rig.reader.band_phases(), static_cast<std::uint32_t>(PhaseB(frame)) << 16 | PhaseA(frame));
      rig.reader.DrawOverlayBand();
      ExpectCleanEdges(rig, text, frame);
    }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(rig.Snapshot(p), pictures[static_cast<std::size_t>(p)]) << p;
  }
}

// Back from the picture screen the band plane is in its starting state again
// while the phases are wherever they were; the next frame is still clean.
TEST(BandDrawing, FirstFrameAfterASetUpIsCleanAtAnyPhase) {
  for (std::uint64_t frames_before : {1u, 1000u, 4370u}) {
    ReaderRig rig({}, 2);
    for (std::uint64_t f = 0; f < frames_before; ++f) rig.reader.DrawOverlayBand();
    rig.BandStartingState();
    rig.reader.DrawOverlayBand();
    ExpectCleanEdges(rig, 2, frames_before);
  }
}

// The window: four clear bytes, the edge byte, three set bytes, two 32-bit
// writes, the register pair before them; nothing else on the bus.
TEST(BandDrawing, RegisterWritesAndWindowBytes) {
  ReaderRig rig({}, 0);
  rig.reader.DrawOverlayBand();  // away from the starting state
  std::fill_n(rig.Plane(3), kPlaneBytes, 0x5A);
  std::vector<platform::BusEvent> events;
  rig.pc.SetTrace([&](const platform::BusEvent& e) { events.push_back(e); });

  rig.reader.DrawOverlayBand();

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].port, 0x3C4);
  EXPECT_EQ(events[0].value, 0x0802);
  EXPECT_EQ(events[1].port, 0x3CE);
  EXPECT_EQ(events[1].value, 0xFF08);
  for (int y = 0; y < kRows; ++y) {
    const int v = ExpectedOffset(0, static_cast<std::uint16_t>(PhaseB(1) - 22 * y),
                                 static_cast<std::uint16_t>(PhaseA(1) + 36 * (y + 1)));
    const int col = 72 - v / 8;
    for (int byte = 0; byte < kRowBytes; ++byte) {
      std::uint8_t expected = 0x5A;
      if (byte >= col - 4 && byte < col) expected = 0x00;
      if (byte == col) expected = static_cast<std::uint8_t>(0xFF >> (7 - v % 8));
      if (byte > col && byte <= col + 3) expected = 0xFF;
      ASSERT_EQ(rig.Plane(3)[y * kRowBytes + byte], expected) << "line " << y << " byte " << byte;
    }
  }
}

// One 32-bit addition: A wraps after 4,369 frames and B takes the carry.
TEST(BandPhases, PhaseBTakesTheCarryOfPhaseA) {
  ReaderRig rig({}, 1);
  for (int f = 0; f < 4369; ++f) rig.reader.DrawOverlayBand();
  EXPECT_EQ(rig.reader.BandPhaseA(), 65535);
  EXPECT_EQ(rig.reader.BandPhaseB(), (21 * 4369) % 65536);
  rig.reader.DrawOverlayBand();
  EXPECT_EQ(rig.reader.BandPhaseA(), 14);
  EXPECT_EQ(rig.reader.BandPhaseB(), (21 * 4370 + 1) % 65536);
}

// The phases count every frame, whoever waits for it, and a change of text
// only changes the shape.
TEST(BandPhases, AdvanceThroughPausesWipesAndTextChanges) {
  ReaderRig rig({}, 0);
  rig.reader.ReaderFrame();
  rig.reader.WipePage();
  rig.state.current_text = 2;
  rig.reader.PagePause();
  EXPECT_EQ(rig.reader.band_phases(), static_cast<std::uint32_t>(PhaseB(1 + 11 + 431)) << 16 | PhaseA(1 + 11 + 431));
}

}  // namespace
}  // namespace glassmag::testing
