/*
 * Draws the picture screen's random walks into a one-bit buffer in main memory, then copies its
 * shown rows into VGA plane 3. Each update clears the walk columns and draws kWalkers walks from
 * one start point, with base angles kWalkerAngleStep apart. It then waits for the retrace and
 * copies. The base angle and both random words carry on, so each update draws new walks.
 */
#include "picture/line_effect.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "display/vga_ports.h"
#include "reader/wave_tables.h"

namespace glassmag::picture {
namespace {

constexpr int kClearFirstRow = 14;
constexpr int kClearRows = 200;
constexpr int kWalkAreaBytes = 36;  // pixels 0..287 of a row
constexpr int kBufferWidthPx = LineEffect::kRowBytes * 8;
constexpr std::uint8_t kPlaneThree = 0x08;
constexpr std::size_t kShownBytes = LineEffect::kShownRows * LineEffect::kRowBytes;
constexpr int kTurnMask = reader::kFullTurn - 1;
constexpr int kTurnBias = 128;  // a random byte turns a walk by -128..+127

std::size_t ByteAt(int x, int y) { return static_cast<std::size_t>(y * LineEffect::kRowBytes + (x >> 3)); }
std::uint8_t BitOf(int x) { return static_cast<std::uint8_t>(0x80 >> (x & 7)); }

}  // namespace

void LineEffect::ClearLineBuffer() {
  const auto first = line_buffer_.begin() + kClearFirstRow * kRowBytes;
  std::fill(first, first + kClearRows * kRowBytes, std::uint8_t{0});
}

void LineEffect::ClearWalkArea() {
  for (int row = kClearFirstRow; row < kClearFirstRow + kClearRows; ++row) {
    const auto first = line_buffer_.begin() + row * kRowBytes;
    std::fill(first, first + kWalkAreaBytes, std::uint8_t{0});
  }
}

// The drawing is all done beforehand, so only the copy into plane 3 comes after the retrace.
void LineEffect::LineEffectFrame() {
  DrawWalks();
  video_.WaitRetrace();
  CopyToPlaneThree();
}

void LineEffect::DrawWalks() {
  ClearWalkArea();
  for (int k = 0; k < kWalkers; ++k) {
    DrawWalker(walker_base_angle_);
    // Ten steps of 102 move the base by 1020 units, so the next update starts 4 units short of a
    // full turn. The uint16 wraps at 65536, a multiple of 1024, so masking with kTurnMask stays
    // consistent.
    walker_base_angle_ = static_cast<std::uint16_t>(walker_base_angle_ + kWalkerAngleStep);
  }
}

void LineEffect::CopyToPlaneThree() {
  video_.SetMapMask(kPlaneThree);
  const std::uint8_t* source = line_buffer_.data() + kFirstShownRow * kRowBytes;
  // kShownBytes is 200 rows of 40 bytes, which is 8000 and a multiple of four, so the dword copy
  // leaves no tail. Offset 0 is screen row 0.
  for (std::size_t offset = 0; offset < kShownBytes; offset += 4) {
    std::uint32_t dword;
    std::memcpy(&dword, source + offset, sizeof dword);
    pc_.Poke32(display::vga::kVideoSegment, static_cast<std::uint16_t>(offset), dword);
  }
}

LineEffect::Step LineEffect::WalkStep(int angle) {
  const auto& sine = reader::SineTable();
  // 16-bit products and arithmetic shifts, as the walk has always been drawn.
  const auto cosine =
      static_cast<std::int16_t>(kWalkStepLength * sine[static_cast<std::size_t>(angle + reader::kQuarterTurn)]);
  // In two shifts dx becomes floor(10 * cos * 5 / 4 / 256). For a table entry of 256: 2560 >> 2 is
  // 640, 640 * 5 is 3200, and 3200 >> 8 gives 12.
  const auto quarter = static_cast<std::int16_t>(cosine >> 2);
  const auto dx = static_cast<std::int16_t>(static_cast<std::int16_t>(quarter * 5) >> 8);
  const auto dy = static_cast<std::int16_t>(
      static_cast<std::int16_t>(kWalkStepLength * sine[static_cast<std::size_t>(angle)]) >> 8);
  return {dx, dy};
}

void LineEffect::DrawWalker(std::uint16_t start_angle) {
  int x = kWalkStartX;
  int y = kWalkStartY;
  int angle = start_angle & kTurnMask;
  for (int segment = 0; segment < kSegmentsPerWalk; ++segment) {
    const int turn = (WalkRandom() & 0xFF) - kTurnBias;
    angle = (angle + turn) & kTurnMask;
    const Step step = WalkStep(angle);
    DrawLine(x, y, x + step.dx, y + step.dy);
    x += step.dx;
    y += step.dy;
  }
}

std::uint16_t LineEffect::WalkRandom() {
  // Adds 1 to a and rotates the sum left by one bit; that becomes the new b, and adding the old b
  // gives the new a. From the start values, 0xCA2A rotates to 0x9455, and 0x9455 + 0x69FE gives
  // 0xFE53. DrawWalker turns that low byte 0x53 into a turn of -45.
  const auto sum = static_cast<std::uint16_t>(walk_random_a_ + 1);
  const auto t = static_cast<std::uint16_t>(sum << 1 | sum >> 15);
  walk_random_a_ = static_cast<std::uint16_t>(t + walk_random_b_);
  walk_random_b_ = t;
  return walk_random_a_;
}

void LineEffect::DrawLine(int x0, int y0, int x1, int y1) {
  // The walks never leave the buffer; a line that would is not drawn at all
  // rather than written outside it.
  auto inside = [](int x, int y) { return x >= 0 && x < kBufferWidthPx && y >= 0 && y < kBufferRows; };
  if (!inside(x0, y0) || !inside(x1, y1)) return;

  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const auto width = static_cast<std::int16_t>(x1 - x0);
  const auto height = static_cast<std::int16_t>(y1 > y0 ? y1 - y0 : y0 - y1);
  const int row_step = y1 > y0 ? kRowBytes : -kRowBytes;
  // Example, from (0,0) to (2,1): W = 2 and H = 1, so the error starts at 0. A row step takes it
  // to -4, then column steps take it to -2 and then 0. The end is met after W + H = 3 steps.
  auto error = static_cast<std::int16_t>(2 * height - width);

  std::size_t address = ByteAt(x0, y0);
  std::uint8_t mask = BitOf(x0);
  const std::size_t end_address = ByteAt(x1, y1);
  const std::uint8_t end_mask = BitOf(x1);
  line_buffer_[address] |= mask;
  // Each step is purely vertical or purely horizontal, and neither can pass
  // the end point, so the walk meets it exactly.
  while (address != end_address || mask != end_mask) {
    if (error >= 0) {
      address = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(address) + row_step);
      error = static_cast<std::int16_t>(error - 2 * width);
    } else {
      mask = static_cast<std::uint8_t>(mask >> 1 | mask << 7);
      // Rotating right moves one pixel right, and coming round to 0x80 means the next byte.
      if (mask == 0x80) ++address;
      error = static_cast<std::int16_t>(error + 2 * height);
    }
    line_buffer_[address] |= mask;
  }
}

}  // namespace glassmag::picture
