/*
 * Carries one song from its bytes to sound and back to an exit code: PrepareSong checks and reads
 * the S3M and picks the start entry, OpenOutput opens a sound file or the audio device, PlaySong
 * runs the emulated driver into a RenderSink or a DeviceGate and says how the run ended, and
 * CloseOutput completes or drops the file. The PlayerOutput they share is opened once and can take
 * several songs in turn; its tagged flag lets only the first song's title become the file's tag.
 * Each step says its trouble on standard error and hands back an exit code or an empty value
 * instead of ending the program.
 */
#include "player/song_output.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "files/stream.h"
#include "formats/s3m.h"
#include "host/audio/wide_output.h"
#include "host/run/stop_signal.h"
#include "platform/gf1.h"
#include "player/end_detector.h"
#include "player/render_plan.h"
#include "player/render_sink.h"
#include "player/song_report.h"
#include "player/song_run.h"
#include "player/song_text.h"
#include "player/terminal.h"
#if GLASSMAG_AUDIO_DEVICE
#include "host/audio/audio_out.h"
#endif

namespace glassmag::player {
namespace {

// The card's own rate is its master clock shared among the driver's 16 active voices.
constexpr std::uint32_t kNativeRateHz = static_cast<std::uint32_t>(platform::Gf1::kMasterClockHz / kDriverVoices);

#if GLASSMAG_AUDIO_DEVICE
// The sound device gets the sound from the first row on, taken before the
// card's 16-bit limit as a file gets it, at the rate the device asks for.
class DeviceGate : public PlayerSink {
 public:
  explicit DeviceGate(platform::AudioSink& device) : device_(device) {}
  void Open() override { open_ = true; }
  bool WantsWideSamples() const override { return true; }
  // Nothing reaches the device before Open, which the run calls once loading is done, so the
  // emulated loading time stays unheard; each block of the 32-bit mix is converted to 16-bit at
  // the device's rate before it is handed on.
  void OnWideAudio(std::span<const std::int32_t> samples, std::uint32_t rate_hz) override {
    if (!open_) return;
    converted_.clear();
    output_.Process(samples, rate_hz, converted_);
    device_.OnAudio(converted_, kDeviceRateHz);
  }
  // Left empty: WantsWideSamples asks for the 32-bit samples, and those go to OnWideAudio instead.
  void OnAudio(std::span<const std::int16_t>, std::uint32_t) override {}

 private:
  static constexpr std::uint32_t kDeviceRateHz = host::AudioOut::kWantedRateHz;
  platform::AudioSink& device_;
  host::WideOutput output_{kDeviceRateHz};
  std::vector<std::int16_t> converted_;
  bool open_ = false;
};
#endif

// The entry to start at, or an empty value after saying why there is none.
std::optional<std::uint16_t> StartEntry(const PlayerOptions& o, const SongFile& song, const formats::S3mSong& header) {
  // Without --order the song starts at its first entry.
  if (!o.order) return std::uint16_t{0};
  const unsigned n = *o.order;
  // An empty order list would make order_count - 1 wrap, so the message then reads 0; with 12
  // entries it says "entries 0 to 11".
  const std::string last = std::to_string(header.order_count == 0 ? 0 : header.order_count - 1);
  if (n >= header.order_count) {
    Say(song.name + ": --order " + std::to_string(n) + " is past the order list (entries 0 to " + last + ")");
    return std::nullopt;
  }
  // Refused both when the entry is itself the end marker and when PatternEntryFrom finds no
  // pattern entry from it, since the driver would then have nothing to play.
  if (header.orders[n] == formats::kS3mOrderEnd || !header.PatternEntryFrom(static_cast<std::uint16_t>(n))) {
    Say(song.name + ": --order " + std::to_string(n) +
        " is at the end of the song: no pattern follows it before "
        "an end marker (--info shows the list)");
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(n);
}

}  // namespace

std::string NoEndText(const std::string& name, const formats::S3mSong& header, const RunOutcome& outcome) {
  const Progress& at = outcome.last;
  const std::string where = "stopped at order " + std::to_string(at.entry) + ", pattern " + std::to_string(at.pattern) +
                            ", row " + std::to_string(at.row);
  // Two runs reach kNoEnd: the end detector counting more rows than one pass of the order list can
  // read, which the message calls the player's own fault, or the time limit running out with no
  // --seconds given.
  if (outcome.rows_overrun) {
    return name + ": no end found within " + std::to_string(MaxRowsPerPass(header.order_count)) +
           " rows, more than one pass through its " + std::to_string(header.order_count) + " order entries can read; " +
           where + " (the player's own fault: please report it)";
  }
  return name + ": no end found within " + std::to_string(static_cast<int>(kLongestSeconds / 3600)) +
         " hours, the longest the player writes; " + where + " (--seconds S sets another length)";
}

void Say(const std::string& message) { std::fprintf(stderr, "glassmag-player: %s\n", message.c_str()); }

// --rate native selects the card's own rate; otherwise --rate's value is used as it stands.
std::uint32_t OutputRateHz(const PlayerOptions& o) { return o.native_rate ? kNativeRateHz : o.rate_hz; }

void SayStopped(int signal, const std::string& what, double seconds) {
  char line[64];
  // One decimal, so 2.63 s reads "2.6 s"; the text fits the 64-byte buffer.
  std::snprintf(line, sizeof line, " holds the first %.1f s", seconds);
  Say("recording stopped by " + files::SignalName(signal) + ": " + what + line);
}

int OpenOutput(const PlayerOptions& o, const std::string& path, PlayerOutput& out) {
  // An empty path means the audio device rather than a file.
  out.to_file = !path.empty();
  out.rate_hz = OutputRateHz(o);
  if (out.to_file) {
    std::string error;
    out.file = host::OpenSoundFile(path, out.rate_hz, error);
    if (!out.file) {
      Say(error);
      // A failed open that was ended by a stop signal exits as 128 plus the signal's number, the
      // way a shell reports it: SIGINT (2) gives 130.
      const int signal = host::StopSignal();  // while waiting for a FIFO's reader
      return signal != 0 ? kExitSignalBase + signal : kExitOutputFailed;
    }
    return kExitOk;
  }
#if GLASSMAG_AUDIO_DEVICE
  // The library is checked first so that a missing SDL library gets a message pointing at -o,
  // separate from a device that merely fails to open.
  if (const std::string error = host::AudioOut::LibraryError(); !error.empty()) {
    Say(error + "; -o FILE writes the sound to a file without it");
    return kExitNoDevice;
  }
  out.device = std::make_unique<host::AudioOut>();
  if (const std::string error = out.device->Open(); !error.empty()) {
    Say("no audio device (" + error + "); write a file instead with -o FILE");
    return kExitNoDevice;
  }
  return kExitOk;
#else
  // A build without the audio device can still write files, so only the device path is refused
  // here.
  Say("this build has no audio device (it was built without SDL); write a file with -o FILE");
  return kExitUnplayable;
#endif
}

std::optional<SongToPlay> PrepareSong(const PlayerOptions& o, SongFile song, bool print_findings, int& exit_code) {
  formats::Report report;
  // CheckS3m's findings are the ones shown; the second read goes to its own report so they are not
  // given twice.
  const bool playable = formats::CheckS3m(song.bytes, song.name, report);
  formats::Report again;
  std::optional<formats::S3mSong> read = playable ? formats::ReadS3m(song.bytes, song.name, again) : std::nullopt;
  // The silence check comes before the findings are printed, so a song with nothing to hear gets
  // this one line and no more.
  if (read && !read->silence.empty()) {
    // Minutes of silence help nobody: one line says why, and no sound is written.
    std::fprintf(stderr, "%s\n",
                 formats::FormatFinding({song.name,
                                         {},
                                         formats::Severity::kError,
                                         "nothing to hear: " + read->silence,
                                         "the player writes no silence; --check tells more"})
                     .c_str());
    exit_code = kExitUnplayable;
    return std::nullopt;
  }
  for (const auto& f : report.findings()) {
    // Errors are always printed, warnings unless --quiet, notes never.
    if (print_findings &&
        (f.severity == formats::Severity::kError || (!o.quiet && f.severity == formats::Severity::kWarning))) {
      std::fprintf(stderr, "%s\n", formats::FormatFinding(f).c_str());
    }
  }
  if (!playable) {
    Say(song.name + ": cannot be played");
    exit_code = kExitUnplayable;
    return std::nullopt;
  }
  const std::optional<std::uint16_t> start = StartEntry(o, song, *read);
  if (!start) {
    exit_code = kExitUnplayable;
    return std::nullopt;
  }
  return SongToPlay{std::move(song), std::move(*read), *start};
}

namespace {

// The terminal, and a save of the song noticed between two frames.
class SavedListener : public RunListener {
 public:
  // Only a reference to `saved` is held, so the function must outlive the listener; PlaySong's
  // parameter does.
  SavedListener(RunListener& inner, const std::function<bool()>& saved) : inner_(inner), saved_(saved) {}
  void OnRow(const RowRead& row) override { inner_.OnRow(row); }
  Request Poll(const Progress& progress) override {
    Request r = inner_.Poll(progress);
    // An empty function is skipped; a true answer adds a reload to whatever the terminal's keys
    // asked for.
    if (saved_ && saved_()) r.reload = true;
    return r;
  }

 private:
  RunListener& inner_;
  const std::function<bool()>& saved_;
};

}  // namespace

Played PlaySong(const PlayerOptions& o, PlayerOutput& out, const SongToPlay& song, std::uint16_t start_entry,
                const std::function<bool()>& saved) {
  // The header and progress lines appear only when standard error is a terminal and --quiet is
  // off.
  const bool quiet_terminal = o.quiet || isatty(STDERR_FILENO) == 0;
  if (!quiet_terminal) std::fprintf(stderr, "%s", HeaderText(song.song.name, song.header).c_str());
  // With -o - the sound goes to standard output, so the trace goes to standard error to keep it
  // out of the sound.
  std::FILE* trace = o.trace ? (o.output == "-" ? stderr : stdout) : nullptr;
  // Keys are read only when playing to the device with an interactive standard input.
  const bool keys = !out.to_file && !o.quiet && isatty(STDIN_FILENO) != 0;
  Terminal terminal(!quiet_terminal, keys, trace, song.header.enabled_channels, song.header.order_count);
  SavedListener listener(terminal, saved);
  const RunSettings settings = RunSettingsFor(o, start_entry, out.to_file);

  Played played;
  std::uint64_t limited = 0;  // frames the peak limiter lowered
  float least_gain = 1;
  if (out.to_file) {
    RenderSink sink(*out.file, out.rate_hz);
    sink.PlanFade(PlanFade(o, song, settings, out.rate_hz));
    // Set once, before the first song's sound, so a file holding several songs carries the first
    // one's title.
    if (!out.tagged) {  // before the first song's sound
      out.file->SetTags({song.header.title, ""});
      out.tagged = true;
    }
    played.outcome = RunSong(song.song, song.header, settings, sink, listener);
    // Finish gets the seconds played, which End sets to the limit itself when the time limit ended
    // the run.
    if (const std::string error = sink.Finish(played.outcome.seconds); !error.empty()) {
      terminal.EndLine();
      Say(error);
      // A file at the most its format holds is whole: kept, and said so.
      // Any other failure leaves the old file as it was.
      if (out.file->Full()) {
        // A close error that merely repeats Finish's is not said a second time.
        if (const std::string close_error = out.file->Close(); close_error != error && !close_error.empty()) {
          Say(close_error);
        }
      } else {
        out.file->Abandon();
      }
      // Resetting the file leaves CloseOutput nothing to close or abandon later.
      out.file.reset();
      played.exit_code = kExitOutputFailed;
      return played;
    }
    // Only the file path reads the limiter, so `limited` stays 0 for the device and the clipping
    // note is never printed there.
    limited = sink.limiter().frames_limited();
    least_gain = sink.limiter().least_gain();
  } else {
#if GLASSMAG_AUDIO_DEVICE
    DeviceGate sink(*out.device);
    played.outcome = RunSong(song.song, song.header, settings, sink, listener);
#endif
  }
  terminal.EndLine();
  const RunOutcome& outcome = played.outcome;
  const std::string& name = song.song.name;
  // A refused song gets no "played" line and exits as unplayable.
  if (outcome.end == RunEnd::kRefused) {
    Say(name + ": the driver refused the song");
    played.exit_code = kExitUnplayable;
    return played;
  }
  if (!o.quiet) std::fprintf(stderr, "played %.1f s of %s\n", outcome.seconds, name.c_str());
  if (!o.quiet && limited > 0) {
    std::fprintf(stderr,
                 "note: %s: the card's sum passes full scale, by up to %.1f dB: the magazine's card clips there; "
                 "the player lowers those peaks instead (%.1f s of the song a little quieter)\n",
                 name.c_str(), -20 * std::log10(least_gain), static_cast<double>(limited) / out.rate_hz);
  }
  // A run with no end is said but keeps exit code 0 in `played`.
  if (outcome.end == RunEnd::kNoEnd) Say(NoEndText(name, song.header, outcome));
  return played;
}

std::string OutputName(const std::string& path) { return path == "-" ? "standard output" : path; }

int CloseOutput(const PlayerOptions& o, PlayerOutput& out, bool played_any, int signal, int worst) {
  // When no song played, abandoning the file leaves what was at the name untouched.
  if (out.file && !played_any) {
    out.file->Abandon();  // nothing was played: what was at the name stands
  } else if (out.file) {
    // The length is taken before Close, for the stop message after it.
    const double seconds = out.file->Seconds();
    if (const std::string error = out.file->Close(); !error.empty()) {
      Say(error);
      return kExitOutputFailed;
    }
    // The stop message is given only after the file closed without error.
    if (signal != 0) SayStopped(signal, OutputName(o.output), seconds);
  }
  out.file.reset();
  // A signal's exit code wins over the worst code of the songs.
  if (signal != 0) return kExitSignalBase + signal;
  return worst;
}

}  // namespace glassmag::player
