// A sound file in memory: what a render wrote, for the player's tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/audio/sound_file.h"

namespace glassmag::testing {

class MemoryFile : public host::SoundFile {
 public:
  std::string Write(std::span<const std::int16_t> s) override {
    samples.insert(samples.end(), s.begin(), s.end());
    return {};
  }
  std::string Close() override { return {}; }
  std::vector<std::int16_t> samples;
};

}  // namespace glassmag::testing
