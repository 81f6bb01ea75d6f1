// glassmag: the magazine on its own emulated PC, in a window or headless.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "files/stream.h"
#include "glassmag/dos_output.h"
#include "glassmag/headless.h"
#include "glassmag/options.h"
#include "glassmag/own_set/pack.h"
#include "glassmag/own_set/set_commands.h"
#include "glassmag/recording.h"
#include "glassmag/run_script.h"
#include "glassmag/watch_session.h"
#include "host/run/machine.h"
#include "host/run/stop_signal.h"
#include "platform/pc.h"
#if GLASSMAG_WINDOW
#include "glassmag/window/window.h"
#endif

using namespace glassmag::host;
using namespace glassmag::program;
namespace platform = glassmag::platform;

namespace {

platform::DosDate LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  platform::DosDate date;
  if (!platform::MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) {
    platform::MakeDate(2099, 12, 31, date);  // past DOS's calendar: its last day
  }
  return date;
}

#if GLASSMAG_WINDOW
// --watch: after a run that a save ended, the next one on a fresh machine
// with the new set, from the screen the change touched, until a run ends
// for another reason (Esc, the window closed, a signal).
platform::RunResult RunWatched(WatchSession& watch, std::unique_ptr<glassmag::host::Machine>& machine,
                               const glassmag::host::MachineConfig& config, WindowHost& window,
                               platform::RunResult result) {
  while (window.restart()) {
    machine.reset();  // before the set it runs goes
    const Screen screen = watch.StartNext();
    machine = std::make_unique<Machine>(config, watch.running());
    machine->pc().SetHost(&window);
    window.Begin(machine->pc(), ScreenApproach(screen));
    result = machine->Run();
  }
  return result;
}
#endif

// One run of the magazine: the machine, the window or headless host that
// shows it, the key script and the recordings.
class MagazineRun {
 public:
  MagazineRun(const Options& options, const glassmag::formats::AssetSet& asset_set, std::string findings)
      : options_(options),
        asset_set_(asset_set),
        findings_(std::move(findings)),
        script_(options),
        recording_(options),
        headless_(options, script_, recording_, output_) {}

  // The window unless the run is headless; false, after saying why, when no
  // display can show one.
  bool OpenWindow() {
#if GLASSMAG_WINDOW
    if (options_.headless) return true;
    window_ = std::make_unique<WindowHost>(options_, script_, recording_, output_);
    const std::string error = window_->Open();
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: no display available (%s); run it with --headless\n", error.c_str());
      return false;
    }
#endif
    return true;
  }

  // The machine with the set to run, connected to the host that shows it.
  void BuildMachine() {
    // --watch reads the set again whenever a file of it is saved.
    if (options_.watch) {
      watch_ = std::make_unique<WatchSession>(options_.assets_dir, asset_set_, findings_, FolderWatch::Method::kNotify,
                                              stderr);
    }
    config_ = {.date = options_.date.value_or(LocalDate()), .card = !options_.no_card};
    machine_ = std::make_unique<Machine>(config_, watch_ ? watch_->running() : asset_set_);
    platform::Host* host = &headless_;
#if GLASSMAG_WINDOW
    if (window_) {
      host = window_.get();
      live_ = window_->StartAudio(machine_->pc());
      if (watch_) {
        window_->Watch([this] { return watch_->Check(*machine_); }, [this] { return watch_->status(); });
      }
    }
#endif
    machine_->pc().SetHost(host);
  }

  // Runs the magazine until it exits, the frame limit, a stop signal or the
  // window closes; the first error of the script or the recordings.
  std::string Run() {
    // The shots folder first: --wav and --video may be written into it.
    std::string error = script_.Start(machine_->pc()) ? recording_.Start(machine_->pc(), live_) : script_.error();
    if (error.empty()) {
#if GLASSMAG_WINDOW
      if (window_) window_->Start(machine_->pc());
#endif
      headless_.Start();
      result_ = machine_->Run();
#if GLASSMAG_WINDOW
      if (watch_ && window_) result_ = RunWatched(*watch_, machine_, config_, *window_, result_);
#endif
    }
    if (error.empty()) error = script_.error();
    return error;
  }

  // Completes the script's and the recordings' files, says what went wrong
  // and how the run ended; the exit status.
  int Finish(std::string error) {
    platform::Pc& pc = machine_->pc();
    int exit_code = ExitCode();
    if (error.empty()) script_.Finish(pc);
    if (error.empty()) error = script_.error();
    if (const std::string recording_error = recording_.Finish(pc, error.empty()); error.empty())
      error = recording_error;
    output_.EndLine();
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      if (StopSignal() == 0) exit_code = kExitUsage;  // else stopped while waiting for a FIFO's reader
    }
    std::fprintf(stderr, "frames=%llu emulated_s=%.3f exit=%d\n", static_cast<unsigned long long>(pc.Frames()),
                 static_cast<double>(pc.Now()) / static_cast<double>(platform::kTicksPerSecond), exit_code);
    return exit_code;
  }

 private:
  // The program's own exit status, or why the run stopped without one.
  int ExitCode() const {
    if (result_.exited) return result_.exit_code;
    if (StopSignal() != 0) return 128 + StopSignal();
    if (script_.frame_limit_hit()) return kExitFrameLimit;
    return 0;  // the window was closed
  }

  const Options& options_;
  const glassmag::formats::AssetSet& asset_set_;
  const std::string findings_;  // of the set as it was read
  RunScript script_;
  Recording recording_;
  DosOutput output_;
#if GLASSMAG_WINDOW
  std::unique_ptr<WindowHost> window_;
#endif
  std::unique_ptr<WatchSession> watch_;
  MachineConfig config_;
  std::unique_ptr<Machine> machine_;
  HeadlessHost headless_;
  platform::AudioSink* live_ = nullptr;  // the window's sound, which the recordings pass on
  platform::RunResult result_{};
};

}  // namespace

int main(int argc, char** argv) {
  // A packed magazine is checked whole before anything else: a damaged one
  // does nothing at all, so that it is never taken for the one packed.
  const Unpacked packed = ReadPackedSet(kSelfPath);
  if (!packed.error.empty()) {
    std::fprintf(stderr, "glassmag: %s\n", packed.error.c_str());
    return kExitSetUnusable;
  }
  const ParseResult parsed = ParseOptions(argc, argv, GLASSMAG_WINDOW != 0, DescribePackedSet(packed));
  if (!parsed.options) return parsed.exit_code;
  const Options& options = *parsed.options;

  // Own asset sets: the set to run, and the commands that work on it.
  const AssetChoice assets = ChooseAssetSet(options, packed);
  if (assets.exit_code) return *assets.exit_code;
  const glassmag::formats::AssetSet& asset_set = assets.own ? *assets.own : glassmag::assets::EmbeddedSet();
  if (const std::optional<int> done = RunAssetCommand(options, asset_set)) return *done;

  InstallStopSignals();
  glassmag::files::SetStopQuery(&StopSignal);  // a FIFO's wait ends at Ctrl+C
  MagazineRun run(options, asset_set, assets.findings);
  if (!run.OpenWindow()) return kExitUsage;
  run.BuildMachine();
  std::string error = run.Run();
  return run.Finish(std::move(error));
}
