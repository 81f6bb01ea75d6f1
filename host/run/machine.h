// The magazine on its PC, assembled the one way every program runs it: the
// PC, the sound driver (part of the program; with no card the probe fails and
// the magazine never calls it) and the magazine with its asset set.
#pragma once

#include "app/magazine.h"
#include "formats/asset_set.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace glassmag::host {

struct MachineConfig {
  platform::DosDate date;
  bool card = true;
};

class Machine {
 public:
  // `assets` must outlive the machine.
  Machine(const MachineConfig& config, const formats::AssetSet& assets);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  platform::Pc& pc() { return pc_; }
  app::Magazine& magazine() { return magazine_; }

  // Runs the program until it ends or the host stops it.
  platform::RunResult Run() {
    return pc_.Run([this] { magazine_.Main(); });
  }

 private:
  static platform::PcConfig PcConfigFor(const MachineConfig& config);

  platform::Pc pc_;
  sound::WaveTableDriver driver_;
  app::Magazine magazine_;
};

}  // namespace glassmag::host
