// Watching a folder for files saved into it, for the maker's loop (--watch).
//
// The folder is watched, not the files: most editors save by writing a new
// file and renaming it over the old one, which leaves a watch on the old
// file looking at a file nobody uses any more. Changes are handed out once
// the folder has been quiet for a short while, so a file still being
// written is read when it is complete; a writer that pauses longer is seen
// twice, and the second look reads the whole file.
//
// The same holds one level up: the folder is known by its name, not by the
// folder that had the name when the watch began. A folder moved away and a
// fresh export, an unzip or a checkout put in its place, a link pointed
// elsewhere: from then on the folder that has the name now is watched, and
// the one moved away is not.
//
// inotify tells the kernel's news as it happens (the folder for its files,
// the folder that holds it for its name); where it cannot be had (another
// system, no watches left) the name's folder and its files' names, sizes
// and times are compared every kPollInterval instead. Poll never blocks:
// the caller asks at its own pace (the window once a frame), and between
// calls nothing runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace glassmag::host {

class FolderWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kQuiet = std::chrono::milliseconds(150);
  static constexpr auto kPollInterval = std::chrono::milliseconds(250);

  enum class Method { kNotify, kPolling };

  // Starts watching `folder`; `method` kPolling skips inotify (the fallback,
  // also for tests).
  explicit FolderWatch(std::string folder, Method method = Method::kNotify);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  Method method() const { return method_; }

  // The names of files changed, added or removed since the last answer,
  // once nothing has changed for kQuiet; empty while nothing has settled.
  // An empty name stands for the folder itself: another folder has the name
  // now, or none has (missing() says which).
  std::vector<std::string> Poll(Clock::time_point now = Clock::now());

  // Whether no folder had the name at the last look (removed, moved away,
  // a link to nothing); it is looked for again every kPollInterval, and at
  // once when the folder that holds the name says it came.
  bool missing() const { return missing_; }

  // Sleeps until the system has news of the folder, a change waiting is
  // due, or `most` has passed, whichever comes first; Poll says what. For a
  // caller with nothing else to do: asleep, not spinning.
  void Wait(std::chrono::milliseconds most);

 private:
  struct Seen {
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  using Listing = std::map<std::string, Seen>;
  using Identity = std::pair<dev_t, ino_t>;

  bool StartNotify();
  void Resolve(Clock::time_point now);
  void ReadNotify(Clock::time_point now);
  void Rescan(Clock::time_point now);
  Listing List() const;
  std::optional<Identity> Identify() const;
  void Note(const std::string& name, Clock::time_point now);

  std::string folder_;
  std::string parent_;  // the folder that holds the name; empty where none can be told (".", "/")
  std::string name_;    // the folder's name in parent_
  Method method_;
  int notify_fd_ = -1;
  int watch_ = -1;         // the folder that has the name; -1 while none has
  int parent_watch_ = -1;  // parent_, for the name coming and going
  bool missing_ = false;
  std::optional<Identity> identity_;  // polling: the folder that had the name at the last look
  Listing listing_;                   // polling: the folder as last seen
  Clock::time_point next_scan_{};
  std::set<std::string> pending_;
  Clock::time_point last_change_{};
};

}  // namespace glassmag::host
