// --info and --check: what the player says about songs without playing them.
#pragma once

#include <string>

#include "formats/finding.h"
#include "player/player_options.h"
#include "player/song_file.h"

namespace glassmag::player {

// Each song's header on standard output; 2 when a song cannot be read.
int ShowInfo(const PlayerOptions& options);
// Each song's compatibility report on standard output: 0 when every song
// plays as written, 1 when one sounds different, 2 when one cannot be played.
int CheckSongs(const PlayerOptions& options);

// Every finding about `song` as --check gives them; the exit code it earns.
int CheckSong(const SongFile& song, formats::Report& report);

// The songs the options name, the magazine's own when they name none.
std::vector<std::string> SongNames(const PlayerOptions& options);
// Reads song `name` ("" is the magazine's), or says why not on standard error.
bool LoadSong(const std::string& name, SongFile& song);

}  // namespace glassmag::player
