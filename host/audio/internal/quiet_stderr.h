// Keeps a library's own messages off standard error for a while: the sound
// libraries under SDL print their search for a device (eight lines of ALSA
// errors on a machine without one) before we can say in one line what
// happened. --verbose lets them through.
#pragma once

namespace glassmag::host {

class QuietStderr {
 public:
  explicit QuietStderr(bool quiet);
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_fd_ = -1;
};

}  // namespace glassmag::host
