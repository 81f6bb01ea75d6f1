/*
 * Runs the PC without a window. Start makes the shot directory, opens the WAV file and presses the
 * keys due in frame 1. OnFrame, at each retrace, saves the wanted shot, stops on an error, a
 * signal or the frame limit, applies the next frame's keys and paces the run. Finish completes the
 * WAV file and the last shot. Any error left in error_ ends the run at the next OnFrame.
 */
#include "host/headless.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "host/frame_writer.h"
#include "host/stop_signal.h"

namespace glassmag::host {

HeadlessHost::HeadlessHost(const Options& options) : options_(options) {}

void HeadlessHost::Start(platform::Pc& pc) {
  wall_start_ = std::chrono::steady_clock::now();
  if (!options_.shots_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.shots_dir, ec);
    if (ec) error_ = options_.shots_dir + ": " + ec.message();
  }
  if (!options_.wav_path.empty() && error_.empty()) {
    error_ = wav_.Open(options_.wav_path);
    if (error_.empty()) pc.SetAudioSink(&wav_);
  }
  ApplyKeys(pc, 1);
}

// Applies every event due at or before `frame`, starting from next_key_, so none is applied twice;
// this needs the events ordered by frame, as ParseKeyScript leaves them.
void HeadlessHost::ApplyKeys(platform::Pc& pc, std::uint64_t frame) {
  while (next_key_ < options_.keys.size() && options_.keys[next_key_].frame <= frame) {
    const KeyEvent& e = options_.keys[next_key_++];
    if (e.press) {
      pc.keyboard().Press(e.key);
    } else {
      pc.keyboard().Release(e.key);
    }
  }
}

bool HeadlessHost::WantShot(std::uint64_t frame) const {
  // With --shot-every 5 and --shot-frames 12-40, the saved frames are 15, 20, ..., 40.
  if (options_.shots_dir.empty() || frame % options_.shot_every != 0) return false;
  if (options_.shot_ranges.empty()) return true;
  for (const auto& [a, b] : options_.shot_ranges) {
    if (frame >= a && frame <= b) return true;
  }
  return false;
}

bool HeadlessHost::SaveShot(platform::Pc& pc, std::uint64_t frame) {
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
  pc.vga().Render(pixels_.data());
  error_ = WriteImage(FramePath(options_.shots_dir, frame, options_.shot_format), options_.shot_format, size.width,
                      size.height, pixels_);
  last_saved_ = frame;
  return error_.empty();
}

bool HeadlessHost::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  if (!error_.empty()) return false;
  if (WantShot(frame) && !SaveShot(pc, frame)) return false;
  if (StopSignal() != 0) return false;
  if (options_.frame_limit && frame >= *options_.frame_limit) {
    frame_limit_hit_ = true;
    return false;
  }
  ApplyKeys(pc, frame + 1);
  if (options_.realtime) {
    // pc.Now() / 1000 is taken as nanoseconds since Start, so each frame waits until its emulated
    // time has passed on the wall clock.
    const auto due = wall_start_ + std::chrono::nanoseconds(pc.Now() / 1000);
    std::this_thread::sleep_until(due);
  }
  return true;
}

void HeadlessHost::OnStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void HeadlessHost::Finish(platform::Pc& pc) {
  if (!options_.wav_path.empty()) {
    if (pc.gf1() != nullptr) pc.gf1()->Flush();  // the sound up to the last instant
    pc.SetAudioSink(nullptr);
    const std::string wav_error = wav_.Close();
    if (error_.empty()) error_ = wav_error;
  }
  if (options_.shots_dir.empty() || !error_.empty()) return;
  const std::uint64_t last = pc.Frames();
  // The last frame is saved even outside the ranges or off the K-th step: with --shot-every 10 and
  // a run ending at frame 37, frame 37 follows 30.
  if (last != last_saved_) SaveShot(pc, last);
}

}  // namespace glassmag::host
