/*
 * Turns a MachineConfig into the PC's configuration, then builds the PC, the sound driver on it,
 * and the magazine using both.
 */
#include "host/run/machine.h"

namespace glassmag::host {

platform::PcConfig Machine::PcConfigFor(const MachineConfig& config) {
  platform::PcConfig pc;
  pc.date = config.date;
  if (!config.card) pc.card_port = 0;
  return pc;
}

Machine::Machine(const MachineConfig& config, const formats::AssetSet& assets)
    : pc_(PcConfigFor(config)), driver_(pc_), magazine_(pc_, &driver_, assets) {}

}  // namespace glassmag::host
