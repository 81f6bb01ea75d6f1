/*
 * Turns parsed options into a run's settings. For --fade it also finds, before any frame is
 * written, the frame where the render ends. When --seconds does not fix that end, it first runs
 * the song once without sound.
 */
#include "player/render_plan.h"

#include <algorithm>
#include <cmath>

namespace glassmag::player {
namespace {

// Sound and listener of a run that only finds the end.
class Unheard : public PlayerSink {
 public:
  void Open() override {}
  void OnAudio(std::span<const std::int16_t>, std::uint32_t) override {}
};

std::uint64_t Frames(double seconds, std::uint32_t rate_hz) {
  return static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(rate_hz)));
}

}  // namespace

RunSettings RunSettingsFor(const PlayerOptions& o, std::uint16_t start_entry, bool to_file) {
  RunSettings settings;
  settings.start_entry = start_entry;
  settings.seconds = o.seconds;
  // Without --loops, --seconds makes the song repeat until the time is up; without either, it
  // plays once.
  settings.loops = o.loops.value_or(o.seconds ? 0 : 1);
  settings.realtime = !to_file;
  return settings;
}

FadePlan PlanFade(const PlayerOptions& o, const SongToPlay& song, const RunSettings& settings, std::uint32_t rate_hz) {
  if (!o.fade) return {};
  double seconds = settings.seconds.value_or(0);
  // Only an endless run cut by --seconds has a known end; a run with a loop count may stop
  // earlier, so it is followed to its end.
  if (settings.loops != 0 || !settings.seconds) {
    RunSettings ahead = settings;
    ahead.unheard = true;
    ahead.realtime = false;
    Unheard sink;
    RunListener nobody;
    seconds = RunSong(song.song, song.header, ahead, sink, nobody).seconds;
  }
  FadePlan plan;
  plan.total = Frames(seconds, rate_hz);
  // At 48,000 Hz with --fade 3 the fade spans 144,000 frames, but never more than the whole
  // render.
  plan.frames = std::min(plan.total, Frames(*o.fade, rate_hz));
  return plan;
}

}  // namespace glassmag::player
