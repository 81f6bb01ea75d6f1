// The random-walk lines of the picture screen: ten walks of ten segments
// from a point near the picture's centre, drawn into a one-bit bitmap in
// main memory and copied whole into plane 3 once per update.
//
// | LineBuffer rows | use                                          |
// |-----------------|----------------------------------------------|
// | 0..13           | never touched                                |
// | 14..213         | cleared on entry and (bytes 0..35) per update |
// | 16..215         | shown: buffer row y is screen row y - 16      |
// | 216..239        | never touched                                |
#pragma once

#include <array>
#include <cstdint>

#include "display/video.h"
#include "platform/pc.h"

namespace glassmag::picture {

class LineEffect {
 public:
  static constexpr int kBufferRows = 240;
  static constexpr int kRowBytes = 40;  // 320 pixels, bit 7 leftmost
  static constexpr int kFirstShownRow = 16;
  static constexpr int kShownRows = 200;
  static constexpr int kWalkers = 10;
  static constexpr int kSegmentsPerWalk = 10;
  static constexpr std::int16_t kWalkStepLength = 10;
  static constexpr std::uint16_t kWalkerAngleStep = 102;  // 1024 units a turn
  static constexpr int kWalkStartX = 160;
  static constexpr int kWalkStartY = 121;  // screen row 105
  using Buffer = std::array<std::uint8_t, kBufferRows * kRowBytes>;

  LineEffect(platform::Pc& pc, display::Video& video) : pc_(pc), video_(video) {}

  // Rows 14..213 to zero, before the first update of a visit.
  void ClearLineBuffer();
  // Bytes 0..35 of rows 14..213: every walk stays inside them.
  void ClearWalkArea();
  // One update: the walks drawn, one retrace waited for, plane 3 rewritten.
  void LineEffectFrame();
  // The update's drawing in main memory, without touching the machine.
  void DrawWalks();
  // Rows 16..215 of the buffer into plane 3 of screen rows 0..199.
  void CopyToPlaneThree();

  struct Step {
    std::int16_t dx;
    std::int16_t dy;
    friend bool operator==(const Step&, const Step&) = default;
  };
  // One segment of length kWalkStepLength at `angle` (0..1023), horizontal
  // steps 5/4 as long as vertical ones, rounded towards minus infinity.
  static Step WalkStep(int angle);

  void DrawWalker(std::uint16_t start_angle);
  std::uint16_t WalkRandom();
  // Sets the W + H + 1 pixels of a 4-connected line, walked towards growing x.
  void DrawLine(int x0, int y0, int x1, int y1);

  const Buffer& line_buffer() const { return line_buffer_; }
  std::uint16_t walker_base_angle() const { return walker_base_angle_; }

 private:
  platform::Pc& pc_;
  display::Video& video_;
  Buffer line_buffer_{};
  // Both carry on from update to update and from visit to visit.
  std::uint16_t walker_base_angle_ = 0;
  std::uint16_t walk_random_a_ = 0xCA29;
  std::uint16_t walk_random_b_ = 0x69FE;
};

}  // namespace glassmag::picture
