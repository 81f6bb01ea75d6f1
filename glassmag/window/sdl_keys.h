// SDL scancodes to the keys of our emulated keyboard.
#pragma once

#include <SDL_scancode.h>

#include <optional>

#include "platform/keyboard.h"

namespace glassmag::program {

std::optional<platform::Key> KeyOfScancode(SDL_Scancode scancode);

}  // namespace glassmag::program
