// SIGINT and SIGTERM end a run within one frame: the handler only sets a
// flag that the hosts look at in every frame.
#pragma once

namespace glassmag::host {

void InstallStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();

}  // namespace glassmag::host
