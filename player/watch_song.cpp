#include "player/watch_song.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "files/stream.h"
#include "host/run/stop_signal.h"
#include "host/watch/folder_watch.h"
#include "player/song_output.h"
#include "player/song_report.h"

namespace glassmag::player {
namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(1000);  // a signal is seen within this while waiting

// The song's file and the folder it is in: the folder is watched, so that
// a save by rename (as most trackers and editors save) is seen, and by its
// name, so that a folder put in place of it is followed.
struct SongPlace {
  std::string folder;
  std::string name;
};

SongPlace PlaceOf(const std::string& path) {
  const std::filesystem::path p(path);
  return {p.has_parent_path() ? p.parent_path().string() : ".", p.filename().string()};
}

// The --check findings of a song, one line each.
std::set<std::string> CheckLines(const SongFile& song) {
  formats::Report report;
  CheckSong(song, report);
  std::set<std::string> lines;
  for (const auto& f : report.findings()) lines.insert(formats::FormatFinding(f));
  return lines;
}

class SongWatch {
 public:
  SongWatch(const PlayerOptions& o, const std::string& path)
      : o_(o), path_(path), place_(PlaceOf(path)), watch_(place_.folder) {}

  int Run() {
    Say("watching " + path_ + (watch_.method() == host::FolderWatch::Method::kNotify ? " (inotify)" : " (polling)") +
        ": save it and it plays again; Ctrl+C ends");
    ReadSaved();
    for (;;) {
      if (song_) {
        const int done = out_to_file() ? Render() : Play();
        if (done >= 0) return done;
      }
      if (!saved_) {
        Say(song_ ? "waiting for the next save of " + path_ : "waiting for a save of " + path_ + " that plays");
      }
      while (!saved_) {
        if (const int signal = host::StopSignal(); signal != 0) return kExitSignalBase + signal;
        watch_.Wait(kIdleWait);
        Saved();
      }
      saved_ = false;
    }
  }

 private:
  bool out_to_file() const { return !o_.output.empty(); }

  // Reads and checks the file as saved; a song that plays replaces the one
  // held, one that does not is reported and the one held stays.
  bool ReadSaved() {
    SongFile file;
    if (const std::string error = ReadSongFile(path_, file); !error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    PrintChangedFindings(file);
    int exit_code = 0;
    std::optional<SongToPlay> song = PrepareSong(o_, std::move(file), false, exit_code);
    if (!song) {
      if (song_) Say(path_ + ": the song as saved now cannot be played; the last one that played stays");
      return false;
    }
    song_ = std::move(song);
    return true;
  }

  void PrintChangedFindings(const SongFile& file) {
    const std::set<std::string> lines = CheckLines(file);
    if (!first_check_ && lines == findings_) return;
    for (const std::string& line : findings_) {
      if (lines.count(line) == 0) std::fprintf(stderr, "gone: %s\n", line.c_str());
    }
    for (const std::string& line : lines) {
      if (findings_.count(line) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    }
    first_check_ = false;
    findings_ = lines;
  }

  // Asked about every frame while a song plays: true once a save that
  // plays has come.
  bool Saved() {
    if (saved_) return true;
    bool ours = false;
    for (const std::string& name : watch_.Poll()) ours = ours || name == place_.name || name.empty();
    if (ours && watch_.missing()) {
      Say(place_.folder +
          " is missing (moved away or removed): the last song that played stays until a folder of that name is back");
      return false;
    }
    if (ours && ReadSaved()) saved_ = true;
    return saved_;
  }

  // To the audio device: -1 when a save ended the run or the song ended (wait
  // for the next save), else the exit code.
  int Play() {
    if (!device_open_) {
      if (const int error = OpenOutput(o_, {}, out_); error != kExitOk) return error;
      device_open_ = true;
    }
    std::uint16_t entry = song_->start;
    for (;;) {
      const Played played = PlaySong(o_, out_, *song_, entry, [this] { return Saved(); });
      if (played.outcome.end == RunEnd::kSignal) return kExitSignalBase + played.outcome.signal;
      if (played.outcome.end == RunEnd::kQuit) return kExitOk;
      if (played.outcome.end != RunEnd::kReload) return -1;
      saved_ = false;
      entry = o_.order ? song_->start : EntryIn(song_->header, played.outcome.last.entry);
      Say(path_ + " saved: playing it again from order " + std::to_string(entry));
    }
  }

  // The entry that was playing, in the song as saved now: the next one that
  // names a pattern, else the first.
  static std::uint16_t EntryIn(const formats::S3mSong& header, std::uint16_t entry) {
    if (const auto at = header.PatternEntryFrom(entry)) return *at;
    return header.PatternEntryFrom(0).value_or(0);
  }

  // Into -o FILE, by the rules of every output (files/output_file.h): FILE
  // is always a whole rendering; -1 to wait for the next save, else the
  // exit code.
  int Render() {
    PlayerOutput out;
    if (const int error = OpenOutput(o_, o_.output, out); error != kExitOk) return error;
    const Played played = PlaySong(o_, out, *song_, song_->start, [this] { return Saved(); });
    if (played.exit_code == kExitOutputFailed) return kExitOutputFailed;  // dealt with and said
    if (played.exit_code != kExitOk || played.outcome.end == RunEnd::kReload) {
      out.file->Abandon();
      if (played.outcome.end == RunEnd::kReload) saved_ = true;  // render the newer save at once
      return -1;
    }
    const int signal = played.outcome.end == RunEnd::kSignal ? played.outcome.signal : 0;
    if (const int code = CloseOutput(o_, out, true, signal, kExitOk); code != kExitOk) return code;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", played.outcome.seconds);
    Say("wrote " + OutputName(o_.output) + " (" + seconds + " s)");
    return -1;
  }

  const PlayerOptions& o_;
  std::string path_;
  SongPlace place_;
  host::FolderWatch watch_;
  std::optional<SongToPlay> song_;
  std::set<std::string> findings_;
  bool first_check_ = true;
  bool saved_ = false;
  PlayerOutput out_;
  bool device_open_ = false;
};

}  // namespace

int WatchSong(const PlayerOptions& options) {
  host::InstallStopSignals();
  files::SetStopQuery(&host::StopSignal);
  return SongWatch(options, options.songs.front()).Run();
}

}  // namespace glassmag::player
