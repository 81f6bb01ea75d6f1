/*
 * Runs the magazine on a freshly built PC and collects what it did: a driver that only records
 * sound commands, a host that plays a key script through a frame rule and can hash each rendered
 * frame, and a bus trace where each event carries the frame count. RunMagazine wires all three to
 * one MagazineRun, then runs Main. Afterwards ModeSets, Commands and FrameOfCall search the run's
 * recorded events and sound calls.
 */
#include "tests/support/magazine_run.h"

#include <memory>

#include "assets/assets.h"
#include "host/run/frame_rule.h"
#include "host/run/key_script.h"

namespace glassmag::testing {
namespace {

// Keeps each command with its arguments and the frame count at the moment of the call, and answers
// true to every command without playing anything.
class RecordingDriver : public sound::SoundDriver {
 public:
  RecordingDriver(platform::Pc& pc, std::vector<SoundCall>& calls) : pc_(pc), calls_(calls) {}
  bool Command(sound::SoundCommand command, const sound::SoundArgs& args) override {
    calls_.push_back({command, args, pc_.Frames()});
    return true;
  }

 private:
  platform::Pc& pc_;
  std::vector<SoundCall>& calls_;
};

class ScriptHost : public platform::Host {
 public:
  ScriptHost(std::vector<host::KeyEvent> keys, std::uint64_t limit, MagazineRun& run, bool hash)
      : rule_(std::move(keys), limit), run_(run), hash_(hash) {}

  void Start(platform::Pc& pc) { rule_.Start(pc.keyboard()); }

  // The hash starts from the FNV-1a basis with the display width and height mixed in, so the same
  // pixels at another size hash differently, then folds in each pixel in order.
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override {
    if (hash_) {
      const auto size = pc.vga().DisplaySize();
      pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
      pc.vga().Render(pixels_.data());
      std::uint64_t h = 1469598103934665603ULL ^ static_cast<std::uint64_t>(size.width) << 32 ^
                        static_cast<std::uint64_t>(size.height);
      for (std::uint32_t p : pixels_) h = (h ^ p) * 1099511628211ULL;
      run_.frame_hashes.push_back(h);
    }
    return rule_.OnFrame(pc.keyboard(), frame);
  }

  void OnStandardOutput(std::string_view bytes) override { run_.standard_output.append(bytes); }

 private:
  host::FrameRule rule_;
  MagazineRun& run_;
  bool hash_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace

std::vector<std::pair<std::uint8_t, std::uint64_t>> MagazineRun::ModeSets() const {
  std::vector<std::pair<std::uint8_t, std::uint64_t>> out;
  for (const Recorded& r : events) {
    // The prefix "int 10h/00h " is 12 characters, so the two hex digits right after it are the
    // mode: a call "int 10h/00h 13..." yields 0x13.
    if (r.event.kind == platform::BusEvent::Kind::kCall && r.event.call.rfind("int 10h/00h ", 0) == 0) {
      out.emplace_back(static_cast<std::uint8_t>(std::stoi(r.event.call.substr(12, 2), nullptr, 16)), r.frame);
    }
  }
  return out;
}

std::vector<sound::SoundCommand> MagazineRun::Commands() const {
  std::vector<sound::SoundCommand> out;
  for (const SoundCall& c : sound) out.push_back(c.command);
  return out;
}

std::optional<std::uint64_t> MagazineRun::FrameOfCall(const std::string& call, std::uint64_t from) const {
  for (const Recorded& r : events) {
    // Events marked system are skipped, and matching is by prefix, so a short call name also
    // matches any longer name that starts with it.
    if (r.frame >= from && r.event.kind == platform::BusEvent::Kind::kCall && !r.event.system &&
        r.event.call.rfind(call, 0) == 0) {
      return r.frame;
    }
  }
  return std::nullopt;
}

MagazineRun RunMagazine(const RunOptions& options) {
  MagazineRun run;
  platform::PcConfig config;
  config.date = options.date;
  config.card_port = options.card ? 0x240 : 0;
  auto pc = std::make_unique<platform::Pc>(config);
  // The driver is made before the magazine, which keeps its address; both the driver and the host
  // write into run through references.
  RecordingDriver driver(*pc, run.sound);
  auto magazine =
      std::make_unique<app::Magazine>(*pc, &driver, options.assets ? *options.assets : assets::EmbeddedSet());

  host::KeyScriptResult script = host::ParseKeyScript(options.keys);
  ScriptHost host(std::move(script.events), options.frame_limit, run, options.hash_frames);
  pc->SetHost(&host);
  host.Start(*pc);
  platform::Pc* raw = pc.get();
  // Each traced event is stamped with the frame count at that moment.
  pc->SetTrace([&run, raw](const platform::BusEvent& e) {
    if (e.kind == platform::BusEvent::Kind::kIn && e.port == 0x3DA) return;  // the retrace polls: too many
    run.events.push_back({e, raw->Frames()});
  });
  // The before hook runs with the trace already on, so its own bus activity is recorded as well.
  if (options.before) options.before(*pc, *magazine);
  run.result = pc->Run([&magazine] { magazine->Main(); });
  run.frames = pc->Frames();
  if (options.after) options.after(*pc, *magazine);
  return run;
}

}  // namespace glassmag::testing
