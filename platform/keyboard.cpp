#include "platform/keyboard.h"

#include <array>

#include "platform/kbc.h"

namespace glassmag::platform {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr Key Plain(std::uint8_t make) { return Key{make, false, false}; }
constexpr Key Extended(std::uint8_t make) { return Key{make, true, false}; }

constexpr std::array kNamedKeys = {
    NamedKey{"esc", Plain(0x01)},       NamedKey{"1", Plain(0x02)},           NamedKey{"2", Plain(0x03)},
    NamedKey{"3", Plain(0x04)},         NamedKey{"4", Plain(0x05)},           NamedKey{"5", Plain(0x06)},
    NamedKey{"6", Plain(0x07)},         NamedKey{"7", Plain(0x08)},           NamedKey{"8", Plain(0x09)},
    NamedKey{"9", Plain(0x0A)},         NamedKey{"0", Plain(0x0B)},           NamedKey{"minus", Plain(0x0C)},
    NamedKey{"equals", Plain(0x0D)},    NamedKey{"backspace", Plain(0x0E)},   NamedKey{"tab", Plain(0x0F)},
    NamedKey{"q", Plain(0x10)},         NamedKey{"w", Plain(0x11)},           NamedKey{"e", Plain(0x12)},
    NamedKey{"r", Plain(0x13)},         NamedKey{"t", Plain(0x14)},           NamedKey{"y", Plain(0x15)},
    NamedKey{"u", Plain(0x16)},         NamedKey{"i", Plain(0x17)},           NamedKey{"o", Plain(0x18)},
    NamedKey{"p", Plain(0x19)},         NamedKey{"enter", Plain(0x1C)},       NamedKey{"lctrl", Plain(0x1D)},
    NamedKey{"a", Plain(0x1E)},         NamedKey{"s", Plain(0x1F)},           NamedKey{"d", Plain(0x20)},
    NamedKey{"f", Plain(0x21)},         NamedKey{"g", Plain(0x22)},           NamedKey{"h", Plain(0x23)},
    NamedKey{"j", Plain(0x24)},         NamedKey{"k", Plain(0x25)},           NamedKey{"l", Plain(0x26)},
    NamedKey{"lshift", Plain(0x2A)},    NamedKey{"z", Plain(0x2C)},           NamedKey{"x", Plain(0x2D)},
    NamedKey{"c", Plain(0x2E)},         NamedKey{"v", Plain(0x2F)},           NamedKey{"b", Plain(0x30)},
    NamedKey{"n", Plain(0x31)},         NamedKey{"m", Plain(0x32)},           NamedKey{"comma", Plain(0x33)},
    NamedKey{"period", Plain(0x34)},    NamedKey{"slash", Plain(0x35)},       NamedKey{"rshift", Plain(0x36)},
    NamedKey{"lalt", Plain(0x38)},      NamedKey{"space", Plain(0x39)},       NamedKey{"capslock", Plain(0x3A)},
    NamedKey{"f1", Plain(0x3B)},        NamedKey{"f2", Plain(0x3C)},          NamedKey{"f3", Plain(0x3D)},
    NamedKey{"f4", Plain(0x3E)},        NamedKey{"f5", Plain(0x3F)},          NamedKey{"f6", Plain(0x40)},
    NamedKey{"f7", Plain(0x41)},        NamedKey{"f8", Plain(0x42)},          NamedKey{"f9", Plain(0x43)},
    NamedKey{"f10", Plain(0x44)},       NamedKey{"kp7", Plain(0x47)},         NamedKey{"kp8", Plain(0x48)},
    NamedKey{"kp9", Plain(0x49)},       NamedKey{"kp4", Plain(0x4B)},         NamedKey{"kp5", Plain(0x4C)},
    NamedKey{"kp6", Plain(0x4D)},       NamedKey{"kp1", Plain(0x4F)},         NamedKey{"kp2", Plain(0x50)},
    NamedKey{"kp3", Plain(0x51)},       NamedKey{"kp0", Plain(0x52)},         NamedKey{"f11", Plain(0x57)},
    NamedKey{"f12", Plain(0x58)},       NamedKey{"rctrl", Extended(0x1D)},    NamedKey{"ralt", Extended(0x38)},
    NamedKey{"home", Extended(0x47)},   NamedKey{"up", Extended(0x48)},       NamedKey{"pageup", Extended(0x49)},
    NamedKey{"left", Extended(0x4B)},   NamedKey{"right", Extended(0x4D)},    NamedKey{"end", Extended(0x4F)},
    NamedKey{"down", Extended(0x50)},   NamedKey{"pagedown", Extended(0x51)}, NamedKey{"insert", Extended(0x52)},
    NamedKey{"delete", Extended(0x53)}, NamedKey{"kpenter", Extended(0x1C)},  NamedKey{"pause", Key{0x45, false, true}},
};

}  // namespace

std::optional<Key> KeyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return k.key;
  }
  return std::nullopt;
}

std::vector<std::string_view> KeyNames() {
  std::vector<std::string_view> names;
  names.reserve(kNamedKeys.size());
  for (const NamedKey& k : kNamedKeys) names.push_back(k.name);
  return names;
}

Keyboard::Keyboard(const Clock& clock, KeyboardController& controller) : clock_(clock), controller_(controller) {}

void Keyboard::SendMake(Key key) {
  if (key.extended) controller_.Receive(0xE0);
  controller_.Receive(key.make);
}

void Keyboard::Press(Key key) {
  if (key.pause) {
    for (std::uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) controller_.Receive(b);
    return;  // Pause has no break code and does not repeat
  }
  SendMake(key);
  repeating_ = key;
  next_repeat_ = clock_.now + kTypematicDelayPs;
}

void Keyboard::Release(Key key) {
  if (key.pause) return;
  if (key.extended) controller_.Receive(0xE0);
  controller_.Receive(static_cast<std::uint8_t>(key.make | 0x80));
  if (repeating_ && *repeating_ == key) {
    repeating_.reset();
    next_repeat_ = kNever;
  }
}

void Keyboard::FireEvent() {
  if (!repeating_) {
    next_repeat_ = kNever;
    return;
  }
  SendMake(*repeating_);
  next_repeat_ += kTypematicPeriodPs;
}

}  // namespace glassmag::platform
