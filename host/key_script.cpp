/*
 * Parses a --keys script into press and release events sorted by frame; the first bad token clears
 * the events and leaves only the error.
 */
#include "host/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace glassmag::host {

KeyScriptResult ParseKeyScript(std::string_view script) {
  KeyScriptResult result;
  std::size_t pos = 0;
  int index = 0;
  while (pos < script.size()) {
    while (pos < script.size() && std::isspace(static_cast<unsigned char>(script[pos]))) ++pos;
    if (pos >= script.size()) break;
    std::size_t end = pos;
    while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end]))) ++end;
    const std::string_view token = script.substr(pos, end - pos);
    ++index;
    // The message numbers events from 1 and gives the token's first character, counted from 1.
    auto fail = [&](const std::string& what) {
      result.events.clear();
      result.error = "key script, event " + std::to_string(index) + " \"" + std::string(token) +
                     "\" at character " + std::to_string(pos + 1) + ": " + what;
      return result;
    };
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return fail("expected FRAME:KEY");
    std::uint64_t frame = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + colon, frame);
    if (colon == 0 || ec != std::errc() || ptr != token.data() + colon) return fail("the frame is not a number");
    std::string_view name = token.substr(colon + 1);
    char mode = 0;
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
      mode = name.front();
      name.remove_prefix(1);
    }
    // The name is matched in lower case, so F1 and f1 are the same key; the error shows it as
    // written.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto key = platform::KeyByName(lower);
    if (!key) return fail("unknown key \"" + std::string(name) + "\"");
    // A bare key is a tap: 10:a presses at frame 10 and releases at 11.
    if (mode == 0) {
      result.events.push_back({frame, *key, true});
      result.events.push_back({frame + 1, *key, false});
    } else {
      result.events.push_back({frame, *key, mode == '+'});
    }
    pos = end;
  }
  // A stable sort keeps events of the same frame in script order, so 5:-a 5:+a releases before it
  // presses.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  return result;
}

}  // namespace glassmag::host
