/*
 * Turns an SDL scancode into a key of the emulated keyboard by building the key's name and looking
 * it up with platform::KeyByName. Letters, digits and F1 to F12 get names computed from their
 * offset in SDL's scancode order, other keys come from the table below, and a scancode in none of
 * these gives no key.
 */
#include "glassmag/window/sdl_keys.h"

namespace glassmag::program {
namespace {

struct Mapping {
  SDL_Scancode sdl;
  const char* name;
};

constexpr Mapping kMappings[] = {
    {SDL_SCANCODE_ESCAPE, "esc"},
    {SDL_SCANCODE_TAB, "tab"},
    {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDL_SCANCODE_MINUS, "minus"},
    {SDL_SCANCODE_EQUALS, "equals"},
    {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"},
    {SDL_SCANCODE_SLASH, "slash"},
    {SDL_SCANCODE_LSHIFT, "lshift"},
    {SDL_SCANCODE_RSHIFT, "rshift"},
    {SDL_SCANCODE_LCTRL, "lctrl"},
    {SDL_SCANCODE_RCTRL, "rctrl"},
    {SDL_SCANCODE_LALT, "lalt"},
    {SDL_SCANCODE_RALT, "ralt"},
    {SDL_SCANCODE_CAPSLOCK, "capslock"},
    {SDL_SCANCODE_UP, "up"},
    {SDL_SCANCODE_DOWN, "down"},
    {SDL_SCANCODE_LEFT, "left"},
    {SDL_SCANCODE_RIGHT, "right"},
    {SDL_SCANCODE_HOME, "home"},
    {SDL_SCANCODE_END, "end"},
    {SDL_SCANCODE_PAGEUP, "pageup"},
    {SDL_SCANCODE_PAGEDOWN, "pagedown"},
    {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_DELETE, "delete"},
    {SDL_SCANCODE_KP_ENTER, "kpenter"},
    {SDL_SCANCODE_PAUSE, "pause"},
    {SDL_SCANCODE_KP_0, "kp0"},
    {SDL_SCANCODE_KP_1, "kp1"},
    {SDL_SCANCODE_KP_2, "kp2"},
    {SDL_SCANCODE_KP_3, "kp3"},
    {SDL_SCANCODE_KP_4, "kp4"},
    {SDL_SCANCODE_KP_5, "kp5"},
    {SDL_SCANCODE_KP_6, "kp6"},
    {SDL_SCANCODE_KP_7, "kp7"},
    {SDL_SCANCODE_KP_8, "kp8"},
    {SDL_SCANCODE_KP_9, "kp9"},
};

}  // namespace

std::optional<platform::Key> KeyOfScancode(SDL_Scancode scancode) {
  // Zero-filled so every name written below ends with a terminator; the longest computed name,
  // "f12", takes three of the eight bytes.
  char name[8] = {};
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    name[0] = static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    return platform::KeyByName(name);
  }
  // SDL orders the digit row 1 to 9 and then 0, so 0 is the end of the range and gets its own
  // character; SDL_SCANCODE_3, two past SDL_SCANCODE_1, becomes "3".
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    name[0] = scancode == SDL_SCANCODE_0 ? '0' : static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
    return platform::KeyByName(name);
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    const int n = 1 + (scancode - SDL_SCANCODE_F1);
    name[0] = 'f';
    // Two digits from F10 on: F12 gives n = 12, written as "f" then "1" then "2".
    if (n >= 10) {
      name[1] = '1';
      name[2] = static_cast<char>('0' + n - 10);
    } else {
      name[1] = static_cast<char>('0' + n);
    }
    return platform::KeyByName(name);
  }
  // A linear search of the table; keys it does not list end in nullopt.
  for (const Mapping& m : kMappings) {
    if (m.sdl == scancode) return platform::KeyByName(m.name);
  }
  return std::nullopt;
}

}  // namespace glassmag::program
