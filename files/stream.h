// FIFOs, devices and pipes, written or read without blocking for ever: a
// FIFO with no program at its other end is waited for about a second (a
// stop asked for ends the wait at once), then refused with a clear message;
// a slow reader or writer is waited for as long as it lives, unless a stop
// is asked for.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glassmag::files {

// How long a FIFO's other end is waited for when it is opened.
inline constexpr int kPeerWaitMs = 1000;

// Asked while waiting: nonzero (the signal) ends the wait. Set once by a
// program that takes stop signals; none by default.
using StopQuery = int (*)();
void SetStopQuery(StopQuery query);
int StopRequested();
// "SIGINT", "SIGTERM", "signal N".
std::string SignalName(int signal);
// "interrupted by SIGINT".
std::string InterruptedBy(int signal);

// Opens the FIFO or character device `name` in the folder `dir_fd` for
// writing, non-blocking; the descriptor, or -1 with `error` set ("PATH: ...").
int OpenStreamForWriting(int dir_fd, const std::string& name, const std::string& path, std::string& error);

// Writes all of `bytes` to `fd`, waiting on a full pipe; an empty string,
// or strerror's words (ENOSPC, EPIPE, "interrupted by signal N").
std::string WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Opens `path` for reading without blocking on a FIFO; the descriptor, or
// -1 with `error` set as strerror says it (or that no program writes into
// the FIFO).
int OpenForReading(const std::string& path, std::string& error);

// Reads up to `buffer.size()` bytes, waiting for a slow writer; the count
// (0 at the end), or -1 with `error` set.
long ReadSome(int fd, std::span<std::uint8_t> buffer, std::string& error);

}  // namespace glassmag::files
