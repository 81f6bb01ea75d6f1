// --stems DIR: one song written as each channel's file and the mix's, in
// one run (player/stems_sink.h), by the rules of every output: each file
// whole or not at all, and the channels that never sound left out.
#pragma once

#include <string>

#include "player/player_options.h"

namespace glassmag::player {

// Exit codes as PlaySongs gives them.
int WriteStems(const PlayerOptions& options);

// "channel-03.flac": the file of the channel the driver plays on `voice`.
std::string StemName(int voice, const std::string& extension);

}  // namespace glassmag::player
