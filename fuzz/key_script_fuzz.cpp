// Any text as a key script or a frame range list: a clear error or events,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "glassmag/options.h"
#include "host/run/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const glassmag::host::KeyScriptResult script = glassmag::host::ParseKeyScript(text);
  if (!script.error.empty() && !script.events.empty()) __builtin_trap();
  for (std::size_t i = 1; i < script.events.size(); ++i) {
    if (script.events[i].frame < script.events[i - 1].frame) __builtin_trap();
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  if (glassmag::program::ParseRanges(std::string(text), ranges).empty()) {
    for (const auto& [a, b] : ranges) {
      if (b < a) __builtin_trap();
    }
  }
  return 0;
}
