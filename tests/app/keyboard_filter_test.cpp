// The filter lets the presses of the eight keys through to the BIOS and
// acknowledges and drops every other byte.
#include "app/keyboard_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios_data_area.h"

namespace glassmag::app {
namespace {

// Lets emulated time run until the keyboard has sent everything queued.
void Settle(platform::Pc& pc) {
  // Fifty milliseconds of emulated time; the loop ends only because Idle moves Now forward.
  const platform::Ticks end = pc.Now() + 50 * platform::kTicksPerMicrosecond * 1000;
  while (pc.Now() < end) pc.Idle();
}

std::vector<std::uint8_t> TakeScanCodes(platform::Pc& pc) {
  std::vector<std::uint8_t> codes;
  while (pc.PeekKey()) codes.push_back(static_cast<std::uint8_t>(pc.WaitKey() >> 8));
  return codes;
}

void Tap(platform::Pc& pc, const char* name) {
  const auto key = platform::KeyByName(name);
  ASSERT_TRUE(key) << name;
  // Press and release each settle, so the release byte (bit 7 set) also passes through the filter.
  pc.keyboard().Press(*key);
  Settle(pc);
  pc.keyboard().Release(*key);
  Settle(pc);
}

TEST(KeyboardFilter, PassesOnlyThePressesOfItsEightKeys) {
  struct Case {
    const char* key;
    std::vector<std::uint8_t> buffered;
  };
  const std::vector<Case> cases = {
      {"esc", {0x01}}, {"1", {0x02}},  {"2", {0x03}}, {"3", {0x04}}, {"tab", {0x0F}}, {"f1", {0x3B}},
      {"f2", {0x3C}},  {"f3", {0x3D}}, {"4", {}},     {"a", {}},     {"enter", {}},   {"space", {}},
      {"f4", {}},      {"kp1", {}},    {"kp2", {}},   {"kp3", {}},  // keypad 1-3 are not the digit keys
      {"up", {}},      {"right", {}},  {"pause", {}},               // E0 and E1 sequences
      {"lshift", {}},  {"lctrl", {}},  {"lalt", {}},
  };
  // A fresh Pc and filter for each case, so no buffered key, in-service bit or shift flag carries
  // over from the previous key.
  for (const Case& c : cases) {
    platform::Pc pc;
    KeyboardFilter filter(pc);
    filter.InstallKeyboardFilter();
    Tap(pc, c.key);
    EXPECT_EQ(TakeScanCodes(pc), c.buffered) << c.key;
    // An in-service register of 0 shows that the last interrupt, whether its byte was passed or
    // dropped, got its end of interrupt.
    EXPECT_EQ(pc.pic().isr(), 0) << c.key << ": every byte ends its interrupt";
    // Shift flags stay 0 even for shift, ctrl and alt, so their presses never reached the BIOS
    // handler.
    EXPECT_EQ(pc.Peek8(platform::bda::kSegment, platform::bda::kShiftFlags), 0) << c.key;
  }
}

TEST(KeyboardFilter, HeldKeysRepeatAndShiftNeverReachesTheBios) {
  platform::Pc pc;
  KeyboardFilter filter(pc);
  filter.InstallKeyboardFilter();
  pc.keyboard().Press(*platform::KeyByName("lshift"));
  pc.keyboard().Press(*platform::KeyByName("2"));
  // The press, then after 500 ms a repeat every 1/10.9 s: 1 + 6 within a second.
  const platform::Ticks end = pc.Now() + platform::kTicksPerSecond;
  while (pc.Now() < end) pc.Idle();
  pc.keyboard().Release(*platform::KeyByName("2"));
  Settle(pc);
  const auto codes = TakeScanCodes(pc);
  // All seven are 03h, the unshifted make code of "2", although left shift is held.
  EXPECT_EQ(codes, std::vector<std::uint8_t>(7, 0x03));
  EXPECT_EQ(pc.Peek8(platform::bda::kSegment, platform::bda::kShiftFlags), 0);  // shift state untouched
  // 83h is the release of "2": 03h with bit 7 set.
  EXPECT_EQ(pc.kbc().LastByte(), 0x83);  // port 60h still shows the last byte, dropped or not
}

TEST(KeyboardFilter, DroppedBytesArePulsedAndEnded) {
  platform::Pc pc;
  KeyboardFilter filter(pc);
  filter.InstallKeyboardFilter();
  std::vector<platform::BusEvent> events;
  pc.SetTrace([&](const platform::BusEvent& e) {
    // System traffic and call events are left out, so only the handler's own port accesses remain.
    if (!e.system && e.kind != platform::BusEvent::Kind::kCall) events.push_back(e);
  });
  pc.keyboard().Press(*platform::KeyByName("a"));
  Settle(pc);
  // Read 60h, read 61h, write it with bit 7 set, write it back, then end of interrupt on 20h.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].port, 0x60);
  EXPECT_EQ(events[0].value, 0x1E);
  const std::uint16_t control = events[1].value;
  EXPECT_EQ(events[1].port, 0x61);
  EXPECT_EQ(events[2].port, 0x61);
  EXPECT_EQ(events[2].value, control | 0x80);
  EXPECT_EQ(events[3].value, control);
  EXPECT_EQ(events[4].port, 0x20);
  EXPECT_EQ(events[4].value, 0x20);
}

TEST(KeyboardFilter, InstallAndRemoveChangeTheVectorWithInterruptsOff) {
  platform::Pc pc;
  const std::uint32_t bios_vector = pc.Peek32(0, 0x24);
  KeyboardFilter filter(pc);
  std::vector<std::string> order;
  pc.SetTrace([&](const platform::BusEvent& e) {
    if (e.kind == platform::BusEvent::Kind::kCall) order.push_back(e.call);
    // Consecutive vector writes collapse into one entry, since the vector may change in more than
    // one write.
    if (e.kind == platform::BusEvent::Kind::kVector && !order.empty() && order.back() != "vector") {
      order.push_back("vector");
    }
  });
  filter.InstallKeyboardFilter();
  EXPECT_EQ(pc.Peek32(0, 0x24), filter.address());
  EXPECT_EQ(filter.saved_vector(), bios_vector);
  filter.RemoveKeyboardFilter();
  EXPECT_EQ(pc.Peek32(0, 0x24), bios_vector);
  // Each of the two changes must fall between a cli and its sti.
  EXPECT_EQ(order, (std::vector<std::string>{"cli", "vector", "sti", "cli", "vector", "sti"}));
  // After removal the BIOS sees every key again.
  Tap(pc, "a");
  EXPECT_EQ(TakeScanCodes(pc), std::vector<std::uint8_t>{0x1E});
}

}  // namespace
}  // namespace glassmag::app
