// A render's settings from the command line, and with --fade where it will
// end, known before the first frame is written.
#pragma once

#include <cstdint>

#include "player/player_options.h"
#include "player/render_end.h"
#include "player/song_output.h"
#include "player/song_run.h"

namespace glassmag::player {

RunSettings RunSettingsFor(const PlayerOptions& o, std::uint16_t start_entry, bool to_file);

// No plan without --fade. A song that plays on until --seconds ends there;
// one that is to end is followed to its end first by a run whose card sums
// nothing (the same rows, the same time), which costs a fraction of the render.
FadePlan PlanFade(const PlayerOptions& o, const SongToPlay& song, const RunSettings& settings, std::uint32_t rate_hz);

}  // namespace glassmag::player
