/*
 * Writes and checks files beside a user's own without following symbolic links or blocking on
 * FIFOs. Inspect classifies what is at a name with fstatat and, for a plain file of the right
 * size, compares its bytes chunk by chunk. WriteTemporary and ReplacingFile put new contents under
 * a hidden name beside the target, created with O_EXCL through CreateTemporary, and
 * ReplacingFile::Commit renames that name over the target. TemporaryName mixes a clock, the
 * process id, a counter and the attempt number, so a name already taken is retried with a new one.
 */
#include "formats/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace glassmag::formats {
namespace {

// 64 KiB: the most SameBytes reads and compares per read call.
constexpr std::size_t kCompareChunkBytes = 64u << 10;
constexpr int kTemporaryNameTries = 100;

}  // namespace

std::string FileKind(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

namespace {

// Whether the open file `fd` holds exactly `want`, read in chunks.
bool SameBytes(int fd, std::span<const std::span<const std::uint8_t>> want) {
  // A short read is fine because `at` advances by what arrived; a read of 0 before the span is
  // used up means the file is shorter. After all spans, one more read must return 0, which shows
  // the file holds nothing past them.
  std::vector<std::uint8_t> chunk(kCompareChunkBytes);
  for (const std::span<const std::uint8_t> part : want) {
    std::size_t at = 0;
    while (at < part.size()) {
      const std::size_t take = std::min(chunk.size(), part.size() - at);
      const ssize_t got = read(fd, chunk.data(), take);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      if (std::memcmp(chunk.data(), part.data() + at, static_cast<std::size_t>(got)) != 0) return false;
      at += static_cast<std::size_t>(got);
    }
  }
  std::uint8_t more = 0;
  return read(fd, &more, 1) == 0;
}

bool WriteAll(int fd, std::span<const std::uint8_t> data) {
  std::size_t at = 0;
  while (at < data.size()) {
    const ssize_t put = write(fd, data.data() + at, data.size() - at);
    if (put < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO is set here to give SystemError a reason to
    // report.
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    at += static_cast<std::size_t>(put);
  }
  return true;
}

// ".NAME.glassmag-XXXXXXXX" beside `name`.
std::string TemporaryName(const std::string& name, int attempt) {
  // The counter changes on every call, so two names asked for within one clock tick still differ.
  // The name stays in the target's folder, so the later rename stays within that folder.
  static unsigned counter = 0;
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%08llx",
                (now ^ (static_cast<unsigned long long>(getpid()) << 20)) + ++counter + static_cast<unsigned>(attempt));
  const std::filesystem::path path(name);
  // Appended rather than a literal put in front of a temporary, which GCC 12
  // at -O3 warns about falsely (-Wrestrict).
  std::string hidden = ".";
  hidden += path.filename().string();
  hidden += ".glassmag-";
  hidden += suffix;
  return (path.parent_path() / hidden).string();
}

}  // namespace

std::string SystemError() { return std::strerror(errno); }

Inspected Inspect(int dir_fd, const std::string& name, std::span<const std::span<const std::uint8_t>> want) {
  Inspected result;
  struct stat st {};
  // ENOENT gives kNone with no error; any other failure gives kNone with `error` set.
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) result.error = SystemError();
    return result;
  }
  if (S_ISLNK(st.st_mode)) {
    result.state = Existing::kLink;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.state = Existing::kNotPlain;
    result.kind = FileKind(st.st_mode);
    return result;
  }
  std::size_t want_bytes = 0;
  for (const auto& part : want) want_bytes += part.size();
  result.state = Existing::kDiffers;
  // A file of a different size is kDiffers without being read.
  if (static_cast<std::uintmax_t>(st.st_size) != want_bytes) return result;
  // O_NOFOLLOW and O_NONBLOCK: should the name have changed to a link or a
  // FIFO since the look above, the open fails or returns at once.
  const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = SystemError();
    return result;
  }
  struct stat opened {};
  // If fstat fails, the file is no longer plain, or the bytes differ, the state stays kDiffers.
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameBytes(fd, want)) result.state = Existing::kSame;
  close(fd);
  return result;
}

namespace {

// A new file of a hidden name of its own beside `name`; -1 and errno set on failure.
int CreateTemporary(int dir_fd, const std::string& name, unsigned mode, std::string& temp) {
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
    temp = TemporaryName(name, attempt);
    // O_EXCL makes the open fail with EEXIST rather than open a file already there. Only that
    // error moves on to the next name, at most kTemporaryNameTries times; any other stops at once
    // with errno set.
    fd = openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

}  // namespace

std::string WriteTemporary(int dir_fd, const std::string& name, std::span<const std::span<const std::uint8_t>> parts,
                           unsigned mode, std::string& temp) {
  const int fd = CreateTemporary(dir_fd, name, mode, temp);
  if (fd < 0) return "cannot make a temporary file beside it: " + SystemError();
  bool ok = true;
  for (const auto& part : parts) ok = ok && WriteAll(fd, part);
  ok = ok && fsync(fd) == 0;
  // errno is captured before close, which may change it; a failing close on its own still fails
  // the write and gives its own reason.
  const std::string error = ok ? std::string() : SystemError();
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlinkat(dir_fd, temp.c_str(), 0);
    return "cannot be written: " + (error.empty() ? SystemError() : error);
  }
  return {};
}

ReplacingFile::~ReplacingFile() {
  if (file_ != nullptr) std::fclose(file_);
  // A temporary that was never committed is removed; for a device or FIFO temporary_ is false and
  // nothing is unlinked.
  if (temporary_) unlink(write_path_.c_str());
}

std::string ReplacingFile::Open(const std::string& path, bool open_file) {
  path_ = path;
  write_path_ = path;
  struct stat st {};
  const bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // A link is followed only when its target can be stat'ed and is neither a plain file nor a
    // folder; the target's stat then stands in for the link's.
    struct stat target {};
    // A link to a device or FIFO (/dev/stdout) is how such a name is given.
    if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) {
      return path + ": a symbolic link; not followed (name the file itself)";
    }
    st = target;
  }
  if (exists && S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
  const bool device = exists && !S_ISREG(st.st_mode);
  // With nothing to open, a device or FIFO is written under its own path, which write_path_
  // already holds.
  if (device && !open_file) return {};
  const int fd = device ? open(path.c_str(), O_WRONLY | O_CLOEXEC) : CreateTemporary(AT_FDCWD, path, 0666, write_path_);
  if (fd < 0) return path + ": " + SystemError();
  // Set before the !open_file return and before fdopen, so the destructor removes the temporary
  // whenever Commit is not reached.
  temporary_ = !device;
  if (!open_file) {
    close(fd);
    return {};
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const std::string error = path + ": " + SystemError();
    close(fd);
    return error;
  }
  return {};
}

std::FILE* ReplacingFile::Release() {
  std::FILE* file = file_;
  file_ = nullptr;
  return file;
}

// No fsync: what is written here can be made again, and until the rename
// the old file stands whole.
std::string ReplacingFile::Commit() {
  if (!temporary_) return {};
  // Cleared first: from here on the destructor leaves write_path_ alone, whether the rename works
  // or the temporary is unlinked below.
  temporary_ = false;
  if (std::rename(write_path_.c_str(), path_.c_str()) != 0) {
    const std::string error = path_ + ": " + SystemError();
    unlink(write_path_.c_str());
    return error;
  }
  return {};
}

std::string MakeTemporaryFolder(const std::string& path, std::string& temp) {
  // The same retry as CreateTemporary: only EEXIST moves on to another name; mkdir's mode is
  // reduced by the umask.
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temp = TemporaryName(path, attempt);
    if (mkdir(temp.c_str(), 0777) == 0) return {};
    if (errno != EEXIST) break;
  }
  return "cannot make a temporary folder beside it: " + SystemError();
}

}  // namespace glassmag::formats
