// The pieces of playing songs, shared by the plain run (PlaySongs) and
// --watch: open the output, read and check a song, play it, close the
// output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "formats/s3m.h"
#include "host/audio/sound_file.h"
#include "player/player_options.h"
#include "player/song_file.h"
#include "player/song_run.h"
#if GLASSMAG_AUDIO_DEVICE
#include "host/audio/audio_out.h"
#endif

namespace glassmag::player {

inline constexpr int kDriverVoices = 16;  // the driver runs the card with 16 active voices

inline constexpr int kExitNoDevice = 1;
inline constexpr int kExitOutputFailed = 2;  // a file that cannot be written, as glassmag says it
inline constexpr int kExitSignalBase = 128;

struct PlayerOutput {
  bool to_file = false;
  std::uint32_t rate_hz = 0;
  std::unique_ptr<host::SoundFile> file;
  bool tagged = false;  // the file's tags name the first song written into it
#if GLASSMAG_AUDIO_DEVICE
  std::unique_ptr<host::AudioOut> device;
#endif
};

// "glassmag-player: MESSAGE" on standard error.
void Say(const std::string& message);

// The rate files are written at: --rate's, or the card's own (--rate native).
std::uint32_t OutputRateHz(const PlayerOptions& o);

// "recording stopped by SIGINT: WHAT holds the first 2.6 s".
void SayStopped(int signal, const std::string& what, double seconds);

// Opens the file at `path` (empty: the audio device); 0, or the exit code
// after saying why not.
int OpenOutput(const PlayerOptions& o, const std::string& path, PlayerOutput& out);

struct SongToPlay {
  SongFile song;
  formats::S3mSong header;
  std::uint16_t start = 0;  // the entry --order asks for, else 0
};

// Checks a song read; nothing (with `exit_code` set, after saying why)
// when it cannot be played. Errors and warnings go to standard error when
// `print_findings` is set.
std::optional<SongToPlay> PrepareSong(const PlayerOptions& o, SongFile song, bool print_findings, int& exit_code);

struct Played {
  RunOutcome outcome;
  int exit_code = 0;
};

// Plays one song from `start_entry` to `out`; `saved` (may be empty) is
// asked about every frame and ends the run with kReload when true.
Played PlaySong(const PlayerOptions& o, PlayerOutput& out, const SongToPlay& song, std::uint16_t start_entry,
                const std::function<bool()>& saved);

// The last resort's message (RunEnd::kNoEnd): where the run stopped, and why there.
std::string NoEndText(const std::string& name, const formats::S3mSong& header, const RunOutcome& outcome);

// "standard output" for "-", else the path.
std::string OutputName(const std::string& path);

// Completes the file and puts it in place when a song played, else drops it
// (an old file at the name stands); the exit code of the whole run.
int CloseOutput(const PlayerOptions& o, PlayerOutput& out, bool played_any, int signal, int worst);

}  // namespace glassmag::player
