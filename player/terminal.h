// The player on a terminal: the song's header, one status line that updates
// in place, and keys (space pause, left/right previous/next order, q quit).
// Also the --trace lines. Nothing of the terminal when its output is not one.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "player/song_run.h"

#include <termios.h>

namespace glassmag::player {

class Terminal : public RunListener {
 public:
  // `status`: show the status line on standard error; `keys`: read keys from
  // standard input; `trace`: where --trace lines go (null: none).
  Terminal(bool status, bool keys, std::FILE* trace, int channels, std::uint16_t order_count);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void OnRow(const RowRead& row) override;
  Request Poll(const Progress& progress) override;
  // Ends the status line (before other messages and at the end of a song).
  void EndLine();

 private:
  static constexpr std::chrono::milliseconds kStatusEvery{100};
  static constexpr std::chrono::milliseconds kPausedPoll{30};

  // Keys waiting on standard input, added to `request`; toggles the pause.
  void ReadKeys(Request& request);
  void ShowStatus(const Progress& progress, bool paused);

  bool status_;
  bool keys_;
  std::FILE* trace_;
  int channels_;
  std::uint16_t order_count_;
  bool paused_ = false;
  bool line_open_ = false;
  int escape_ = 0;  // how much of an arrow key's ESC [ x has come
  bool saved_ = false;
  termios saved_mode_{};
  std::chrono::steady_clock::time_point last_status_{};
};

}  // namespace glassmag::player
