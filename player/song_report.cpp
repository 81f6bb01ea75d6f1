/*
 * Answers --info and --check for each song the options name, the empty name standing for the
 * magazine's own song. LoadSong reads each one; ShowInfo prints its header, CheckSong gathers the
 * format's findings followed by the driver's differences, and CheckSongs prints them with a
 * one-line verdict. Both loops go on past a song that fails and return the worst exit code seen.
 */
#include "player/song_report.h"

#include <cstdio>

#include "formats/s3m.h"
#include "player/song_differences.h"
#include "player/song_text.h"

namespace glassmag::player {

std::vector<std::string> SongNames(const PlayerOptions& options) {
  // A single empty name makes LoadSong take the magazine's song.
  if (options.songs.empty()) return {""};
  return options.songs;
}

bool LoadSong(const std::string& name, SongFile& song) {
  if (name.empty()) {
    song = MagazineSong();
    return true;
  }
  const std::string error = ReadSongFile(name, song);
  if (error.empty()) return true;
  // ReadSongFile's message already names the file and the reason as one finding.
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

int ShowInfo(const PlayerOptions& options) {
  int worst = kExitOk;
  for (const std::string& name : SongNames(options)) {
    SongFile song;
    if (!LoadSong(name, song)) {
      worst = kExitUnplayable;
      continue;
    }
    formats::Report report;
    const auto header = formats::ReadS3m(song.bytes, song.name, report);
    if (!header) {
      for (const auto& f : report.findings()) {
        if (f.severity == formats::Severity::kError) std::fprintf(stderr, "%s\n", formats::FormatFinding(f).c_str());
      }
      worst = kExitUnplayable;
      continue;
    }
    std::printf("%s", HeaderText(song.name, *header).c_str());
    // Shown only for a file that was read in part, saying how much and why that sufficed.
    if (!song.unread.empty()) std::printf("  read        %s\n", song.unread.c_str());
  }
  return worst;
}

int CheckSong(const SongFile& song, formats::Report& report) {
  // Noted first, so the read-in-part remark leads the report.
  if (!song.unread.empty()) report.Note(song.name, {}, song.unread);
  if (!formats::CheckS3m(song.bytes, song.name, report)) return kExitUnplayable;
  // The header is read into a throwaway report so the findings CheckS3m already gave are not given
  // twice.
  formats::Report quiet;  // the same header again, its findings already given
  const auto header = formats::ReadS3m(song.bytes, song.name, quiet);
  if (header) ReportS3mDifferences(*header, song.bytes, song.name, report);
  for (const auto& f : report.findings()) {
    // Any warning, from the checks or the differences, earns kExitDifferent; notes do not.
    if (f.severity == formats::Severity::kWarning) return kExitDifferent;
  }
  return kExitOk;
}

int CheckSongs(const PlayerOptions& options) {
  int worst = kExitOk;
  for (const std::string& name : SongNames(options)) {
    SongFile song;
    if (!LoadSong(name, song)) {
      worst = kExitUnplayable;
      continue;
    }
    formats::Report report;
    const int result = CheckSong(song, report);
    for (const auto& f : report.findings()) std::printf("%s\n", formats::FormatFinding(f).c_str());
    const char* verdict = result == kExitOk          ? "plays as written"
                          : result == kExitDifferent ? "plays, but sounds different where the warnings say"
                                                     : "cannot be played";
    std::printf("%s: %s\n", song.name.c_str(), verdict);
    // The codes rise with how badly a song fares (0, 1, 2), so the largest is the run's verdict.
    worst = std::max(worst, result);
  }
  return worst;
}

}  // namespace glassmag::player
