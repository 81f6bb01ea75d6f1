#include "glassmag/watch_session.h"

#include "formats/catalogue.h"
#include "formats/finding.h"
#include "glassmag/own_set/set_commands.h"

namespace glassmag::program {
namespace {

// Whether any name is a file of a set (either form, magazine.ini) or the
// folder itself: an editor's swap and backup files are no reason to read
// the set again.
bool SetFileAmong(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty() || formats::FindByFile(name) != nullptr) return true;
  }
  return false;
}

}  // namespace

WatchSession::WatchSession(std::string dir, formats::AssetSet running, std::string findings,
                           host::FolderWatch::Method method, std::FILE* messages)
    : dir_(std::move(dir)),
      watch_(dir_, method),
      messages_(messages),
      running_(std::make_unique<formats::AssetSet>(std::move(running))),
      // A save that leaves the findings as they were does not print them again.
      last_report_(std::move(findings)) {
  std::fprintf(messages_, "glassmag: watching %s (%s): save a file of the set and the magazine starts again there\n",
               dir_.c_str(),
               watch_.method() == host::FolderWatch::Method::kNotify ? "inotify" : "looking every 250 ms");
}

bool WatchSession::Check(host::Machine& showing) {
  if (next_) return true;
  const std::vector<std::string> names = watch_.Poll();
  if (names.empty() || !SetFileAmong(names)) return false;
  if (watch_.missing()) {
    Missing();
    return false;
  }
  Reload(showing);
  return next_ != nullptr;
}

void WatchSession::Reload(host::Machine& showing) {
  formats::Report report;
  std::optional<formats::AssetSet> set = ReadAndCheckFolder(dir_, report);
  const std::string findings = report.Text();
  const bool same_findings = findings == last_report_;
  last_report_ = findings;
  if (!set || report.HasErrors()) {
    // Said once per new set of findings: a writer that pauses is not a flood.
    if (!same_findings) {
      std::fprintf(messages_, "glassmag: %s: the set as saved now cannot be used; the last good set runs on:\n",
                   dir_.c_str());
      PrintReport(report, messages_);
    }
    const std::size_t errors = report.Count(formats::Severity::kError);
    status_ = std::to_string(errors) + (errors == 1 ? " error" : " errors") + " in " + dir_ +
              ": the last good set runs on (the terminal lists them)";
    return;
  }
  const bool was_broken = !status_.empty();
  status_.clear();
  if (!same_findings && !findings.empty()) std::fputs(findings.c_str(), messages_);
  const std::optional<host::Screen> touched = host::ScreenTouched(*running_, *set, host::ScreenShowing(showing));
  if (!touched) {
    if (was_broken) std::fprintf(messages_, "glassmag: %s: usable again, as the set running\n", dir_.c_str());
    return;
  }
  next_ = std::make_unique<formats::AssetSet>(std::move(*set));
  next_screen_ = *touched;
  std::fprintf(messages_, "glassmag: %s: starting again at %s\n", dir_.c_str(), host::ScreenName(next_screen_).c_str());
}

// The name stands for no folder now (moved away, removed, a link to
// nothing): whatever comes under it next is read, and until then the set
// running stays.
void WatchSession::Missing() {
  const std::string status = dir_ + " is missing: the last good set runs on";
  if (status_ == status) return;
  status_ = status;
  last_report_.clear();  // a folder that comes back says what it holds
  std::fprintf(messages_,
               "glassmag: %s is missing (moved away or removed): the last good set runs on, and a folder put there "
               "under that name is read\n",
               dir_.c_str());
}

host::Screen WatchSession::StartNext() {
  if (next_) running_ = std::move(next_);
  return next_screen_;
}

}  // namespace glassmag::program
