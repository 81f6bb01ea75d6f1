/*
 * Decides what stands at a name before glassmag writes there, and words a refusal for it. Inspect
 * looks without following links: a link goes to LookAtLink, and any other non-plain file gets its
 * kind from FileKind. A plain file whose size differs is kDiffers at once, and only one of the
 * wanted size is opened, without following links or blocking, and compared by SameBytes. Refusal
 * turns an Inspected into the message, checking `error` before `state`.
 */
#include "files/existing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace glassmag::files {
namespace {

constexpr std::size_t kCompareChunkBytes = 64u << 10;
constexpr std::size_t kLinkTargetBytes = 4096;

// Whether the open file `fd` holds exactly `want`, read in chunks.
bool SameBytes(int fd, Parts want) {
  // One buffer serves every part; each read asks for at most what is left of the current part, so
  // no chunk spans two parts.
  std::vector<std::uint8_t> chunk(kCompareChunkBytes);
  for (const std::span<const std::uint8_t> part : want) {
    std::size_t at = 0;
    while (at < part.size()) {
      const std::size_t take = std::min(chunk.size(), part.size() - at);
      const ssize_t got = read(fd, chunk.data(), take);
      // EINTR retries; end of file before every part has matched (0), or any other error, counts
      // as a difference.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      if (std::memcmp(chunk.data(), part.data() + at, static_cast<std::size_t>(got)) != 0) return false;
      at += static_cast<std::size_t>(got);
    }
  }
  // All parts matched, so one more byte means the file has grown past `want`.
  std::uint8_t more = 0;
  return read(fd, &more, 1) == 0;
}

void LookAtLink(int dir_fd, const std::string& name, Inspected& result) {
  result.state = Existing::kLink;
  std::vector<char> target(kLinkTargetBytes);
  // One byte is kept back, so a longer target is cut short; a failed read leaves `target` empty.
  const ssize_t got = readlinkat(dir_fd, name.c_str(), target.data(), target.size() - 1);
  if (got > 0) result.target.assign(target.data(), static_cast<std::size_t>(got));
  struct stat st {};
  // This time the link is followed: any failure, not only ENOENT, marks it dangling.
  result.dangling = fstatat(dir_fd, name.c_str(), &st, 0) != 0;
}

}  // namespace

std::string FileKind(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

std::string SystemError() { return std::strerror(errno); }

Inspected Inspect(int dir_fd, const std::string& name, Parts want) {
  Inspected result;
  struct stat st {};
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) result.error = SystemError();
    return result;
  }
  if (S_ISLNK(st.st_mode)) {
    LookAtLink(dir_fd, name, result);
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
  if (static_cast<std::uintmax_t>(st.st_size) != want_bytes) return result;
  // O_NOFOLLOW and O_NONBLOCK: should the name have changed to a link or a
  // FIFO since the look above, the open fails or returns at once.
  const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = SystemError();
    return result;
  }
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameBytes(fd, want)) result.state = Existing::kSame;
  close(fd);
  return result;
}

std::string Refusal(const std::string& path, const Inspected& what, const std::string& elsewhere) {
  if (!what.error.empty()) return path + ": cannot be looked at: " + what.error;
  if (what.state == Existing::kLink) {
    const std::string to = what.target.empty() ? std::string() : " to \"" + what.target + "\"";
    return path + ": a symbolic link" + to + (what.dangling ? ", which leads nowhere" : "") +
           "; glassmag never writes through one nor replaces it (remove it, or " + elsewhere + ")";
  }
  return path + ": " + what.kind + ", not a plain file; glassmag replaces only plain files (remove it, or " +
         elsewhere + ")";
}

}  // namespace glassmag::files
