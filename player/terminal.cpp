/*
 * Drives the player's terminal. The constructor puts standard input into unechoed, unbuffered
 * reads when keys are wanted, and the destructor ends the status line and restores the saved mode.
 * Poll runs each frame: it gathers waiting keys into a Request, redraws the status line at most
 * every kStatusEvery, and while paused blocks, rereading keys every kPausedPoll, until space, q or
 * a stop signal. OnRow prints trace lines after clearing the status line.
 */
#include "player/terminal.h"

#include <unistd.h>

#include <thread>

#include "host/run/stop_signal.h"
#include "player/song_text.h"

namespace glassmag::player {
namespace {

constexpr char kEscape = 0x1B;

}  // namespace

Terminal::Terminal(bool status, bool keys, std::FILE* trace, int channels, std::uint16_t order_count)
    : status_(status), keys_(keys), trace_(trace), channels_(channels), order_count_(order_count) {
  // If tcgetattr or tcsetattr fails, saved_ stays false and keys are turned off below, so the mode
  // is never restored to garbage.
  if (keys_ && tcgetattr(STDIN_FILENO, &saved_mode_) == 0) {
    // Keys come one at a time without echo; Ctrl+C still ends the player.
    termios raw = saved_mode_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // VMIN and VTIME of 0 make read return 0 at once when no byte waits, which ends the loop in
    // ReadKeys instead of blocking.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    saved_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  keys_ = saved_;
}

Terminal::~Terminal() {
  EndLine();
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode_);
}

void Terminal::EndLine() {
  if (!line_open_) return;
  // Carriage return, then erase to the end of the line.
  std::fputs("\r\033[K", stderr);
  line_open_ = false;
}

void Terminal::OnRow(const RowRead& row) {
  if (trace_ == nullptr) return;
  EndLine();  // the status line and the trace may share one terminal
  std::fprintf(trace_, "%s\n", TraceText(row, channels_).c_str());
}

void Terminal::ShowStatus(const Progress& progress, bool paused) {
  std::fprintf(stderr, "\r%s%s\033[K", StatusText(progress, order_count_).c_str(), paused ? "  [paused]" : "");
  std::fflush(stderr);
  line_open_ = true;
}

void Terminal::ReadKeys(Request& request) {
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1) {
    // Arrow keys arrive as ESC [ C (right, next order) or ESC [ D (left); a byte after ESC other
    // than '[' resets the state and is dropped.
    if (escape_ == 1) {
      escape_ = c == '[' ? 2 : 0;
      continue;
    }
    if (escape_ == 2) {
      escape_ = 0;
      if (c == 'C') request.order_step += 1;
      if (c == 'D') request.order_step -= 1;
      continue;
    }
    if (c == kEscape) escape_ = 1;
    if (c == ' ') paused_ = !paused_;
    if (c == 'q' || c == 'Q') request.quit = true;
  }
}

Request Terminal::Poll(const Progress& progress) {
  Request request;
  if (keys_) ReadKeys(request);
  const auto now = std::chrono::steady_clock::now();
  if (status_ && now - last_status_ >= kStatusEvery) {
    last_status_ = now;
    ShowStatus(progress, paused_);
  }
  // Shown with "[paused]" once before blocking, since the loop below never redraws it.
  if (paused_ && status_) ShowStatus(progress, true);
  while (paused_ && !request.quit && host::StopSignal() == 0) {
    std::this_thread::sleep_for(kPausedPoll);
    ReadKeys(request);
  }
  return request;
}

}  // namespace glassmag::player
