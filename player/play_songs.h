// Playing songs one after the other: to the audio device, paced against the
// wall clock, or into a file as fast as the machine allows.
#pragma once

#include "player/player_options.h"

namespace glassmag::player {

// 0 when every song played; 1 when the output failed; 2 when a song could
// not be played; 128 + the signal that stopped it (Ctrl+C: 130).
int PlaySongs(const PlayerOptions& options);

}  // namespace glassmag::player
