/*
 * Opens, writes and reads FIFOs, devices and pipes through non-blocking descriptors, waiting in 50
 * ms poll slices so that a stop reported by the registered StopQuery is seen between slices.
 * OpenStreamForWriting and OpenForReading give a FIFO's missing peer up to kPeerWaitMs. WriteAll
 * and ReadSome wait on a full or empty pipe with no limit but a stop. The hook is one global
 * pointer, null until SetStopQuery, and while it is null StopRequested returns 0.
 */
#include "files/stream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace glassmag::files {
namespace {

constexpr int kPollSliceMs = 50;

StopQuery g_stop_query = nullptr;

std::string Interrupted(int signal) { return "interrupted by " + SignalName(signal); }

// Waits for `events` on `fd` in short slices, so that a stop is seen; an
// empty string when ready.
std::string WaitFor(int fd, short events) {
  for (;;) {
    if (const int signal = StopRequested(); signal != 0) return Interrupted(signal);
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, kPollSliceMs);
    // A poll error other than EINTR also returns empty: the caller's next write or read meets that
    // error and reports it.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return {};
  }
}

}  // namespace

std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

std::string InterruptedBy(int signal) { return Interrupted(signal); }

void SetStopQuery(StopQuery query) { g_stop_query = query; }

int StopRequested() { return g_stop_query != nullptr ? g_stop_query() : 0; }

int OpenStreamForWriting(int dir_fd, const std::string& name, const std::string& path, std::string& error) {
  // Each failed open sleeps one slice, so with kPeerWaitMs at 1000 the check below gives up on the
  // 21st try, after 20 sleeps.
  for (int waited_ms = 0;; waited_ms += kPollSliceMs) {
    // O_NONBLOCK makes opening a FIFO with no reader fail with ENXIO instead of blocking; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO && errno != EINTR) {
      error = path + ": " + std::strerror(errno);
      return -1;
    }
    // ENXIO: a FIFO no program reads yet.
    if (const int signal = StopRequested(); signal != 0) {
      error = path + ": " + Interrupted(signal) + " while waiting for a program to read the FIFO";
      return -1;
    }
    if (waited_ms >= kPeerWaitMs) {
      error = path +
              ": a FIFO that no program reads; nothing written (start the reading program first, or give a file "
              "name)";
      return -1;
    }
    usleep(kPollSliceMs * 1000);
  }
}

std::string WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
    if (put > 0) {
      at += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (std::string stop = WaitFor(fd, POLLOUT); !stop.empty()) return stop;
      continue;
    }
    // A write of 0 for a nonzero count is reported as EIO, so the loop cannot spin.
    return put == 0 ? std::strerror(EIO) : std::strerror(errno);
  }
  return {};
}

int OpenForReading(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return fd;
  // A FIFO opened this way has no writer yet: wait a little for one.
  for (int waited_ms = 0; waited_ms < kPeerWaitMs; waited_ms += kPollSliceMs) {
    if (const int signal = StopRequested(); signal != 0) break;
    pollfd p{fd, POLLIN, 0};
    // Any revents, POLLHUP included, counts as ready; a timeout starts the next slice without a
    // sleep, since poll itself waited.
    if (poll(&p, 1, kPollSliceMs) > 0 && p.revents != 0) return fd;  // data, or a writer come and gone
  }
  close(fd);
  const int signal = StopRequested();
  error = signal != 0 ? Interrupted(signal) + " while waiting for a program to write into the FIFO"
                      : "a FIFO that no program writes into (start the writing program first, or give a file)";
  return -1;
}

long ReadSome(int fd, std::span<std::uint8_t> buffer, std::string& error) {
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<long>(got);
    if (errno != EAGAIN && errno != EINTR) {
      error = std::strerror(errno);
      return -1;
    }
    if (std::string stop = WaitFor(fd, POLLIN); !stop.empty()) {
      error = stop;
      return -1;
    }
  }
}

}  // namespace glassmag::files
