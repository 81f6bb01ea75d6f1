// The keyboard itself: key presses and releases in, scan code set 1 bytes out
// to the keyboard controller, with typematic repeat of the last key held.
//
// | event            | bytes sent                                     |
// |------------------|------------------------------------------------|
// | press            | make code (E0h first for extended keys)        |
// | held             | make code again after 500 ms, then 10.9 a second |
// | release          | make code + 80h (E0h first for extended keys)  |
// | Pause            | E1h 1Dh 45h E1h 9Dh C5h on press, nothing else |
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/device.h"

namespace glassmag::platform {

class KeyboardController;

struct Key {
  std::uint8_t make = 0;  // set 1 make code
  bool extended = false;  // sent after an E0h prefix
  bool pause = false;     // the Pause key's E1h sequence
  friend bool operator==(const Key&, const Key&) = default;
};

// The PC's keys, one table (keyboard.cpp): the name a key script gives it,
// its USB HID usage (page 07h), which is how hosts name a key (SDL's
// scancodes are these usages, and so are the browser's KeyboardEvent codes,
// one for one), and what it sends.
struct PcKey {
  std::string_view name;  // for key scripts and --help only
  std::uint8_t usage;
  Key key;
};
std::span<const PcKey> PcKeys();

// A key event from a host: the key of that USB usage, if the PC has it.
std::optional<Key> KeyByUsage(std::uint32_t usage);
// The keys a script may name: esc tab enter space backspace 0-9 a-z f1-f12
// kp0-kp9 lshift rshift lctrl lalt up down left right pause, and a few more.
std::optional<Key> KeyByName(std::string_view name);
// Every name KeyByName knows, in scan-code order.
std::vector<std::string_view> KeyNames();

class Keyboard : public TimedDevice {
 public:
  static constexpr Ticks kTypematicDelayPs = 500'000 * kTicksPerMicrosecond;
  // 10.9 characters a second
  static constexpr Ticks kTypematicPeriodPs = kTicksPerSecond * 10 / 109;

  Keyboard(const Clock& clock, KeyboardController& controller);

  void Press(Key key);
  void Release(Key key);

  Ticks NextEventTime() const override { return next_repeat_; }
  void FireEvent() override;

 private:
  void SendMake(Key key);

  const Clock& clock_;
  KeyboardController& controller_;
  std::optional<Key> repeating_;
  Ticks next_repeat_ = kNever;
};

}  // namespace glassmag::platform
