// --watch: the asset set of --assets DIR read and checked again whenever a
// file of it is saved, and the magazine started again at the screen the
// change touches. A set with errors is reported and the last good set runs
// on; so does a folder that is gone, until a folder has its name again
// (the watch follows the name, not the folder first seen under it). The window asks once a frame; a test asks the same
// way without one. The magazine itself knows nothing of this: each start is a fresh machine.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "formats/asset_set.h"
#include "host/run/machine.h"
#include "host/run/screen_start.h"
#include "host/watch/folder_watch.h"

namespace glassmag::program {

class WatchSession {
 public:
  // `running`: the set the first run uses, read from `dir`, with the
  // findings already printed for it. Findings and what happened go to
  // `messages` (standard error).
  WatchSession(std::string dir, formats::AssetSet running, std::string findings, host::FolderWatch::Method method,
               std::FILE* messages);

  const formats::AssetSet& running() const { return *running_; }
  host::FolderWatch::Method method() const { return watch_.method(); }

  // Once a frame of the run of `showing`: reads the set again once a save
  // has settled. True when a good set that differs from the one running
  // waits: end this run, then call StartNext.
  bool Check(host::Machine& showing);

  // After the run that Check ended: the waiting set becomes the one
  // running (the old machine must be gone), and the screen to start at.
  host::Screen StartNext();

  // A short line for the window's title bar while the last save could not
  // be used or the folder is missing; empty once a good one came.
  const std::string& status() const { return status_; }

 private:
  void Reload(host::Machine& showing);
  void Missing();

  std::string dir_;
  host::FolderWatch watch_;
  std::FILE* messages_;
  std::unique_ptr<formats::AssetSet> running_;
  std::unique_ptr<formats::AssetSet> next_;
  host::Screen next_screen_;
  std::string status_;
  std::string last_report_;  // the findings printed last, so that a save that changes none says so in one line
};

}  // namespace glassmag::program
