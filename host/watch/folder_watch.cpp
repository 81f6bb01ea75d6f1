#include "host/watch/folder_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace glassmag::host {
namespace {

// Everything that can leave a file of the folder with other contents: a
// write (seen again when it closes), a new name (an editor's rename over the
// old file), a removal, new times or rights; and the folder itself going.
constexpr std::uint32_t kNotifyMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Of the folder that holds the name: every way a name comes and goes (a
// link counts, as it may lead to another folder), and that folder going.
constexpr std::uint32_t kParentMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The folder that holds `folder` and its name there; no parent where the
// name says nothing of a folder ("." or "..", the root).
std::pair<std::string, std::string> ParentAndName(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::filesystem::path path(folder);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  return {path.has_parent_path() ? path.parent_path().string() : ".", name};
}

}  // namespace

FolderWatch::FolderWatch(std::string folder, Method method) : folder_(std::move(folder)), method_(method) {
  std::tie(parent_, name_) = ParentAndName(folder_);
  if (method_ == Method::kNotify && !StartNotify()) method_ = Method::kPolling;
  if (method_ == Method::kPolling) {
    listing_ = List();
    identity_ = Identify();
    missing_ = !identity_;
  }
}

FolderWatch::~FolderWatch() {
  if (notify_fd_ >= 0) close(notify_fd_);
}

bool FolderWatch::StartNotify() {
  notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_fd_ < 0) return false;
  if (!parent_.empty()) parent_watch_ = inotify_add_watch(notify_fd_, parent_.c_str(), kParentMask);
  watch_ = inotify_add_watch(notify_fd_, folder_.c_str(), kNotifyMask);
  if (watch_ >= 0) return true;
  close(notify_fd_);
  notify_fd_ = -1;
  return false;
}

void FolderWatch::Note(const std::string& name, Clock::time_point now) {
  pending_.insert(name);
  last_change_ = now;
}

// Watches whatever folder has the name now. The kernel hands back the same
// watch for the same folder, so a new number means another folder: the old
// one is let go (its news no longer counts) and everything is looked at
// again.
void FolderWatch::Resolve(Clock::time_point now) {
  next_scan_ = now + kPollInterval;
  if (!parent_.empty()) {
    const int parent = inotify_add_watch(notify_fd_, parent_.c_str(), kParentMask);
    if (parent_watch_ >= 0 && parent != parent_watch_) inotify_rm_watch(notify_fd_, parent_watch_);
    parent_watch_ = parent;
  }
  const int folder = inotify_add_watch(notify_fd_, folder_.c_str(), kNotifyMask);
  if (folder == watch_ && (folder >= 0 || missing_)) return;  // the same folder, or still none
  if (watch_ >= 0 && watch_ != parent_watch_) inotify_rm_watch(notify_fd_, watch_);
  watch_ = folder;
  missing_ = folder < 0;
  Note("", now);
}

void FolderWatch::ReadNotify(Clock::time_point now) {
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t got = read(notify_fd_, buffer.data(), buffer.size());
    if (got <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* text = buffer.data() + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      const std::string name = event.len > 0 ? std::string(text, strnlen(text, event.len)) : std::string();
      if ((event.mask & IN_Q_OVERFLOW) != 0) {  // news lost: look at everything again
        Note("", now);
        Resolve(now);
      } else if (event.wd == parent_watch_) {
        if ((event.mask & IN_IGNORED) != 0) parent_watch_ = -1;
        if ((event.mask & kSelfGone) != 0 || name == name_) Resolve(now);
      } else if (event.wd == watch_) {
        if ((event.mask & IN_IGNORED) != 0) watch_ = -1;
        if ((event.mask & kSelfGone) != 0) {
          Resolve(now);
        } else if (!name.empty()) {
          Note(name, now);
        }
      }  // else a folder that had the name once: not ours any more
    }
  }
  // A link to nothing, or a folder the parent's watch cannot see coming.
  if ((missing_ || parent_watch_ < 0) && now >= next_scan_) Resolve(now);
}

FolderWatch::Listing FolderWatch::List() const {
  Listing listing;
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return listing;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Through a link, as the set's reader reads it.
    if (stat((folder_ + "/" + name).c_str(), &st) != 0 && lstat((folder_ + "/" + name).c_str(), &st) != 0) continue;
    listing[name] = {static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
                     static_cast<std::uint64_t>(st.st_ino)};
  }
  closedir(dir);
  return listing;
}

std::optional<FolderWatch::Identity> FolderWatch::Identify() const {
  struct stat st {};
  if (stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

void FolderWatch::Rescan(Clock::time_point now) {
  if (now < next_scan_) return;
  next_scan_ = now + kPollInterval;
  if (std::optional<Identity> identity = Identify(); identity != identity_) {
    identity_ = identity;
    missing_ = !identity_;
    Note("", now);
  }
  Listing listing = List();
  for (const auto& [name, seen] : listing) {
    const auto before = listing_.find(name);
    if (before == listing_.end() || !(before->second == seen)) Note(name, now);
  }
  for (const auto& [name, seen] : listing_) {
    if (listing.count(name) == 0) Note(name, now);
  }
  listing_ = std::move(listing);
}

std::vector<std::string> FolderWatch::Poll(Clock::time_point now) {
  if (method_ == Method::kNotify) {
    ReadNotify(now);
  } else {
    Rescan(now);
  }
  if (pending_.empty() || now - last_change_ < kQuiet) return {};
  std::vector<std::string> names(pending_.begin(), pending_.end());
  pending_.clear();
  return names;
}

void FolderWatch::Wait(std::chrono::milliseconds most) {
  auto wait = most;
  if (!pending_.empty()) {
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(last_change_ + kQuiet - Clock::now());
    wait = std::clamp(due, std::chrono::milliseconds(0), most);
  }
  const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(kPollInterval);
  if (method_ == Method::kPolling) {
    std::this_thread::sleep_for(std::min(wait, interval));
    return;
  }
  // While the name is missing it is looked for again at the polling pace.
  if (missing_ || parent_watch_ < 0) wait = std::min(wait, interval);
  pollfd fd{notify_fd_, POLLIN, 0};
  poll(&fd, 1, static_cast<int>(wait.count()));
}

}  // namespace glassmag::host
