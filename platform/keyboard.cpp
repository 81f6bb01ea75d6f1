/*
 * Maps host key events and script names to PC keys through one table, and turns presses and
 * releases into scan code set 1 bytes. Those bytes go to the keyboard controller's queue. The Pc's
 * scheduler calls FireEvent at next_repeat_, which sends the make code of the key held last once
 * more. Pressing another key takes over the repeat, and releasing that key stops it.
 */
#include "platform/keyboard.h"

#include <array>

#include "platform/internal/kbc.h"

namespace glassmag::platform {
namespace {

constexpr Key Plain(std::uint8_t make) { return Key{make, false, false}; }
constexpr Key Extended(std::uint8_t make) { return Key{make, true, false}; }

// In scan-code order: name, USB usage, set 1 make code.
constexpr PcKey kPcKeys[] = {
    PcKey{"esc", 0x29, Plain(0x01)},
    PcKey{"1", 0x1E, Plain(0x02)},
    PcKey{"2", 0x1F, Plain(0x03)},
    PcKey{"3", 0x20, Plain(0x04)},
    PcKey{"4", 0x21, Plain(0x05)},
    PcKey{"5", 0x22, Plain(0x06)},
    PcKey{"6", 0x23, Plain(0x07)},
    PcKey{"7", 0x24, Plain(0x08)},
    PcKey{"8", 0x25, Plain(0x09)},
    PcKey{"9", 0x26, Plain(0x0A)},
    PcKey{"0", 0x27, Plain(0x0B)},
    PcKey{"minus", 0x2D, Plain(0x0C)},
    PcKey{"equals", 0x2E, Plain(0x0D)},
    PcKey{"backspace", 0x2A, Plain(0x0E)},
    PcKey{"tab", 0x2B, Plain(0x0F)},
    PcKey{"q", 0x14, Plain(0x10)},
    PcKey{"w", 0x1A, Plain(0x11)},
    PcKey{"e", 0x08, Plain(0x12)},
    PcKey{"r", 0x15, Plain(0x13)},
    PcKey{"t", 0x17, Plain(0x14)},
    PcKey{"y", 0x1C, Plain(0x15)},
    PcKey{"u", 0x18, Plain(0x16)},
    PcKey{"i", 0x0C, Plain(0x17)},
    PcKey{"o", 0x12, Plain(0x18)},
    PcKey{"p", 0x13, Plain(0x19)},
    PcKey{"enter", 0x28, Plain(0x1C)},
    PcKey{"lctrl", 0xE0, Plain(0x1D)},
    PcKey{"a", 0x04, Plain(0x1E)},
    PcKey{"s", 0x16, Plain(0x1F)},
    PcKey{"d", 0x07, Plain(0x20)},
    PcKey{"f", 0x09, Plain(0x21)},
    PcKey{"g", 0x0A, Plain(0x22)},
    PcKey{"h", 0x0B, Plain(0x23)},
    PcKey{"j", 0x0D, Plain(0x24)},
    PcKey{"k", 0x0E, Plain(0x25)},
    PcKey{"l", 0x0F, Plain(0x26)},
    PcKey{"lshift", 0xE1, Plain(0x2A)},
    PcKey{"z", 0x1D, Plain(0x2C)},
    PcKey{"x", 0x1B, Plain(0x2D)},
    PcKey{"c", 0x06, Plain(0x2E)},
    PcKey{"v", 0x19, Plain(0x2F)},
    PcKey{"b", 0x05, Plain(0x30)},
    PcKey{"n", 0x11, Plain(0x31)},
    PcKey{"m", 0x10, Plain(0x32)},
    PcKey{"comma", 0x36, Plain(0x33)},
    PcKey{"period", 0x37, Plain(0x34)},
    PcKey{"slash", 0x38, Plain(0x35)},
    PcKey{"rshift", 0xE5, Plain(0x36)},
    PcKey{"lalt", 0xE2, Plain(0x38)},
    PcKey{"space", 0x2C, Plain(0x39)},
    PcKey{"capslock", 0x39, Plain(0x3A)},
    PcKey{"f1", 0x3A, Plain(0x3B)},
    PcKey{"f2", 0x3B, Plain(0x3C)},
    PcKey{"f3", 0x3C, Plain(0x3D)},
    PcKey{"f4", 0x3D, Plain(0x3E)},
    PcKey{"f5", 0x3E, Plain(0x3F)},
    PcKey{"f6", 0x3F, Plain(0x40)},
    PcKey{"f7", 0x40, Plain(0x41)},
    PcKey{"f8", 0x41, Plain(0x42)},
    PcKey{"f9", 0x42, Plain(0x43)},
    PcKey{"f10", 0x43, Plain(0x44)},
    PcKey{"kp7", 0x5F, Plain(0x47)},
    PcKey{"kp8", 0x60, Plain(0x48)},
    PcKey{"kp9", 0x61, Plain(0x49)},
    PcKey{"kp4", 0x5C, Plain(0x4B)},
    PcKey{"kp5", 0x5D, Plain(0x4C)},
    PcKey{"kp6", 0x5E, Plain(0x4D)},
    PcKey{"kp1", 0x59, Plain(0x4F)},
    PcKey{"kp2", 0x5A, Plain(0x50)},
    PcKey{"kp3", 0x5B, Plain(0x51)},
    PcKey{"kp0", 0x62, Plain(0x52)},
    PcKey{"f11", 0x44, Plain(0x57)},
    PcKey{"f12", 0x45, Plain(0x58)},
    PcKey{"rctrl", 0xE4, Extended(0x1D)},
    PcKey{"ralt", 0xE6, Extended(0x38)},
    PcKey{"home", 0x4A, Extended(0x47)},
    PcKey{"up", 0x52, Extended(0x48)},
    PcKey{"pageup", 0x4B, Extended(0x49)},
    PcKey{"left", 0x50, Extended(0x4B)},
    PcKey{"right", 0x4F, Extended(0x4D)},
    PcKey{"end", 0x4D, Extended(0x4F)},
    PcKey{"down", 0x51, Extended(0x50)},
    PcKey{"pagedown", 0x4E, Extended(0x51)},
    PcKey{"insert", 0x49, Extended(0x52)},
    PcKey{"delete", 0x4C, Extended(0x53)},
    PcKey{"kpenter", 0x58, Extended(0x1C)},
    PcKey{"pause", 0x48, Key{0x45, false, true}},
};

// Usage -> index into kPcKeys + 1 (0: no key of ours), for the hosts' key
// events, which come one at a time and must not search.
constexpr auto kByUsage = [] {
  // Every usage absent from the table reads 0. Each entry stores its index plus one, so esc at
  // index 0 (usage 29h) stores 1. The stored index must fit in a byte, so the table must stay
  // below 255 entries. If two entries share a usage, the later one wins.
  std::array<std::uint8_t, 256> by_usage{};
  for (std::size_t i = 0; i < std::size(kPcKeys); ++i) by_usage[kPcKeys[i].usage] = static_cast<std::uint8_t>(i + 1);
  return by_usage;
}();

}  // namespace

std::span<const PcKey> PcKeys() { return kPcKeys; }

// A linear search on the exact name, so the case must match: "Esc" finds nothing.
std::optional<Key> KeyByName(std::string_view name) {
  for (const PcKey& k : kPcKeys) {
    if (k.name == name) return k.key;
  }
  return std::nullopt;
}

std::optional<Key> KeyByUsage(std::uint32_t usage) {
  // Hosts pass 32-bit usages: anything at 256 or above, or unmapped, gives no key. Usage 29h reads
  // 1 and so returns kPcKeys[0].
  if (usage >= kByUsage.size() || kByUsage[usage] == 0) return std::nullopt;
  return kPcKeys[kByUsage[usage] - 1].key;
}

std::vector<std::string_view> KeyNames() {
  std::vector<std::string_view> names;
  names.reserve(std::size(kPcKeys));
  for (const PcKey& k : kPcKeys) names.push_back(k.name);
  return names;
}

Keyboard::Keyboard(const Clock& clock, KeyboardController& controller) : clock_(clock), controller_(controller) {}

void Keyboard::SendMake(Key key) {
  if (key.extended) controller_.Receive(0xE0);
  controller_.Receive(key.make);
}

void Keyboard::Press(Key key) {
  if (key.pause) {
    // The whole sequence is queued at once. The controller drops bytes once its 16-byte queue is
    // full, so a nearly full queue can shorten it.
    for (std::uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) controller_.Receive(b);
    return;  // Pause has no break code and does not repeat
  }
  SendMake(key);
  // The newest press replaces any earlier repeat; its first repeat comes 500 ms after the press.
  repeating_ = key;
  next_repeat_ = clock_.now + kTypematicDelayPs;
}

void Keyboard::Release(Key key) {
  if (key.pause) return;
  if (key.extended) controller_.Receive(0xE0);
  // The break code is the make code with bit 7 set: make 1Eh for a gives break 9Eh.
  controller_.Receive(static_cast<std::uint8_t>(key.make | 0x80));
  // Releasing a key that is not the one repeating leaves the repeat running.
  if (repeating_ && *repeating_ == key) {
    repeating_.reset();
    next_repeat_ = kNever;
  }
}

void Keyboard::FireEvent() {
  // With no key held, the next event moves to never, so the scheduler stops calling.
  if (!repeating_) {
    next_repeat_ = kNever;
    return;
  }
  SendMake(*repeating_);
  // Adding the period to the scheduled time, not to the clock, keeps repeats on a fixed grid. A
  // press at 0 gives makes at 500 ms, then about 591.7 ms, 683.5 ms and so on, the period being
  // 10/109 s.
  next_repeat_ += kTypematicPeriodPs;
}

}  // namespace glassmag::platform
