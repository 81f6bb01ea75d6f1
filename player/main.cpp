// glassmag-player: S3M songs played the way the magazine plays its own: by
// our sound driver on the emulated PC's wave-table card, timed by the PC's
// timer. Options: player_options.cpp.
#include <cstdio>
#include <stdexcept>

#include "player/play_songs.h"
#include "player/player_options.h"
#include "player/song_output.h"
#include "player/song_report.h"
#include "player/stems.h"
#include "player/watch_song.h"

namespace {

int Run(const glassmag::player::PlayerOptions& options) {
  using namespace glassmag::player;
  switch (options.mode) {
    case Mode::kInfo:
      return ShowInfo(options);
    case Mode::kCheck:
      return CheckSongs(options);
    case Mode::kPlay:
      if (!options.stems.empty()) return WriteStems(options);
      return options.watch ? WatchSong(options) : PlaySongs(options);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace glassmag::player;
  const PlayerParse parsed = ParsePlayerOptions(argc, argv);
  if (!parsed.options) return parsed.exit_code;
  try {
    return Run(*parsed.options);
  } catch (const std::runtime_error& e) {
    // A library opened only when needed was missing (libsoxr for an unusual
    // rate): what was being written is dropped, an old file stands.
    std::fprintf(stderr, "glassmag-player: %s\n", e.what());
    return kExitOutputFailed;
  }
}
