// The keyboard and its controller: set-1 bytes, one IRQ 1 per byte once the
// previous was taken, typematic repeat.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/pc.h"

namespace {

using glassmag::platform::Pc;

// Reads every byte the controller delivers, as a handler would, with the
// interrupt flag off so that the BIOS does not take them first.
std::vector<std::uint8_t> Drain(Pc& pc, glassmag::platform::Ticks span) {
  std::vector<std::uint8_t> bytes;
  pc.Cli();
  const glassmag::platform::Ticks end = pc.Now() + span;
  while (pc.Now() < end) {
    if (pc.kbc().OutputFull()) bytes.push_back(pc.In(0x60));
    pc.Advance(10 * glassmag::platform::kTicksPerMicrosecond);
  }
  return bytes;
}

TEST(Keyboard, PowersOnWithTheSelfTestByteInThePort) {
  Pc pc;
  EXPECT_EQ(pc.In(0x60), 0xAA);  // a break-like byte: no key is held
}

TEST(Keyboard, SendsSetOneSequences) {
  struct Case {
    const char* key;
    std::vector<std::uint8_t> bytes;  // press then release
  };
  const std::vector<Case> cases = {
      {"a", {0x1E, 0x9E}},
      {"esc", {0x01, 0x81}},
      {"f3", {0x3D, 0xBD}},
      {"kp2", {0x50, 0xD0}},
      {"down", {0xE0, 0x50, 0xE0, 0xD0}},
      {"pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
  };
  for (const Case& c : cases) {
    Pc pc;
    const auto key = glassmag::platform::KeyByName(c.key);
    ASSERT_TRUE(key) << c.key;
    pc.keyboard().Press(*key);
    pc.keyboard().Release(*key);
    EXPECT_EQ(Drain(pc, 20 * glassmag::platform::kTicksPerMicrosecond * 1000), c.bytes) << c.key;
  }
}

TEST(Keyboard, NextByteWaitsUntilThePreviousIsTaken) {
  Pc pc;
  pc.Cli();
  pc.keyboard().Press(*glassmag::platform::KeyByName("down"));  // E0 50
  pc.Advance(5 * glassmag::platform::kTicksPerMicrosecond * 1000);
  pc.Idle();
  EXPECT_TRUE(pc.kbc().OutputFull());
  EXPECT_EQ(pc.pic().irr() & 0x02, 0x02);
  EXPECT_EQ(pc.kbc().Queued(), 1u);  // 50h waits behind E0h
  EXPECT_EQ(pc.In(0x60), 0xE0);
  EXPECT_EQ(pc.In(0x60), 0xE0);  // reading again does not change the byte
  pc.Advance(2 * glassmag::platform::kTicksPerMicrosecond * 1000);
  pc.Idle();
  EXPECT_EQ(pc.In(0x60), 0x50);
}

TEST(Keyboard, HeldKeyRepeatsAfterHalfASecondAtTenPointNinePerSecond) {
  Pc pc;
  pc.keyboard().Press(*glassmag::platform::KeyByName("space"));
  const auto bytes = Drain(pc, 2 * glassmag::platform::kTicksPerSecond);
  // The press, then repeats at 0.5 s + k / 10.9 s for every k below 2 s.
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(1 + 17, 0x39));
}

TEST(Keyboard, BiosTurnsMakeCodesIntoBufferEntries) {
  Pc pc;
  for (const char* name : {"lshift", "g"}) pc.keyboard().Press(*glassmag::platform::KeyByName(name));
  pc.keyboard().Release(*glassmag::platform::KeyByName("g"));
  pc.keyboard().Release(*glassmag::platform::KeyByName("lshift"));
  pc.keyboard().Press(*glassmag::platform::KeyByName("f1"));
  pc.keyboard().Release(*glassmag::platform::KeyByName("f1"));
  EXPECT_EQ(pc.WaitKey(), 0x2247);  // scan 22h, 'G'
  EXPECT_EQ(pc.WaitKey(), 0x3B00);  // F1 has no character
  EXPECT_FALSE(pc.PeekKey());
}

}  // namespace

// One table holds every key: a host's usage and a script's name reach the
// same key, and no two keys share a usage or a code.
TEST(Keyboard, EveryKeyIsReachedByItsUsageAndItsName) {
  using glassmag::platform::KeyByName;
  using glassmag::platform::KeyByUsage;
  std::set<std::uint8_t> usages;
  std::set<std::pair<std::uint8_t, bool>> codes;
  for (const glassmag::platform::PcKey& k : glassmag::platform::PcKeys()) {
    EXPECT_TRUE(usages.insert(k.usage).second) << k.name << ": usage used twice";
    EXPECT_TRUE(codes.insert({k.key.make, k.key.extended}).second) << k.name << ": code used twice";
    EXPECT_EQ(KeyByUsage(k.usage), k.key) << k.name;
    EXPECT_EQ(KeyByName(k.name), k.key) << k.name;
  }
  // USB usages as the HID tables give them, the keys the magazine reads among them.
  const struct {
    std::uint32_t usage;
    const char* name;
  } known[] = {{0x04, "a"},       {0x1E, "1"},   {0x27, "0"},     {0x28, "enter"}, {0x29, "esc"},
               {0x2B, "tab"},     {0x3A, "f1"},  {0x45, "f12"},   {0x48, "pause"}, {0x52, "up"},
               {0x58, "kpenter"}, {0x62, "kp0"}, {0xE0, "lctrl"}, {0xE6, "ralt"}};
  for (const auto& k : known) EXPECT_EQ(KeyByUsage(k.usage), KeyByName(k.name)) << k.name;
  for (const std::uint32_t none : {0u, 0x03u, 0x64u, 0xE3u, 0xFFu, 0x100u, 0xFFFFFFFFu}) {
    EXPECT_EQ(KeyByUsage(none), std::nullopt) << none;
  }
}
