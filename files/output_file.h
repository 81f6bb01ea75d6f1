// The one way glassmag writes a user's output, whole or piece by piece.
//
// A plain file (or no file) at the name: the new contents go to a temporary
// beside it (files/temporary.h) and are put in place by Commit only when
// every write, the flush to disk and the close succeeded; the replaced file's
// permission bits carry over. Anything else ends with the old file as it
// was, byte for byte, and the temporary gone.
//
// A FIFO or character device at the name (/dev/null, a pipe, or a link to
// one such as /dev/stdout), "-" for standard output, or /dev/fd/N: written
// as a stream, in place, since nothing there can be lost and renaming over
// it would be wrong; a FIFO with no reader is waited for about a second.
//
// Never written nor replaced: a symbolic link to anything else (a plain
// file, a folder, nothing), a folder, a block device, a socket, and a file
// the user may not write (unless root, as the shell has it).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glassmag::files {

struct OutputRules {
  unsigned new_mode = 0666;  // a file that was not there: this, less the umask
  bool executable = false;   // a replaced file becomes executable for whoever could read it
  bool streams = true;       // false: a FIFO or device at the name is refused too
  bool clean_stale = true;   // false: the writer of many files in one folder cleans it once itself
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // An empty string, or "PATH: why not".
  std::string Open(const std::string& path, const OutputRules& rules = {});
  // `name` in the folder `dir_fd` (AT_FDCWD: a path), `path` in messages.
  std::string OpenAt(int dir_fd, const std::string& name, const std::string& path, const OutputRules& rules = {});

  // Written in place, as it comes: the header of a stream says so.
  bool IsStream() const { return stream_; }
  // Whether Seek works (a file, or standard output redirected to one).
  bool Seekable() const { return seekable_; }
  const std::string& path() const { return path_; }
  std::uint64_t BytesWritten() const { return written_; }
  // The first failure, or empty.
  const std::string& error() const { return error_; }

  // Each an empty string, or "PATH: why"; after a failure every later call
  // fails the same way and Commit refuses.
  std::string Write(std::span<const std::uint8_t> bytes);
  std::string Seek(std::uint64_t offset);
  std::uint64_t Position() const { return position_; }
  // For libraries that read back what they wrote: bytes read, or -1.
  long Read(std::span<std::uint8_t> buffer);
  std::uint64_t Size() const;

  // Flushes and closes; a file is then put in place (the old one replaced
  // only now). An empty string, or why not; on failure the old file stands.
  std::string Commit();
  // For writes of several files that go in place together: Finish flushes,
  // closes and checks (the temporary stays locked); Place renames. Commit is
  // both.
  std::string Finish();
  std::string Place();
  // Removes the temporary (nothing else); the old file stands.
  void Abandon();

 private:
  std::string Fail(const std::string& why);
  std::string Drop(const std::string& why);  // Fail, then Abandon
  void ReleaseLock();
  std::string OpenExisting(const std::string& name, const OutputRules& rules, bool& done);
  std::string OpenTemporary(const std::string& name, const OutputRules& rules);
  std::string OpenStream(const std::string& name, int inherited_fd);

  int dir_fd_ = -1;  // owned, when the name was given as a path
  int at_fd_ = -1;   // the folder names are relative to
  int fd_ = -1;
  int held_fd_ = -1;  // a finished temporary's, holding its lock until it is in place
  std::string path_;
  std::string name_;
  std::string temp_;
  bool stream_ = false;
  bool seekable_ = false;
  bool existed_ = false;  // a plain file was there: it is replaced, not raced
  unsigned owner_ = 0;    // for a replaced file: its owner and group, kept when root replaces it
  unsigned group_ = 0;
  unsigned mode_ = 0;       // for a replaced file: its permission bits, to carry over
  bool inherited_ = false;  // a descriptor we did not open: may block
  bool finished_ = false;
  std::string error_;
  std::uint64_t position_ = 0;
  std::uint64_t written_ = 0;
};

// Writes `parts` as one whole file at `path` by the rules above.
std::string WriteWholeFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                           const OutputRules& rules = {});
std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, const OutputRules& rules = {});

}  // namespace glassmag::files
