/*
 * Per frame, the recording sees the machine first, then the script or a stop signal may end the
 * run; Start must be called first, since it fixes the zero of realtime pacing.
 */
#include "glassmag/headless.h"

#include <thread>

#include "host/run/stop_signal.h"

namespace glassmag::program {

HeadlessHost::HeadlessHost(const Options& options, RunScript& script, Recording& recording, DosOutput& output)
    : options_(options), script_(script), recording_(recording), output_(output) {}

void HeadlessHost::Start() { wall_start_ = std::chrono::steady_clock::now(); }

bool HeadlessHost::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  recording_.OnFrame(pc);
  if (!script_.OnFrame(pc, frame)) return false;
  if (host::StopSignal() != 0) return false;
  if (options_.realtime) {
    // Each thousand of pc.Now()'s units counts as one nanosecond past Start.
    const auto due = wall_start_ + std::chrono::nanoseconds(pc.Now() / 1000);
    std::this_thread::sleep_until(due);
  }
  return true;
}

}  // namespace glassmag::program
