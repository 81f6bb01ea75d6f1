// A polling loop through Pc::InUntil against the same loop of single reads:
// the same values at the same moments, with a timer handler that spends bus
// time between reads and retrace waits started at many phases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace glassmag::platform {
namespace {

constexpr std::uint16_t kStatusPort = 0x3DA;
constexpr std::uint8_t kRetrace = 0x08;
constexpr std::uint8_t kDisplayEnable = 0x01;
constexpr std::uint16_t kUnusedPort = 0x80;
constexpr int kHandlerWrites = 300;  // 225 µs of bus time in each tick

struct Seen {
  Ticks now;
  std::uint8_t value;
  std::uint64_t frames;
  bool operator==(const Seen&) const = default;
};

struct Case {
  std::uint8_t mode;
  std::uint16_t timer_divisor;
  std::uint8_t mask;
};

std::vector<Seen> Poll(const Case& c, bool in_until) {
  Pc pc;
  pc.SetVideoMode(c.mode);
  const std::uint32_t handler = pc.PlaceRoutine([&pc] {
    for (int i = 0; i < kHandlerWrites; ++i) pc.Out(kUnusedPort, 0);
    pc.Out(0x20, 0x20);
  });
  pc.Cli();
  pc.Poke32(0, 8 * 4, handler);
  pc.Out(0x43, 0x36);
  pc.Out(0x40, static_cast<std::uint8_t>(c.timer_divisor));
  pc.Out(0x40, static_cast<std::uint8_t>(c.timer_divisor >> 8));
  pc.Sti();

  std::vector<Seen> seen;
  for (int i = 0; i < 400; ++i) {
    for (const std::uint8_t want : {std::uint8_t{0}, c.mask}) {
      std::uint8_t value = 0;
      if (in_until) {
        value = pc.InUntil(kStatusPort, c.mask, want);
      } else {
        while (((value = pc.In(kStatusPort)) & c.mask) != want) {
        }
      }
      seen.push_back({pc.Now(), value, pc.Frames()});
    }
    pc.Advance(static_cast<Ticks>(i) * 7'919 * kTicksPerMicrosecond / 10);  // a new phase each time
  }
  return seen;
}

TEST(PortPolling, InUntilSeesWhatTheLoopOfReadsSees) {
  for (const Case c : {Case{0x12, 11'932, kRetrace}, Case{0x0D, 2'000, kRetrace}, Case{0x03, 0, kRetrace},
                       Case{0x12, 11'932, kDisplayEnable}}) {
    const std::vector<Seen> loop = Poll(c, false);
    const std::vector<Seen> fast = Poll(c, true);
    ASSERT_EQ(loop.size(), fast.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
      ASSERT_EQ(loop[i], fast[i]) << "mode " << int{c.mode} << " mask " << int{c.mask} << " wait " << i;
    }
  }
}

}  // namespace
}  // namespace glassmag::platform
