/*
 * Parses whitespace-separated FRAME:KEY tokens into key events sorted by frame, applies them to a
 * keyboard as their frames come due, and suggests a near name when a key name is mistyped.
 * ParseKeyScript turns each token into one or two events and calls SuggestKeyName when a name is
 * unknown. ApplyDueKeys walks the sorted list from an index the caller keeps, so each call must be
 * given the index the previous call returned. KeyNameList lays out the key names for help text.
 */
#include "host/run/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "formats/text_util.h"

namespace glassmag::host {

std::size_t ApplyDueKeys(const std::vector<KeyEvent>& events, std::size_t next, std::uint64_t frame,
                         platform::Keyboard& keyboard) {
  // The events are sorted by frame, so this stops at the first event that is later. For events at
  // frames 1, 1 and 3, next 0 and frame 2, two events are applied and 2 is returned.
  for (; next < events.size() && events[next].frame <= frame; ++next) {
    if (events[next].press) {
      keyboard.Press(events[next].key);
    } else {
      keyboard.Release(events[next].key);
    }
  }
  return next;
}
namespace {

// Names people type for keys that have another name here.
constexpr std::pair<std::string_view, std::string_view> kKeyAliases[] = {
    {"escape", "esc"},    {"return", "enter"}, {"ctrl", "lctrl"},     {"control", "lctrl"}, {"shift", "lshift"},
    {"alt", "lalt"},      {"altgr", "ralt"},   {"pgup", "pageup"},    {"pgdn", "pagedown"}, {"pgdown", "pagedown"},
    {"del", "delete"},    {"ins", "insert"},   {"bksp", "backspace"}, {"bs", "backspace"},  {"spacebar", "space"},
    {"caps", "capslock"}, {"dot", "period"},   {"hyphen", "minus"},   {"equal", "equals"},  {"numenter", "kpenter"},
};

}  // namespace

std::string_view SuggestKeyName(std::string_view unknown) {
  for (const auto& [alias, name] : kKeyAliases) {
    if (alias == unknown) return name;
  }
  // "kp_enter", "page_up": the name without separators.
  std::string squeezed;
  for (char c : unknown) {
    // Removing '_', '-' and ' ' lets "kp_enter" match "kpenter".
    if (c != '_' && c != '-' && c != ' ') squeezed += c;
  }
  std::string_view best;
  // Only distances 0 to 2 qualify; on a tie the earlier name in KeyNames order wins, because the
  // comparison is strict.
  std::size_t best_distance = 3;  // farther than two edits is no near miss
  for (const std::string_view name : platform::KeyNames()) {
    if (name == squeezed) return name;
    const std::size_t distance = formats::EditDistance(squeezed, name);
    // Short names are one edit from many others ("x" and "z").
    if (distance < best_distance && distance < std::max<std::size_t>(name.size(), 2)) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

std::string KeyNameList(std::size_t width) {
  std::string out;
  std::size_t column = 0;
  for (const std::string_view name : platform::KeyNames()) {
    // A name that would pass `width` together with its space starts a new line. The first name on
    // a line is never moved down, so an overlong name stands alone.
    if (column > 0 && column + 1 + name.size() > width) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += name;
    column += name.size();
  }
  return out;
}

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
    // Any failure drops the events already parsed, so the result holds an error or events, never
    // both. `index` counts tokens from 1, and `pos + 1` is the token's 1-based start.
    auto fail = [&](const std::string& what) {
      result.events.clear();
      result.error = "key script, event " + std::to_string(index) + " \"" + std::string(token) + "\" at character " +
                     std::to_string(pos + 1) + ": " + what;
      return result;
    };
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return fail("expected FRAME:KEY");
    std::uint64_t frame = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + colon, frame);
    // The frame must be digits filling everything before the colon: ":a" and "12a:b" both fail, as
    // does a number too large for 64 bits.
    if (colon == 0 || ec != std::errc() || ptr != token.data() + colon) return fail("the frame is not a number");
    std::string_view name = token.substr(colon + 1);
    char mode = 0;
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
      mode = name.front();
      name.remove_prefix(1);
    }
    std::string lower(name);
    // Names are lowercased first, so key names match regardless of case.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto key = platform::KeyByName(lower);
    if (!key) {
      const std::string_view near = SuggestKeyName(lower);
      return fail("unknown key \"" + std::string(name) + "\"" +
                  (near.empty() ? std::string("; --help lists the key names")
                                : "; did you mean \"" + std::string(near) + "\"? (--help lists the key names)"));
    }
    if (mode == 0) {
      result.events.push_back({frame, *key, true});
      result.events.push_back({frame + 1, *key, false});
    } else {
      result.events.push_back({frame, *key, mode == '+'});
    }
    pos = end;
  }
  // The stable sort keeps script order within a frame. "3:a 2:b" becomes b press at 2, a press at
  // 3, b release at 3 and a release at 4.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  return result;
}

}  // namespace glassmag::host
