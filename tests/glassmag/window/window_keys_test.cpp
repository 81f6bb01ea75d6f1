// The window hands SDL's scancodes to the PC's key table as USB usages: the
// keys a reader presses reach the PC's keys of the same name.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace {

TEST(WindowKeys, ScancodesAreThePcKeysUsages) {
  const struct {
    SDL_Scancode scancode;
    const char* name;
  } keys[] = {
      {SDL_SCANCODE_ESCAPE, "esc"},    {SDL_SCANCODE_1, "1"},           {SDL_SCANCODE_3, "3"},
      {SDL_SCANCODE_0, "0"},           {SDL_SCANCODE_F1, "f1"},         {SDL_SCANCODE_F3, "f3"},
      {SDL_SCANCODE_F12, "f12"},       {SDL_SCANCODE_TAB, "tab"},       {SDL_SCANCODE_A, "a"},
      {SDL_SCANCODE_Z, "z"},           {SDL_SCANCODE_RETURN, "enter"},  {SDL_SCANCODE_KP_ENTER, "kpenter"},
      {SDL_SCANCODE_KP_0, "kp0"},      {SDL_SCANCODE_KP_9, "kp9"},      {SDL_SCANCODE_PAUSE, "pause"},
      {SDL_SCANCODE_RALT, "ralt"},     {SDL_SCANCODE_RSHIFT, "rshift"}, {SDL_SCANCODE_UP, "up"},
      {SDL_SCANCODE_DELETE, "delete"}, {SDL_SCANCODE_SLASH, "slash"},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(glassmag::platform::KeyByUsage(k.scancode), glassmag::platform::KeyByName(k.name)) << k.name;
  }
  EXPECT_EQ(glassmag::platform::KeyByUsage(SDL_SCANCODE_APPLICATION), std::nullopt) << "a key the PC lacks";
}

}  // namespace
