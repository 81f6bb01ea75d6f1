/*
 * Writes one song as a mix file plus one file per played channel inside a folder, all in a single
 * emulated run. WriteStems loads and prepares the song, makes the folder and opens every file
 * before the run, then hands them to a StemsSink, which writes them as the card plays. After the
 * run the sink is finished, the files of silent channels are dropped and the rest closed, then a
 * summary and any stop signal are reported. A failure before closing abandons every file.
 */
#include "player/stems.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "files/stream.h"
#include "host/run/stop_signal.h"
#include "player/render_plan.h"
#include "player/song_output.h"
#include "player/song_report.h"
#include "player/song_text.h"
#include "player/stems_sink.h"
#include "player/terminal.h"

namespace glassmag::player {
namespace {

// The folder, made when it is not there; an empty string or why not.
std::string MakeFolder(const std::string& dir) {
  // A path that exists must be a folder; a missing one is made; any other stat error is reported
  // with its reason.
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? "" : dir + ": not a folder (--stems writes its files into a folder)";
  }
  if (errno != ENOENT) return dir + ": " + std::strerror(errno);
  if (mkdir(dir.c_str(), 0777) != 0) return dir + ": cannot make the folder: " + std::strerror(errno);
  return "";
}

std::string Joined(const std::string& dir, const std::string& name) {
  // The separator is added only when dir lacks a trailing one: "out/" and "out" both give
  // "out/mix.wav".
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// "3", "3 and 5", "3, 5 and 7"
std::string ChannelList(const std::vector<int>& channels) {
  std::string text;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i > 0) text += i + 1 == channels.size() ? " and " : ", ";
    text += std::to_string(channels[i]);
  }
  return text;
}

struct StemFiles {
  std::unique_ptr<host::SoundFile> mix;
  std::vector<std::unique_ptr<host::SoundFile>> stems;  // by voice
  std::vector<std::string> paths;                       // by voice
  std::vector<std::string> older;  // files of an earlier run at the names of channels that never sound

  // Drops whichever files are open; stems that were never opened are null and skipped.
  void AbandonAll() {
    if (mix) mix->Abandon();
    for (auto& stem : stems) {
      if (stem) stem->Abandon();
    }
  }
};

// Opens the mix's file and one for each channel the card plays; false
// after saying why one cannot be written (then none is).
bool OpenStemFiles(const PlayerOptions& o, const SongToPlay& song, std::uint32_t rate_hz, StemFiles& files) {
  std::string error;
  const std::string& title = song.header.title;
  files.mix = host::OpenSoundFile(Joined(o.stems, "mix." + o.stem_format), rate_hz, error);
  if (!files.mix) {
    Say(error);
    return false;
  }
  files.mix->SetTags({title, "the whole mix"});
  // Channels past the card's voices get no file, so at most kDriverVoices stems are opened.
  const int voices = std::min(song.header.enabled_channels, kDriverVoices);
  for (int v = 0; v < voices; ++v) {
    files.paths.push_back(Joined(o.stems, StemName(v, o.stem_format)));
    files.stems.push_back(host::OpenSoundFile(files.paths.back(), rate_hz, error));
    // A file that cannot be opened abandons the mix and every stem already opened.
    if (!files.stems.back()) {
      Say(error);
      files.AbandonAll();
      return false;
    }
    const std::string channel = "channel " + std::to_string(v + 1);
    // A titled song tags each stem "title (channel 3)", an untitled one just "channel 3".
    files.stems.back()->SetTags({title.empty() ? channel : title + " (" + channel + ")", channel});
  }
  return true;
}

// Puts every file that sounds in place; an empty string or the first failure.
std::string CloseStemFiles(StemFiles& files, const StemsSink& sink, std::vector<int>& silent) {
  std::string first;
  for (std::size_t v = 0; v < files.stems.size(); ++v) {
    // A voice that never wrote a non-zero sample loses its file and is listed by its channel
    // number, voice plus one.
    if (!sink.Sounded(static_cast<int>(v))) {
      files.stems[v]->Abandon();
      silent.push_back(static_cast<int>(v) + 1);
      struct stat st {};
      // lstat finds a file already at that name from an earlier run, so the summary can say it was
      // left untouched.
      if (lstat(files.paths[v].c_str(), &st) == 0) files.older.push_back(files.paths[v]);
      continue;
    }
    // A failed close does not stop the loop: every other file is still closed, and only the first
    // error is returned.
    if (std::string error = files.stems[v]->Close(); !error.empty() && first.empty()) first = error;
  }
  if (std::string error = files.mix->Close(); !error.empty() && first.empty()) first = error;
  return first;
}

void SayWhatWasWritten(const PlayerOptions& o, const SongToPlay& song, const StemsSink& sink, const StemFiles& files,
                       const std::vector<int>& silent, double seconds, std::uint32_t rate_hz) {
  if (o.quiet) return;
  const int played = std::min(song.header.enabled_channels, kDriverVoices);
  std::fprintf(stderr, "stems: %d channels and the mix in %s, %.1f s (%llu frames) each\n",
               played - static_cast<int>(silent.size()), o.stems.c_str(), seconds,
               static_cast<unsigned long long>(sink.frames_written()));
  if (!silent.empty()) {
    // The plural s goes on "channels" for several and on "sounds" for one: "channel 4 never
    // sounds", "channels 3 and 5 never sound".
    std::fprintf(stderr, "note: channel%s %s never sound%s: no file\n", silent.size() > 1 ? "s" : "",
                 ChannelList(silent).c_str(), silent.size() > 1 ? "" : "s");
  }
  for (const std::string& path : files.older) {
    std::fprintf(stderr, "note: %s is from before: that channel never sounds now, and the file was left as it was\n",
                 path.c_str());
  }
  if (song.header.enabled_channels > kDriverVoices) {
    std::fprintf(stderr,
                 "note: channels %d to %d are past the card's %d voices: the driver's notes there are "
                 "never heard, and have no file\n",
                 kDriverVoices + 1, song.header.enabled_channels, kDriverVoices);
  }
  if (sink.limiter().frames_limited() > 0) {
    std::fprintf(stderr,
                 "note: the card's sum passes full scale: the mix's peaks are lowered there (%.1f s), the stems "
                 "are not; there they add up to the mix as it was before\n",
                 static_cast<double>(sink.limiter().frames_limited()) / rate_hz);
  }
}

}  // namespace

std::string StemName(int voice, const std::string& extension) {
  char name[32];
  std::snprintf(name, sizeof name, "channel-%02d.", voice + 1);
  return name + extension;
}

int WriteStems(const PlayerOptions& o) {
  // Signals are installed first so that a stop during loading or the run is seen, and the file
  // layer asks the same stop query.
  host::InstallStopSignals();
  files::SetStopQuery(&host::StopSignal);
  const std::vector<std::string> names = SongNames(o);
  SongFile file;
  if (!LoadSong(names.front(), file)) return kExitUnplayable;
  int exit_code = kExitOk;
  const std::optional<SongToPlay> song = PrepareSong(o, std::move(file), true, exit_code);
  if (!song) return exit_code;
  if (const std::string error = MakeFolder(o.stems); !error.empty()) {
    Say(error);
    return kExitOutputFailed;
  }
  const std::uint32_t rate_hz = OutputRateHz(o);
  StemFiles files;
  if (!OpenStemFiles(o, *song, rate_hz, files)) return kExitOutputFailed;
  // The sink gets plain pointers; files is declared before sink, so it is destroyed after the sink
  // and the pointers stay valid for the sink's whole life.
  std::vector<host::SoundFile*> stems;
  for (auto& stem : files.stems) stems.push_back(stem.get());
  StemsSink sink(*files.mix, stems, rate_hz);
  const RunSettings settings = RunSettingsFor(o, song->start, true);
  // The fade is planned from the same settings the run uses, before any audio arrives.
  sink.PlanFade(PlanFade(o, *song, settings, rate_hz));
  // Status lines appear only when not quiet and stderr is a terminal.
  const bool status = !o.quiet && isatty(STDERR_FILENO) != 0;
  if (status) std::fprintf(stderr, "%s", HeaderText(song->song.name, song->header).c_str());
  Terminal terminal(status, false, nullptr, song->header.enabled_channels, song->header.order_count);
  const RunOutcome outcome = RunSong(song->song, song->header, settings, sink, terminal);
  terminal.EndLine();
  if (outcome.end == RunEnd::kRefused) {
    files.AbandonAll();
    Say(song->song.name + ": the driver refused the song");
    return kExitUnplayable;
  }
  // Finish writes the held audio up to outcome.seconds; its error still abandons everything, since
  // no file is closed yet.
  if (const std::string error = sink.Finish(outcome.seconds); !error.empty()) {
    files.AbandonAll();
    Say(error);
    return kExitOutputFailed;
  }
  std::vector<int> silent;
  if (const std::string error = CloseStemFiles(files, sink, silent); !error.empty()) {
    Say(error);
    return kExitOutputFailed;
  }
  // The length reported is what was written, which the cap in Finish can make shorter than the
  // run.
  const double seconds = static_cast<double>(sink.frames_written()) / rate_hz;
  SayWhatWasWritten(o, *song, sink, files, silent, seconds, rate_hz);
  if (outcome.end == RunEnd::kNoEnd) Say(NoEndText(song->song.name, song->header, outcome));
  // A signal may end the run itself or arrive after it; either way the exit code is
  // kExitSignalBase plus the signal number, with the files already closed.
  const int signal = outcome.end == RunEnd::kSignal ? outcome.signal : host::StopSignal();
  if (signal != 0) {
    SayStopped(signal, o.stems, seconds);
    return kExitSignalBase + signal;
  }
  return kExitOk;
}

}  // namespace glassmag::player
