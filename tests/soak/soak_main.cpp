// glassmag-soak: the magazine headless for a long stretch of emulated time,
// with keys pressed at random from a seed, as a restless reader would:
// texts, Tab, held keys, bursts and keys outside the eight (never Esc).
//
// Every frame is rendered and hashed, every sample of the card is hashed,
// the sound is watched for silence once the music has started and the
// process's memory is sampled each emulated minute. Two runs with the same
// seed must print the same hashes (scripts/soak.sh runs and compares them).
//
// Exit status: 0 when the run held up, 1 when the sound fell silent for too
// long, the memory grew past the limit or the program ended early, 2 on a
// usage or file error.
#include <CLI/CLI.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "host/audio/wav_writer.h"
#include "host/run/machine.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr int kSilenceLevel = 32;  // |sample| at or below this counts as silence (-60 dBFS)
constexpr double kSecondsPerMinute = 60.0;

std::uint64_t Fnv(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) hash = (hash ^ b) * kFnvPrime;
  return hash;
}

// A frame's pixels two at a time, FNV's step on 64-bit words: hashing each
// byte cost more than running the magazine (1.2 MB a frame in the reader).
std::uint64_t HashPixels(std::uint64_t hash, const std::vector<std::uint32_t>& pixels) {
  const std::size_t n = pixels.size();
  for (std::size_t i = 0; i + 1 < n; i += 2)
    hash = (hash ^ (pixels[i] | std::uint64_t{pixels[i + 1]} << 32)) * kFnvPrime;
  if (n % 2 != 0) hash = (hash ^ pixels[n - 1]) * kFnvPrime;
  return hash;
}

double Seconds(glassmag::platform::Ticks t) {
  return static_cast<double>(t) / static_cast<double>(glassmag::platform::kTicksPerSecond);
}

// Resident memory now, in kB (from /proc/self/statm).
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The card's output: hashed, watched for silence, and passed on to a WAV file
// when one is written.
class SoundWatch : public glassmag::platform::AudioSink {
 public:
  explicit SoundWatch(const glassmag::platform::Clock& clock) : clock_(clock) {}
  void SetWav(glassmag::host::WavWriter* wav) { wav_ = wav; }

  void OnAudio(std::span<const std::int16_t> samples, std::uint32_t rate_hz) override {
    hash_ = Fnv(hash_, std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()));
    hash_ = Fnv(hash_, std::span(reinterpret_cast<const std::uint8_t*>(&rate_hz), sizeof rate_hz));
    const double frame_s = 1.0 / rate_hz;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
      const bool quiet = std::abs(samples[i]) <= kSilenceLevel && std::abs(samples[i + 1]) <= kSilenceLevel;
      if (!quiet) {
        if (!music_started_) music_start_s_ = Seconds(clock_.now);
        music_started_ = true;
        quiet_s_ = 0;
        continue;
      }
      if (!music_started_) continue;
      if (quiet_s_ == 0) quiet_from_s_ = Seconds(clock_.now);
      quiet_s_ += frame_s;
      if (quiet_s_ > longest_quiet_s_) {
        longest_quiet_s_ = quiet_s_;
        longest_quiet_from_s_ = quiet_from_s_;
      }
    }
    samples_ += samples.size() / 2;
    if (wav_ != nullptr) wav_->OnAudio(samples, rate_hz);
  }

  std::uint64_t hash() const { return hash_; }
  std::uint64_t samples() const { return samples_; }
  bool music_started() const { return music_started_; }
  double music_start_s() const { return music_start_s_; }
  double longest_quiet_s() const { return longest_quiet_s_; }
  double longest_quiet_from_s() const { return longest_quiet_from_s_; }

 private:
  const glassmag::platform::Clock& clock_;
  glassmag::host::WavWriter* wav_ = nullptr;
  std::uint64_t hash_ = kFnvOffset;
  std::uint64_t samples_ = 0;
  bool music_started_ = false;
  double music_start_s_ = 0;
  double quiet_s_ = 0;
  double quiet_from_s_ = 0;
  double longest_quiet_s_ = 0;
  double longest_quiet_from_s_ = 0;
};

// A key press or release due at a frame.
struct Stroke {
  std::uint64_t frame;
  glassmag::platform::Key key;
  bool press;
};

// Keys pressed at random: the next few strokes are planned whenever the
// previous plan has run out, so the run needs no script in memory.
class RandomKeys {
 public:
  explicit RandomKeys(std::uint64_t seed) : rng_(seed) {}

  void Apply(glassmag::platform::Pc& pc, std::uint64_t frame) {
    if (plan_.empty() && frame >= next_action_) Plan(frame);
    while (!plan_.empty() && plan_.front().frame <= frame) {
      const Stroke s = plan_.front();
      plan_.erase(plan_.begin());
      if (s.press) {
        pc.keyboard().Press(s.key);
      } else {
        pc.keyboard().Release(s.key);
      }
      ++strokes_;
    }
  }
  std::uint64_t strokes() const { return strokes_; }

 private:
  // The seven keys the magazine answers (Esc would end the run), and keys it
  // filters out.
  static constexpr const char* kMagazineKeys[] = {"1", "2", "3", "f1", "f2", "f3", "tab"};
  static constexpr const char* kOtherKeys[] = {"a",      "q",      "z",     "space", "enter", "backspace", "4",
                                               "0",      "f4",     "f10",   "f12",   "up",    "left",      "kp5",
                                               "lshift", "rshift", "lctrl", "lalt",  "pause"};
  static constexpr std::uint64_t kFramesPerSecond = 70;

  std::uint64_t Below(std::uint64_t n) { return rng_() % n; }
  glassmag::platform::Key Pick(std::span<const char* const> names) {
    return *glassmag::platform::KeyByName(names[Below(names.size())]);
  }
  glassmag::platform::Key AnyKey() { return Below(3) == 0 ? Pick(kOtherKeys) : Pick(kMagazineKeys); }

  void Tap(std::uint64_t frame, glassmag::platform::Key key, std::uint64_t hold_frames) {
    plan_.push_back({frame, key, true});
    plan_.push_back({frame + hold_frames, key, false});
  }

  void Plan(std::uint64_t frame) {
    const std::uint64_t at = frame + 1;
    const std::uint64_t roll = Below(100);
    if (roll < 35) {
      Tap(at, Pick(kMagazineKeys), 1 + Below(6));  // a text, or the picture
    } else if (roll < 55) {
      Tap(at, Pick(kOtherKeys), 1 + Below(6));  // filtered out
    } else if (roll < 75) {
      // Held past the typematic delay: the keyboard repeats it.
      Tap(at, AnyKey(), kFramesPerSecond / 2 + Below(4 * kFramesPerSecond));
    } else if (roll < 90) {
      // A burst: several keys within a few frames, some overlapping.
      const std::uint64_t count = 2 + Below(6);
      for (std::uint64_t k = 0; k < count; ++k) Tap(at + Below(10), AnyKey(), 1 + Below(10));
    } else {
      // Two keys held together, released in either order.
      const glassmag::platform::Key a = AnyKey(), b = AnyKey();
      Tap(at, a, 20 + Below(200));
      Tap(at + Below(20), b, 20 + Below(200));
    }
    std::stable_sort(plan_.begin(), plan_.end(), [](const Stroke& x, const Stroke& y) { return x.frame < y.frame; });
    // Readers pause: from a moment to half a minute before the next action.
    next_action_ = plan_.back().frame + 1 + Below(30 * kFramesPerSecond);
  }

  std::mt19937_64 rng_;  // its sequence is fixed by the standard: the same on every machine
  std::vector<Stroke> plan_;
  std::uint64_t next_action_ = 0;
  std::uint64_t strokes_ = 0;
};

struct SoakOptions {
  std::uint64_t seed = 1;
  double minutes = 60;
  std::string wav;
  std::string report;
  std::string date = "2026-12-24";
  double max_silence_s = 2.0;
  double max_rss_mb = 64;
};

class SoakHost : public glassmag::platform::Host {
 public:
  SoakHost(const SoakOptions& o, SoundWatch& sound, std::FILE* report)
      : options_(o), sound_(sound), report_(report), keys_(o.seed) {}

  bool OnFrame(glassmag::platform::Pc& pc, std::uint64_t frame) override {
    const glassmag::platform::Vga::FrameSize size = pc.vga().DisplaySize();
    pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
    pc.vga().Render(pixels_.data());
    frame_hash_ = HashPixels(frame_hash_, pixels_);
    const double now_s = Seconds(pc.Now());
    if (now_s >= (minute_ + 1) * kSecondsPerMinute) {
      ++minute_;
      Checkpoint(frame);
    }
    if (now_s >= options_.minutes * kSecondsPerMinute) return false;
    keys_.Apply(pc, frame + 1);
    return true;
  }

  long first_rss_kb() const { return first_rss_kb_; }
  long last_rss_kb() const { return last_rss_kb_; }
  std::uint64_t frame_hash() const { return frame_hash_; }
  std::uint64_t strokes() const { return keys_.strokes(); }

 private:
  void Checkpoint(std::uint64_t frame) {
    last_rss_kb_ = ResidentKb();
    if (first_rss_kb_ == 0) first_rss_kb_ = last_rss_kb_;
    // The report holds only what two runs must agree on; memory goes to stdout.
    std::fprintf(report_,
                 "minute %d frame %" PRIu64 " frames %016" PRIx64 " sound %016" PRIx64 " samples %" PRIu64 "\n",
                 minute_, frame, frame_hash_, sound_.hash(), sound_.samples());
    std::printf("minute %3d  frame %7" PRIu64 "  keys %6" PRIu64 "  rss %6.1f MB  longest silence %.2f s\n", minute_,
                frame, keys_.strokes(), last_rss_kb_ / 1024.0, sound_.longest_quiet_s());
    std::fflush(stdout);
  }

  const SoakOptions& options_;
  SoundWatch& sound_;
  std::FILE* report_;
  RandomKeys keys_;
  std::vector<std::uint32_t> pixels_;
  std::uint64_t frame_hash_ = kFnvOffset;
  int minute_ = 0;
  long first_rss_kb_ = 0;
  long last_rss_kb_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"glassmag-soak: the magazine headless for a long stretch of emulated time with random keys"};
  SoakOptions o;
  app.add_option("--seed", o.seed, "Seed of the random keys (default 1)");
  app.add_option("--minutes", o.minutes, "Emulated minutes to run (default 60)")->check(CLI::PositiveNumber);
  app.add_option("--wav", o.wav, "Also write the sound as a 44.1 kHz WAV file");
  app.add_option("--report", o.report, "Write the per-minute hashes to FILE (default: standard error)");
  app.add_option("--date", o.date, "The DOS date, YYYY-MM-DD (default 2026-12-24: the seasonal page too)");
  app.add_option("--max-silence", o.max_silence_s, "Fail on a silence this long, in s, once music plays (default 2)");
  app.add_option("--max-rss", o.max_rss_mb, "Fail when peak memory passes this, in MB (default 64)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  int year = 0, month = 0, day = 0;
  glassmag::platform::PcConfig config;
  if (std::sscanf(o.date.c_str(), "%d-%d-%d", &year, &month, &day) != 3 ||
      !glassmag::platform::MakeDate(year, month, day, config.date)) {
    std::fprintf(stderr, "glassmag-soak: --date %s: expected YYYY-MM-DD between 1980 and 2099\n", o.date.c_str());
    return kExitUsage;
  }
  std::FILE* report = stderr;
  if (!o.report.empty()) {
    report = std::fopen(o.report.c_str(), "w");
    if (report == nullptr) {
      std::fprintf(stderr, "glassmag-soak: %s: cannot write the report\n", o.report.c_str());
      return kExitUsage;
    }
  }

  glassmag::host::Machine machine({.date = config.date, .card = true}, glassmag::assets::EmbeddedSet());
  glassmag::platform::Pc& pc = machine.pc();
  SoundWatch sound(pc.clock());
  glassmag::host::WavWriter wav;
  if (!o.wav.empty()) {
    if (const std::string error = wav.Open(o.wav); !error.empty()) {
      std::fprintf(stderr, "glassmag-soak: %s\n", error.c_str());
      return kExitUsage;
    }
    sound.SetWav(&wav);
  }
  pc.SetAudioSink(&sound);
  SoakHost host(o, sound, report);
  pc.SetHost(&host);
  const glassmag::platform::RunResult result = machine.Run();
  if (pc.gf1() != nullptr) pc.gf1()->Flush();
  pc.SetAudioSink(nullptr);
  if (!o.wav.empty()) {
    if (const std::string error = wav.Close(); !error.empty()) {
      std::fprintf(stderr, "glassmag-soak: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  std::fprintf(report, "end frame %" PRIu64 " frames %016" PRIx64 " sound %016" PRIx64 " samples %" PRIu64 "\n",
               pc.Frames(), host.frame_hash(), sound.hash(), sound.samples());
  if (report != stderr) std::fclose(report);

  const double peak_mb = PeakResidentKb() / 1024.0;
  std::printf(
      "emulated %.1f min, %" PRIu64 " frames, %" PRIu64
      " key strokes; music from %.1f s; longest silence "
      "after it %.2f s (from %.1f s); memory %.1f MB after the first minute, %.1f MB at the end, peak %.1f MB\n",
      Seconds(pc.Now()) / kSecondsPerMinute, pc.Frames(), host.strokes(), sound.music_start_s(),
      sound.longest_quiet_s(), sound.longest_quiet_from_s(), host.first_rss_kb() / 1024.0, host.last_rss_kb() / 1024.0,
      peak_mb);
  int status = 0;
  if (result.exited) {
    std::printf("FAIL: the program ended after %.1f s (exit code %d)\n", Seconds(pc.Now()), result.exit_code);
    status = kExitFailed;
  }
  if (!sound.music_started()) {
    std::printf("FAIL: no music in the whole run\n");
    status = kExitFailed;
  } else if (sound.longest_quiet_s() >= o.max_silence_s) {
    std::printf("FAIL: silent for %.2f s from %.1f s\n", sound.longest_quiet_s(), sound.longest_quiet_from_s());
    status = kExitFailed;
  }
  if (peak_mb >= o.max_rss_mb) {
    std::printf("FAIL: peak memory %.1f MB, the limit is %.0f MB\n", peak_mb, o.max_rss_mb);
    status = kExitFailed;
  }
  return status;
}
