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
#include <thread>

namespace glassmag::host {
namespace {

// Everything that can leave a file of the folder with other contents: a
// write (seen again when it closes), a new name (an editor's rename over the
// old file), a removal, new times or rights; and the folder itself going.
constexpr std::uint32_t kNotifyMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

FolderWatch::FolderWatch(std::string folder, Method method) : folder_(std::move(folder)), method_(method) {
  if (method_ == Method::kNotify && !StartNotify()) method_ = Method::kPolling;
  if (method_ == Method::kPolling) listing_ = List();
}

FolderWatch::~FolderWatch() {
  if (notify_fd_ >= 0) close(notify_fd_);
}

bool FolderWatch::StartNotify() {
  notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_fd_ < 0) return false;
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

void FolderWatch::ReadNotify(Clock::time_point now) {
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t got = read(notify_fd_, buffer.data(), buffer.size());
    if (got <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if ((event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
        Note("", now);  // lost news, or the folder went: look at everything again
        if ((event.mask & IN_IGNORED) != 0) watch_ = -1;
        continue;
      }
      if (event.len > 0) Note(std::string(name, strnlen(name, event.len)), now);
    }
  }
  // The folder was moved away or removed: watch whatever stands under its
  // name now, once one stands there again.
  if (watch_ < 0 && now >= next_scan_) {
    next_scan_ = now + kPollInterval;
    watch_ = inotify_add_watch(notify_fd_, folder_.c_str(), kNotifyMask);
    if (watch_ >= 0) Note("", now);
  }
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

void FolderWatch::Rescan(Clock::time_point now) {
  if (now < next_scan_) return;
  next_scan_ = now + kPollInterval;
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
  if (method_ == Method::kPolling || watch_ < 0) {
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        wait, std::chrono::duration_cast<std::chrono::milliseconds>(kPollInterval)));
    return;
  }
  pollfd fd{notify_fd_, POLLIN, 0};
  poll(&fd, 1, static_cast<int>(wait.count()));
}

}  // namespace glassmag::host
