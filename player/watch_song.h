// glassmag-player --watch SONG: the song played, and played again whenever
// its file is saved, from the order entry that was playing (or from
// --order's); with -o FILE rendered again at every save.
#pragma once

#include "player/player_options.h"

namespace glassmag::player {

// Runs until Ctrl+C (128 + the signal) or q (0); 2 when the output cannot
// be written.
int WatchSong(const PlayerOptions& options);

}  // namespace glassmag::player
