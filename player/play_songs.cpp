/*
 * Plays each named song in turn into one output, opened before the first song and closed after the
 * last with whether any played, the stopping signal and the failure code kept in worst. A song
 * that cannot be loaded or played is skipped with its code kept; an output failure returns at
 * once, while a signal or a quit ends the loop but still closes the output.
 */
#include "player/play_songs.h"

#include <optional>
#include <string>
#include <utility>

#include "files/stream.h"
#include "host/run/stop_signal.h"
#include "player/song_output.h"
#include "player/song_report.h"

namespace glassmag::player {

int PlaySongs(const PlayerOptions& o) {
  // Signals are caught from here on, and the file layer gets StopSignal to ask whether to stop.
  host::InstallStopSignals();
  files::SetStopQuery(&host::StopSignal);
  PlayerOutput out;
  if (const int error = OpenOutput(o, o.output, out); error != kExitOk) return error;
  int worst = kExitOk;
  int signal = 0;
  bool played_any = false;
  for (const std::string& name : SongNames(o)) {
    if (host::StopSignal() != 0) break;
    SongFile file;
    if (!LoadSong(name, file)) {
      worst = kExitUnplayable;
      continue;
    }
    const std::optional<SongToPlay> song = PrepareSong(o, std::move(file), true, worst);
    if (!song) continue;
    const Played played = PlaySong(o, out, *song, song->start, {});
    if (played.exit_code == kExitOutputFailed) return kExitOutputFailed;  // the file was dealt with and named
    if (played.exit_code != kExitOk) {
      worst = played.exit_code;
      continue;
    }
    played_any = true;
    if (played.outcome.end == RunEnd::kSignal) signal = played.outcome.signal;
    if (played.outcome.end == RunEnd::kSignal || played.outcome.end == RunEnd::kQuit) break;
  }
  if (signal == 0) signal = host::StopSignal();  // stopped while waiting for a FIFO's writer
  return CloseOutput(o, out, played_any, signal, worst);
}

}  // namespace glassmag::player
