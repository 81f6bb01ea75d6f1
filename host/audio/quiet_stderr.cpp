/*
 * While a quiet one lives, standard error goes to /dev/null; its destructor flushes and restores
 * the saved descriptor.
 */
#include "host/audio/internal/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace glassmag::host {

QuietStderr::QuietStderr(bool quiet) {
  if (!quiet) return;
  // Buffered text goes out first, to the real stderr.
  std::fflush(stderr);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  saved_fd_ = dup(STDERR_FILENO);
  if (saved_fd_ >= 0) dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

QuietStderr::~QuietStderr() {
  if (saved_fd_ < 0) return;
  std::fflush(stderr);
  dup2(saved_fd_, STDERR_FILENO);
  close(saved_fd_);
}

}  // namespace glassmag::host
