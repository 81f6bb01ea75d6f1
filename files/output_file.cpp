#include "files/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/existing.h"
#include "files/stream.h"
#include "files/temporary.h"

namespace glassmag::files {
namespace {

constexpr unsigned kTemporaryMode = 0600;  // until the replaced file's bits are put on it
constexpr const char* kElsewhere = "give another name";

// The descriptor a name such as /dev/stdout or /dev/fd/3 stands for, or -1.
// Written through the descriptor itself: reopening a pipe or a terminal
// would be another file, and a file the shell opened for us is ours to write.
int InheritedDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t size = std::strlen(prefix);
    if (path.compare(0, size, prefix) != 0 || path.size() == size || path.size() > size + 6) continue;
    char* end = nullptr;
    const long fd = std::strtol(path.c_str() + size, &end, 10);
    if (*end == '\0' && fd >= 0) return static_cast<int>(fd);
  }
  return -1;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A descriptor we did not open may be blocking: a pipe takes PIPE_BUF bytes
// without blocking once poll says it has room, so a stop is still seen.
std::string WriteInherited(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, 50);
    if (const int signal = StopRequested(); signal != 0 && ready <= 0) return InterruptedBy(signal);
    if (ready < 0 && errno != EINTR) return std::strerror(errno);
    if (ready <= 0) continue;
    const std::size_t take = std::min<std::size_t>(bytes.size(), PIPE_BUF);
    if (std::string error = WriteAll(fd, bytes.first(take)); !error.empty()) return error;
    bytes = bytes.subspan(take);
  }
  return {};
}

}  // namespace

OutputFile::~OutputFile() {
  Abandon();
  if (dir_fd_ >= 0) close(dir_fd_);
}

std::string OutputFile::Fail(const std::string& why) {
  if (error_.empty()) error_ = path_ + ": " + why;
  return error_;
}

std::string OutputFile::Drop(const std::string& why) {
  Fail(why);
  Abandon();
  return error_;
}

std::string OutputFile::Open(const std::string& path, const OutputRules& rules) {
  path_ = path;
  if (const int inherited = InheritedDescriptor(path); inherited >= 0 && rules.streams) {
    return OpenStream(path, inherited);
  }
  const std::string folder = FolderOf(path);
  dir_fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    const std::string why = std::strerror(errno);
    return Fail("cannot be written: the folder " + folder + ": " + why);
  }
  return OpenAt(dir_fd_, BaseOf(path), path, rules);
}

std::string OutputFile::OpenAt(int dir_fd, const std::string& name, const std::string& path, const OutputRules& rules) {
  at_fd_ = dir_fd;
  name_ = name;
  path_ = path;
  if (name.empty() || name == "." || name == "..") return Fail("a folder; give a file name");
  bool done = false;
  const std::string error = OpenExisting(name, rules, done);
  if (done) return error;
  return OpenTemporary(name, rules);
}

// Looks at what is at `name`: `done` when it was refused or opened as a
// stream; else a plain file (or nothing) is to be replaced.
std::string OutputFile::OpenExisting(const std::string& name, const OutputRules& rules, bool& done) {
  done = true;
  struct stat st {};
  if (fstatat(at_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail("cannot be looked at: " + SystemError());
    done = false;
    return {};
  }
  struct stat target = st;
  if (S_ISLNK(st.st_mode) && fstatat(at_fd_, name.c_str(), &target, 0) == 0 && rules.streams &&
      (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode))) {
    return OpenStream(name, -1);  // how a device or pipe is named (/dev/stdout)
  }
  if (S_ISLNK(st.st_mode)) return error_ = Refusal(path_, Inspect(at_fd_, name, {}), kElsewhere);
  if (S_ISDIR(st.st_mode)) return Fail("a folder; give a file name");
  if ((S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) && rules.streams) return OpenStream(name, -1);
  if (!S_ISREG(st.st_mode)) {
    return Fail(FileKind(st.st_mode) + ", not a plain file; glassmag writes only plain files" +
                (rules.streams ? ", FIFOs and character devices" : "") + " (" + kElsewhere + ")");
  }
  // As the shell refuses `>` into it (root may).
  if (geteuid() != 0 && faccessat(at_fd_, name.c_str(), W_OK, AT_EACCESS) != 0) return Fail(SystemError());
  existed_ = true;
  owner_ = st.st_uid;
  group_ = st.st_gid;
  mode_ = st.st_mode & 07777;
  if (rules.executable) mode_ |= (mode_ & 0444) >> 2;
  done = false;
  return {};
}

std::string OutputFile::OpenTemporary(const std::string& name, const OutputRules& rules) {
  if (rules.clean_stale) RemoveStaleTemporaries(at_fd_, name);
  fd_ = CreateTemporary(at_fd_, name, existed_ ? kTemporaryMode : rules.new_mode, temp_);
  if (fd_ < 0) {
    temp_.clear();
    if (errno == EACCES) return Fail(SystemError() + " (the folder " + FolderOf(path_) + " is not writable)");
    return Fail("cannot make a temporary file beside it: " + SystemError());
  }
  seekable_ = true;
  return {};
}

std::string OutputFile::OpenStream(const std::string& name, int inherited_fd) {
  stream_ = true;
  if (inherited_fd >= 0) {
    fd_ = fcntl(inherited_fd, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) return Fail(SystemError());
  } else {
    std::string error;
    fd_ = OpenStreamForWriting(at_fd_, name, path_, error);
    if (fd_ < 0) return error_ = error;
  }
  // A file the shell opened for us (> out.wav) can be rewound; one opened
  // to append (>>) cannot, since every write goes to its end.
  struct stat st {};
  seekable_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (fcntl(fd_, F_GETFL) & O_APPEND) == 0;
  if (seekable_) position_ = static_cast<std::uint64_t>(lseek(fd_, 0, SEEK_CUR));
  inherited_ = inherited_fd >= 0 && !seekable_;
  return {};
}

std::string OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (!error_.empty()) return error_;
  if (fd_ < 0 || finished_) return Fail("written after it was closed (the program's own fault)");
  const std::string error = inherited_ ? WriteInherited(fd_, bytes) : WriteAll(fd_, bytes);
  if (!error.empty()) return Fail("cannot be written: " + error);
  position_ += bytes.size();
  written_ = std::max(written_, position_);
  return {};
}

std::string OutputFile::Seek(std::uint64_t offset) {
  if (!error_.empty()) return error_;
  if (!seekable_) return Fail("a stream cannot be rewound (the program's own fault)");
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(SystemError());
  position_ = offset;
  return {};
}

long OutputFile::Read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0 || !seekable_) return -1;
  const ssize_t got = read(fd_, buffer.data(), buffer.size());
  if (got > 0) position_ += static_cast<std::uint64_t>(got);
  return static_cast<long>(got);
}

std::uint64_t OutputFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return written_;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string OutputFile::Finish() {
  if (finished_) return error_;
  finished_ = true;
  if (fd_ < 0) return Fail("was never opened (the program's own fault)");
  // Root replacing another user's file leaves it theirs (before the mode:
  // a change of owner clears the set-id bits).
  if (error_.empty() && !stream_ && existed_ && geteuid() == 0 && fchown(fd_, owner_, group_) != 0) Fail(SystemError());
  if (error_.empty() && !stream_ && existed_ && fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail(SystemError());
  // A full disk may say so only here.
  if (error_.empty() && !stream_ && fsync(fd_) != 0) Fail("cannot be written: " + SystemError());
  // The temporary's lock lives as long as one descriptor of it: kept until
  // it is in place, so that another run's cleanup never takes it for a
  // killed writer's while a set of many files is still being finished.
  if (!stream_) held_fd_ = dup(fd_);
  if (close(fd_) != 0 && error_.empty() && !stream_) Fail(SystemError());
  fd_ = -1;
  if (!error_.empty()) Abandon();  // the error stays the first one
  return error_;
}

std::string OutputFile::Place() {
  if (!error_.empty() || stream_) return error_;
  if (!finished_) return Fail("put in place before it was finished (the program's own fault)");
  struct stat st {};
  const bool there = fstatat(at_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed_ && there && !S_ISREG(st.st_mode)) {
    return Drop("became " + (S_ISLNK(st.st_mode) ? std::string("a symbolic link") : FileKind(st.st_mode)) +
                " while it was written; left alone, nothing written");
  }
  if (!existed_ && PlaceNew(at_fd_, temp_, name_) != 0) {
    const std::string why = errno == EEXIST ? "something appeared at the name while it was written; left alone, "
                                              "nothing written"
                                            : "cannot be put in place: " + SystemError();
    return Drop(why);
  }
  if (existed_ && renameat(at_fd_, temp_.c_str(), at_fd_, name_.c_str()) != 0) {
    return Drop("cannot be put in place: " + SystemError());
  }
  temp_.clear();
  ReleaseLock();
  fsync(at_fd_ == AT_FDCWD ? dir_fd_ : at_fd_);
  return {};
}

std::string OutputFile::Commit() {
  if (std::string error = Finish(); !error.empty()) return error;
  return Place();
}

void OutputFile::Abandon() {
  if (error_.empty()) error_ = path_ + ": dropped; nothing written";
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  finished_ = true;
  if (!temp_.empty()) unlinkat(at_fd_, temp_.c_str(), 0);
  temp_.clear();
  ReleaseLock();
}

void OutputFile::ReleaseLock() {
  if (held_fd_ >= 0) close(held_fd_);
  held_fd_ = -1;
}

std::string WriteWholeFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                           const OutputRules& rules) {
  OutputFile file;
  if (std::string error = file.Open(path, rules); !error.empty()) return error;
  for (const auto& part : parts) {
    if (std::string error = file.Write(part); !error.empty()) return error;
  }
  return file.Commit();
}

std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, const OutputRules& rules) {
  return WriteWholeFile(path, std::span(&bytes, 1), rules);
}

}  // namespace glassmag::files
