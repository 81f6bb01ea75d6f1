#include <gtest/gtest.h>

#include "platform/pc.h"

namespace {

using glassmag::platform::Pc;

TEST(Pic, MaskReadsBackAndLatchesOneRequestPerLine) {
  glassmag::platform::Pic pic;
  pic.WritePort(0x21, 0x03);
  EXPECT_EQ(pic.ReadPort(0x21), 0x03);
  pic.RaiseIrq(0);
  pic.RaiseIrq(0);  // a second edge on a latched line changes nothing
  EXPECT_FALSE(pic.HasDeliverable());
  EXPECT_EQ(pic.irr(), 0x01);
  pic.WritePort(0x21, 0x00);
  ASSERT_TRUE(pic.HasDeliverable());
  EXPECT_EQ(pic.Acknowledge(), 0x08);
  EXPECT_FALSE(pic.HasDeliverable());  // one tick, not many
}

TEST(Pic, PriorityAndNonSpecificEndOfInterrupt) {
  glassmag::platform::Pic pic;
  pic.WritePort(0x21, 0x00);
  pic.RaiseIrq(1);
  pic.RaiseIrq(0);
  EXPECT_EQ(pic.Acknowledge(), 0x08);  // IRQ 0 first
  EXPECT_FALSE(pic.HasDeliverable());  // IRQ 1 waits while IRQ 0 is in service
  pic.WritePort(0x20, 0x20);
  EXPECT_EQ(pic.isr(), 0x00);
  ASSERT_TRUE(pic.HasDeliverable());
  EXPECT_EQ(pic.Acknowledge(), 0x09);
  pic.WritePort(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pic.ReadPort(0x20), 0x02);
}

TEST(Pit, DivisorGivesRate) {
  struct Case {
    std::uint16_t divisor;
    double hz;
  };
  for (const Case c : {Case{0, 18.2065}, Case{11932, 100.0}, Case{23863, 50.0}}) {
    Pc pc;
    pc.Out(0x43, 0x36);
    pc.Out(0x40, static_cast<std::uint8_t>(c.divisor));
    pc.Out(0x40, static_cast<std::uint8_t>(c.divisor >> 8));
    EXPECT_NEAR(pc.pit().RateHz(), c.hz, 0.01) << c.divisor;
    // Count the BIOS's ticks over ten emulated seconds.
    const std::uint32_t before = pc.Peek32(0x40, 0x6C);
    const glassmag::platform::Ticks end = pc.Now() + 10 * glassmag::platform::kTicksPerSecond;
    while (pc.Now() < end) pc.Idle();
    const std::uint32_t ticks = pc.Peek32(0x40, 0x6C) - before;
    EXPECT_NEAR(ticks, c.hz * 10, 1.5) << c.divisor;
  }
}

}  // namespace
