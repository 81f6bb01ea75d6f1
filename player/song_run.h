// One song played on a fresh emulated PC: the magazine's own commands to the
// driver (Init, LoadModule, SetOrder, Start), then the timer plays it. The
// run watches every row the driver reads: for --trace, for the listener's
// keys, and to find where the song ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/s3m.h"
#include "platform/audio.h"
#include "player/player_options.h"
#include "player/song_file.h"

namespace glassmag::player {

// Where the song is, as the status line shows it.
struct Progress {
  std::uint16_t entry = 0;  // order-list entry playing
  std::uint8_t pattern = 0;
  std::uint8_t row = 0;  // the row read last
  double seconds = 0;    // since the first row
  std::uint16_t tick_rate = 0;
  std::uint16_t speed = 0;
};

// A row the driver has just read.
struct RowRead {
  std::uint16_t entry = 0;
  std::uint8_t pattern = 0;
  std::uint8_t row = 0;
  std::span<const formats::S3mEvent> events;
};

struct Request {
  bool quit = false;
  bool reload = false;  // --watch: the song was saved anew, play that one
  int order_step = 0;   // -1 the previous entry, +1 the next
};

// The terminal and the trace: told about rows and progress, asked for keys.
class RunListener {
 public:
  virtual ~RunListener() = default;
  virtual void OnRow(const RowRead& row) { (void)row; }
  // About every emulated frame; may block while the listener pauses.
  virtual Request Poll(const Progress& progress) {
    (void)progress;
    return {};
  }
};

// Where the card's sound goes; nothing before Open counts.
class PlayerSink : public platform::AudioSink {
 public:
  // The first row is about to play: the time the samples took to load is
  // behind, and from now on the sound is heard.
  virtual void Open() = 0;
  // The sound can no longer be written (a full disk, a WAV at 4 GB): the
  // run stops instead of playing on unheard.
  virtual bool Failed() const { return false; }
};

struct RunSettings {
  std::uint16_t start_entry = 0;  // an entry ReadS3m's PatternEntryFrom accepts
  std::optional<double> seconds;
  unsigned loops = 1;  // 0: for ever
  // Without `seconds`, a song that is to end stops here at the latest.
  double longest_seconds = kLongestSeconds;
  bool realtime = false;  // paced against the wall clock for the audio device
  // Voices the card sums (bit v for voice v, which plays channel v + 1);
  // the rest move on unheard.
  std::uint32_t heard_voices = ~std::uint32_t{0};
  // Nothing reaches the sink: a run that only finds where the song ends.
  bool unheard = false;
};

// kReload: the listener asked for the song saved anew (--watch).
// kNoEnd: the last resort when no end was found, though the song was to end
// (a pass read more rows than any pass can, or kLongestSeconds went by
// without --seconds).
enum class RunEnd { kSongEnd, kTimeLimit, kQuit, kSignal, kRefused, kOutputFailed, kNoEnd, kReload };

struct RunOutcome {
  RunEnd end = RunEnd::kSongEnd;
  double seconds = 0;  // heard, from the first row to the end
  int signal = 0;
  Progress last;              // the row read last
  bool rows_overrun = false;  // kNoEnd: the rows of a pass ran out, not the time
};

RunOutcome RunSong(const SongFile& song, const formats::S3mSong& header, const RunSettings& settings, PlayerSink& sink,
                   RunListener& listener);

}  // namespace glassmag::player
