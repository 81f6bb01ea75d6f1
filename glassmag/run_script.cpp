/*
 * Runs the command line's script for each frame: FrameRule presses keys and enforces the frame
 * limit, and this class adds saved frames. The order is Start, then OnFrame at each retrace, then
 * Finish. error_ is sticky: once set, OnFrame ends the run and Finish saves nothing.
 */
#include "glassmag/run_script.h"

#include <filesystem>
#include <system_error>

#include "host/capture/frame_writer.h"

namespace glassmag::program {

RunScript::RunScript(const Options& options) : options_(options), rule_(options.keys, options.frame_limit) {}

bool RunScript::Start(platform::Pc& pc) {
  if (!options_.shots_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.shots_dir, ec);
    if (ec) {
      error_ = options_.shots_dir + ": " + ec.message();
      return false;
    }
    // Called only once the folder is known to exist.
    host::CleanFrameFolder(options_.shots_dir);
  }
  rule_.Start(pc.keyboard());
  return true;
}

bool RunScript::WantShot(std::uint64_t frame) const {
  // For example, with shot_every 10 and one range 25–60, frames 30, 40, 50 and 60 are saved, and
  // frame 20 is not.
  if (options_.shots_dir.empty() || frame % options_.shot_every != 0) return false;
  if (options_.shot_ranges.empty()) return true;
  for (const auto& [a, b] : options_.shot_ranges) {
    if (frame >= a && frame <= b) return true;
  }
  return false;
}

bool RunScript::SaveShot(platform::Pc& pc, std::uint64_t frame) {
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  // Resized at each shot, since the display size can change between modes.
  pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
  pc.vga().Render(pixels_.data());
  error_ = host::WriteImage(host::FramePath(options_.shots_dir, frame, options_.shot_format), options_.shot_format,
                            size.width, size.height, pixels_, /*one_of_many=*/true);
  // Recorded even when writing fails; error_ then stops further frames.
  last_saved_ = frame;
  return error_.empty();
}

bool RunScript::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  if (!error_.empty()) return false;
  // The shot comes before the rule can end the run, so the limit frame is saved.
  if (WantShot(frame) && !SaveShot(pc, frame)) return false;
  return rule_.OnFrame(pc.keyboard(), frame);
}

void RunScript::Finish(platform::Pc& pc) {
  if (options_.shots_dir.empty() || !error_.empty()) return;
  const std::uint64_t last = pc.Frames();
  // If Frames() is 100 and the last shot was frame 90, frame 100 is saved; a failure there shows
  // only through error().
  if (last != last_saved_) SaveShot(pc, last);
}

}  // namespace glassmag::program
