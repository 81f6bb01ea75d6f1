// glassmag-player's command line. Every option is described where it is
// declared, in player_options.cpp; numbers are checked there in our words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glassmag::player {

inline constexpr int kExitOk = 0;
inline constexpr int kExitDifferent = 1;   // --check: plays, but not as written; an output that failed
inline constexpr int kExitUnplayable = 2;  // a song that cannot be played, or a command line we refuse
inline constexpr std::uint32_t kDefaultRateHz = 48'000;
inline constexpr double kLongestSeconds = 24 * 60 * 60;

enum class Mode { kPlay, kCheck, kInfo };

struct PlayerOptions {
  Mode mode = Mode::kPlay;
  std::vector<std::string> songs;  // empty: the magazine's own song
  std::string output;              // empty: the audio device; "-": WAV on standard output
  std::uint32_t rate_hz = kDefaultRateHz;
  bool native_rate = false;  // the card's own rate
  std::optional<unsigned> order;
  std::optional<double> seconds;  // from the first row
  std::optional<unsigned> loops;  // 0: for ever; unset: once, or for ever with --seconds
  bool quiet = false;
  bool trace = false;
  bool watch = false;               // play again at every save of the one song
  std::string stems;                // a folder: each channel's file and the mix's (one song)
  std::string stem_format = "wav";  // their extension, one -o takes
  std::optional<double> fade;       // seconds at the end of a file faded out
};

struct PlayerParse {
  std::optional<PlayerOptions> options;  // empty: exit with exit_code
  int exit_code = kExitOk;
};

PlayerParse ParsePlayerOptions(int argc, const char* const* argv);

}  // namespace glassmag::player
