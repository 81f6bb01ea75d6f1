/*
 * Creates, finds and places temporary files and folders named beside a target as a dot, the target
 * name, a marker and a hex tail. CreateTemporary and CreateTemporaryFolder pick a name with
 * RandomName, create it exclusively and take an exclusive flock, so a live writer holds the lock
 * for the item's whole life. RemoveStaleTemporaries lists a folder, keeps entries with the
 * target's prefix (or any temporary name when the name is empty), and passes each to
 * RemoveIfStale. RemoveIfStale deletes only unlocked items owned by the effective user and
 * untouched for kStaleSeconds. PlaceNew then moves a finished temporary to its final name without
 * replacing anything, falling back to PlaceByLink where the rename flag is not supported.
 */
#include "files/temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace glassmag::files {
namespace {

constexpr const char* kMark = ".glassmag-";
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kOldRandomDigits = 8;  // the names of earlier versions, cleaned up as well
constexpr int kNameTries = 16;

// Only lowercase hex passes, which matches the "%016llx" output of RandomName; an empty text
// passes too, so callers check the length first.
bool IsHex(const std::string& text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The random part after ".NAME.glassmag-", when `filename` has that form.
bool HasTemporaryTail(const std::string& filename, std::size_t prefix_bytes) {
  // Callers pass a prefix_bytes no larger than the name's size, since substr throws
  // std::out_of_range past it. For example, ".a.glassmag-0123456789abcdef" with 12 prefix bytes
  // leaves a 16-digit hex tail and passes.
  const std::string tail = filename.substr(prefix_bytes);
  return (tail.size() == kRandomDigits || tail.size() == kOldRandomDigits) && IsHex(tail);
}

// For example, Prefix("song.s3m") is ".song.s3m.glassmag-".
std::string Prefix(const std::string& name) {
  std::string prefix = ".";
  prefix += name;
  prefix += kMark;
  return prefix;
}

std::string RandomName(const std::string& name) {
  std::uint64_t bits = 0;
  // If getrandom fails or fills fewer than 8 bytes, the clock-based value below is used.
  if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // No entropy to be had: still unpredictable enough with O_EXCL behind it.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(now.tv_sec);
  }
  char digits[kRandomDigits + 1];
  // The value is zero-padded to exactly 16 digits, which with the terminator fills `digits`; bits
  // = 0xff gives "00000000000000ff".
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
  return Prefix(name) + digits;
}

bool Stale(const struct stat& st) {
  // Both conditions must hold: owned by the effective user, and last modified at least
  // kStaleSeconds ago, so an entry changed at time 100 counts from time 102.
  return st.st_uid == geteuid() && std::time(nullptr) - st.st_mtime >= kStaleSeconds;
}

// A killed export's folder: only plain files of our own go, then the folder
// if that emptied it.
void RemoveStaleFolder(int dir_fd, const std::string& entry) {
  // O_NOFOLLOW keeps a link placed at the name from being entered.
  const int fd = openat(dir_fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // CreateTemporaryFolder locks its folder, so a lock held elsewhere means the writer still runs
  // and the folder is left.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // passed and `fd` stays open for the fstatat and unlinkat calls below; if either call fails,
  // `names` stays empty.
  DIR* dir = fdopendir(dup(fd));
  std::vector<std::string> names;
  for (dirent* e = dir != nullptr ? readdir(dir) : nullptr; e != nullptr; e = readdir(dir)) names.push_back(e->d_name);
  if (dir != nullptr) closedir(dir);
  for (const std::string& name : names) {
    struct stat st {};
    // "." and ".." are collected as well, but they are folders and fail S_ISREG. Any subfolder,
    // link or file of another owner stays, and then the removal at the end fails because the
    // folder is not empty.
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
      unlinkat(fd, name.c_str(), 0);
    }
  }
  unlinkat(dir_fd, entry.c_str(), AT_REMOVEDIR);
  close(fd);
}

void RemoveIfStale(int dir_fd, const std::string& entry) {
  struct stat st {};
  // fstatat does not follow links, so a link is neither a folder nor a plain file and ends at the
  // S_ISREG test.
  if (fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !Stale(st)) return;
  if (S_ISDIR(st.st_mode)) {
    RemoveStaleFolder(dir_fd, entry);
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  // O_NONBLOCK keeps the open from waiting if a FIFO now stands at the name.
  const int fd = openat(dir_fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  // The lock says whether a writer still lives; the same inode, that nothing
  // was swapped in meanwhile.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino &&
      opened.st_dev == st.st_dev) {
    unlinkat(dir_fd, entry.c_str(), 0);
  }
  close(fd);
}

}  // namespace

// rfind takes the last marker, so a NAME that itself contains the marker still parses. mark < 2 is
// refused so that at least one character of NAME stands between the leading dot and the marker, as
// in ".x.glassmag-".
bool IsTemporaryName(const std::string& filename) {
  const std::size_t mark = filename.rfind(kMark);
  if (filename.size() < 2 || filename[0] != '.' || mark == std::string::npos || mark < 2) return false;
  return HasTemporaryTail(filename, mark + std::char_traits<char>::length(kMark));
}

int CreateTemporary(int dir_fd, const std::string& name, unsigned mode, std::string& temp) {
  int fd = -1;
  // Only EEXIST collisions lead to a new name; any other openat error returns at once. After 16
  // collisions `fd` stays -1 with errno EEXIST.
  for (int attempt = 0; attempt < kNameTries && fd < 0; ++attempt) {
    temp = RandomName(name);
    // O_EXCL fails on anything at the name, a dangling link included; the umask reduces `mode`.
    fd = openat(dir_fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);  // new and ours: no one else holds it
  return fd;
}

int CreateTemporaryFolder(int dir_fd, const std::string& name, std::string& temp) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    temp = RandomName(name);
    // Like the file case, only EEXIST tries another name, and the umask reduces 0777.
    if (mkdirat(dir_fd, temp.c_str(), 0777) == 0) {
      const int fd = openat(dir_fd, temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void RemoveStaleTemporaries(int dir_fd, const std::string& name) {
  // A separate descriptor is opened because closedir closes the one given to fdopendir, and the
  // caller's dir_fd must stay open.
  const int list_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = fdopendir(list_fd);
  if (dir == nullptr) {
    close(list_fd);
    return;
  }
  const std::string prefix = name.empty() ? std::string() : Prefix(name);
  std::vector<std::string> stale;
  // All names are gathered before any removal, so unlinking does not change the listing being
  // read.
  for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    const std::string entry = e->d_name;
    const bool ours = name.empty()
                          ? IsTemporaryName(entry)
                          : entry.compare(0, prefix.size(), prefix) == 0 && HasTemporaryTail(entry, prefix.size());
    if (ours) stale.push_back(entry);
  }
  // dirfd(dir) is list_fd, the same folder as dir_fd.
  for (const std::string& entry : stale) RemoveIfStale(dirfd(dir), entry);
  closedir(dir);
}

int PlaceNew(int dir_fd, const std::string& temp, const std::string& name) {
  if (renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the flag or the call is not supported here. Any other failure, EEXIST
  // among them, is returned as it is.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return PlaceByLink(dir_fd, temp, name);
}

int PlaceByLink(int dir_fd, const std::string& temp, const std::string& name) {
  struct stat st {};
  if (fstatat(dir_fd, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISREG(st.st_mode)) {
    // linkat fails with EEXIST on anything at `name`, which gives files a no-replace placement
    // without the rename flag.
    if (linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) == 0) {
      unlinkat(dir_fd, temp.c_str(), 0);  // the file stands under `name` either way
      return 0;
    }
    // These errors mean hard links cannot be made for this file, so it goes on to the checked
    // rename below; any other error is returned.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return -1;
  }
  // Anything found at `name` gives EEXIST. Only ENOENT from the look lets the rename go ahead; any
  // other lookup failure is returned with its errno.
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return renameat(dir_fd, temp.c_str(), dir_fd, name.c_str());
}

}  // namespace glassmag::files
