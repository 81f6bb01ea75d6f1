/*
 * One handler for SIGINT and SIGTERM stores the signal's number in a flag that StopSignal reads; 0
 * means none came.
 */
#include "host/run/stop_signal.h"

#include <csignal>

namespace glassmag::host {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void OnStopSignal(int signal) { g_stop_signal = signal; }

}  // namespace

void InstallStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

int StopSignal() { return g_stop_signal; }

}  // namespace glassmag::host
