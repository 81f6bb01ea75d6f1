// Key scripts for either host: whitespace-separated events
//   FRAME:KEY   press at the start of frame FRAME, release one frame later
//   FRAME:+KEY  press and hold (the keyboard repeats it)
//   FRAME:-KEY  release
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace glassmag::host {

struct KeyEvent {
  std::uint64_t frame = 0;  // applied at the start of this frame
  platform::Key key;
  bool press = true;
};

struct KeyScriptResult {
  std::vector<KeyEvent> events;  // sorted by frame, stable
  std::string error;             // empty when the script is good
};

KeyScriptResult ParseKeyScript(std::string_view script);

// Presses and releases the events due by `frame` (frame <= it), starting at
// index `next`; returns the index of the first event still to come.
std::size_t ApplyDueKeys(const std::vector<KeyEvent>& events, std::size_t next, std::uint64_t frame,
                         platform::Keyboard& keyboard);

// The key name closest to a name that is not one ("escape" -> "esc"), or
// empty when none is close.
std::string_view SuggestKeyName(std::string_view unknown);

// Every key name, space-separated, wrapped at `width` columns.
std::string KeyNameList(std::size_t width);

}  // namespace glassmag::host
