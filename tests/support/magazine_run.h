// Runs the whole magazine on a fresh PC with a key script, recording the bus,
// the sound commands and what each frame showed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/magazine.h"
#include "platform/pc.h"
#include "sound/sound_command.h"

namespace glassmag::testing {

struct Recorded {
  platform::BusEvent event;
  std::uint64_t frame = 0;  // retraces so far
};

struct SoundCall {
  sound::SoundCommand command;
  sound::SoundArgs args;
  std::uint64_t frame = 0;
};

struct MagazineRun {
  platform::RunResult result;
  std::uint64_t frames = 0;
  std::vector<Recorded> events;
  std::vector<SoundCall> sound;
  std::vector<std::uint64_t> frame_hashes;  // one per retrace, when asked for
  std::string standard_output;

  // Frames at which the BIOS set each mode, in order.
  std::vector<std::pair<std::uint8_t, std::uint64_t>> ModeSets() const;
  std::vector<sound::SoundCommand> Commands() const;
  // The frame of the first program event matching `call` at or after `from`.
  std::optional<std::uint64_t> FrameOfCall(const std::string& call, std::uint64_t from = 0) const;
};

struct RunOptions {
  std::string keys;  // a key script, as the headless runner takes it
  std::uint64_t frame_limit = 20'000;
  platform::DosDate date{2026, 6, 1, 1};
  bool card = false;  // a card at 240h that answers the probe
  bool hash_frames = false;
  const formats::AssetSet* assets = nullptr;  // the embedded set when null
  // Called with the machine before the program runs (and after it ends).
  std::function<void(platform::Pc&, app::Magazine&)> before = {};
  std::function<void(platform::Pc&, app::Magazine&)> after = {};
};

MagazineRun RunMagazine(const RunOptions& options);

}  // namespace glassmag::testing
