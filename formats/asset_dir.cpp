/*
 * Reads an asset set's files from a folder and writes an exported set back into one without losing
 * what is there. ReadAssetDir lists the folder, skips temporaries, asks TakesFile about each name,
 * and reads accepted files with ReadSetFile, which refuses anything but plain files and explains
 * broken links. WriteAssetDir sends a missing folder to WriteNewDir, which fills a locked
 * temporary folder beside the target and places it with PlaceNew. For an existing folder, MakePlan
 * first sorts every name into files to write, remove, report or refuse. Then WriteThenPlace writes
 * all temporaries before placing any, and leftover set files are unlinked last.
 */
#include "formats/asset_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "files/existing.h"
#include "files/output_file.h"
#include "files/temporary.h"
#include "formats/catalogue.h"
#include "formats/settings.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlainFile = "a plain file, or a link to one";

// Why `path` (named `name` in findings) could not be opened: a link that
// leads nowhere or loops is said so, with where it points.
void ReportOpenError(const std::string& path, const std::string& name, int error, Report& report) {
  // With `ec` given, a failed lookup gives a non-link or empty result instead of an exception.
  // symlink_status does not follow the link, so a dangling link still counts as a link.
  std::error_code ec;
  const bool link = fs::is_symlink(fs::symlink_status(path, ec));
  const std::string target = link ? fs::read_symlink(path, ec).string() : std::string();
  // For a link, ENOENT means its target is missing, and ELOOP means the chain of links loops or
  // runs too deep.
  if (link && error == ENOENT) {
    report.Error(name, "", "a symbolic link to \"" + target + "\", which leads nowhere", kPlainFile);
  } else if (link && error == ELOOP) {
    report.Error(name, "", "a symbolic link to \"" + target + "\" that loops back on itself", kPlainFile);
  } else {
    // The filesystem calls above may have changed errno, so the saved error is put back before the
    // message is built.
    errno = error;
    report.Error(name, "", "cannot be read: " + files::SystemError());
  }
}

// Every name a set's file may have, in either form.
const std::set<std::string>& SetFileNames() {
  // Built once, on the first call; a name shared by both forms of an entry is stored once.
  static const std::set<std::string> names = [] {
    std::set<std::string> all;
    for (const CatalogueEntry& e : Catalogue()) {
      all.insert(e.raw_file);
      all.insert(e.editable_file);
    }
    return all;
  }();
  return names;
}

// What a set file left in the folder would do to the exported set.
std::string LeftoverEffect(const std::string& name, const FileMap& files) {
  const CatalogueEntry* e = FindByFile(name);
  // For example, an editable file left in a folder that is getting the raw file would be read in
  // its place; any other leftover would just be read along with the set.
  if (e != nullptr && name == e->editable_file && files.count(e->raw_file) != 0) {
    return Say("left there, it would be used instead of ", e->raw_file);
  }
  return "left there, it would be read with the set";
}

// Only `refused` stops a write even with force; `in_way` lines stop it without force; `remove` is
// unlinked only after every write is placed.
struct Plan {
  std::vector<std::string> write;    // absent or different
  std::vector<std::string> remove;   // leftovers of the other form
  std::vector<std::string> in_way;   // lines for the message
  std::vector<std::string> refused;  // links and other kinds: never touched
};

constexpr const char* kElsewhere = "export elsewhere";

Plan MakePlan(int dir_fd, const std::string& dir, const FileMap& files) {
  Plan plan;
  auto at = [&](const std::string& name) { return (fs::path(dir) / name).string(); };
  for (const auto& [name, data] : files) {
    const std::span<const std::uint8_t> part(data);
    // A state other than those tested below leaves the name out of every list, so it is neither
    // written nor reported.
    const files::Inspected what = files::Inspect(dir_fd, name, files::Parts(&part, 1));
    if (!what.error.empty() || what.state == files::Existing::kLink || what.state == files::Existing::kNotPlain) {
      plan.refused.push_back(files::Refusal(at(name), what, kElsewhere));
    } else if (what.state == files::Existing::kNone) {
      plan.write.push_back(name);
    } else if (what.state == files::Existing::kDiffers) {
      plan.write.push_back(name);
      plan.in_way.push_back(at(name) + ": would be replaced (it holds other bytes than the export writes)");
    }
  }
  // This second pass looks only at set file names the export does not write, which are the other
  // form's files.
  for (const std::string& name : SetFileNames()) {
    if (files.count(name) != 0) continue;
    // No bytes are given, so only whether the name exists, and as what, matters here.
    const files::Inspected what = files::Inspect(dir_fd, name, {});
    if (what.state == files::Existing::kNone && what.error.empty()) continue;
    if (!what.error.empty() || what.state == files::Existing::kLink || what.state == files::Existing::kNotPlain) {
      plan.refused.push_back(files::Refusal(at(name), what, kElsewhere));
      continue;
    }
    plan.remove.push_back(name);
    plan.in_way.push_back(at(name) + ": would be removed (the export does not write it; " +
                          LeftoverEffect(name, files) + ")");
  }
  return plan;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Writes every file of `names` beside its name in `dir_fd`, then puts each
// in place. Nothing is put in place unless every file was written whole.
// `untouched` says, after a failed write, that the target is as it was.
std::string WriteThenPlace(int dir_fd, const std::string& dir, const FileMap& files,
                           const std::vector<std::string>& names, const std::string& untouched) {
  // Each OutputFile sits behind a unique_ptr, so the objects keep their addresses as the vector
  // grows.
  std::vector<std::unique_ptr<files::OutputFile>> outputs;
  for (const std::string& name : names) {
    auto& out = outputs.emplace_back(std::make_unique<files::OutputFile>());
    // The second argument names the file in `dir_fd`; the third is the path used in messages.
    std::string error = out->OpenAt(dir_fd, name, (fs::path(dir) / name).string(), {.streams = false});
    if (error.empty()) error = out->Write(files.at(name));
    if (error.empty()) error = out->Finish();
    if (!error.empty()) return error + "\n" + untouched;  // the temporaries go with `outputs`
  }
  // Placing starts only once every file is finished. A failed Place returns at once, and files
  // placed before it stay in place, with no untouched note.
  for (auto& out : outputs) {
    if (std::string error = out->Place(); !error.empty()) return error;
  }
  return {};
}

// A folder that does not exist yet: written whole under a temporary name
// beside it, then renamed to its name.
std::string WriteNewDir(const FileMap& files, const std::string& dir) {
  // For example, "a/b/" normalises to a path with an empty filename, so the target becomes "a/b",
  // the parent "a" and the name "b". A bare "mymag" has an empty parent, which becomes ".".
  fs::path target = fs::path(dir).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();  // "mymag/"
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  // Only the parents are made here; the target appears only through PlaceNew.
  fs::create_directories(parent, ec);
  if (ec) return parent.string() + ": cannot make the folder: " + ec.message();
  const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return parent.string() + ": cannot be opened: " + files::SystemError();
  const std::string name = target.filename().string();
  // Stale temporaries for this name are cleared before a new one is made.
  files::RemoveStaleTemporaries(parent_fd, name);
  std::string temp;
  const int temp_fd = files::CreateTemporaryFolder(parent_fd, name, temp);
  if (temp_fd < 0) {
    const std::string error = dir + ": cannot make a temporary folder beside it: " + files::SystemError();
    close(parent_fd);
    return error;
  }
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  // The files go into the temporary folder, while `dir` is only used in messages.
  std::string written = WriteThenPlace(temp_fd, dir, files, names, dir + " was not made");
  if (written.empty() && files::PlaceNew(parent_fd, temp, name) != 0) {
    written = dir + (errno == EEXIST ? ": something appeared at the name while it was written; left alone, nothing "
                                       "written"
                                     : ": cannot be put in place: " + files::SystemError());
  }
  // After success the temporary name no longer exists, so this runs only on failure.
  if (!written.empty()) fs::remove_all(parent / temp, ec);  // ours alone: made above
  close(parent_fd);
  // temp_fd is closed last, and with it goes the folder's lock, which was held through placing.
  close(temp_fd);
  return written;
}

}  // namespace

bool ReadSetFile(const std::string& path, const std::string& name, Bytes& out, Report& report) {
  // O_NONBLOCK: a FIFO under a set file's name must not stop the check.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ReportOpenError(path, name, errno, report);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    report.Error(name, "", "cannot be read: " + files::SystemError());
  } else if (!S_ISREG(st.st_mode)) {
    report.Error(name, "", "not a plain file but " + files::FileKind(st.st_mode), kPlainFile);
  } else if (TakesFile(name, static_cast<std::uintmax_t>(st.st_size), report)) {
    out.assign(static_cast<std::size_t>(st.st_size), 0);
    std::size_t at = 0;
    while (at < out.size()) {
      const ssize_t got = read(fd, out.data() + at, out.size() - at);
      if (got < 0 && errno == EINTR) continue;
      // A read of 0 means the file ended early (it shrank), which the length check below reports.
      // A file that grew is read only up to its fstat size.
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    ok = at == out.size();
    if (!ok) report.Error(name, "", "cannot be read (it changed while being read)");
  }
  close(fd);
  return ok;
}

FileMap ReadAssetDir(const std::string& dir, Report& report) {
  FileMap files;
  std::error_code ec;
  // is_directory follows links, so a link to a folder is read as that folder.
  if (!fs::is_directory(dir, ec)) {
    struct stat st {};
    const bool there = stat(dir.c_str(), &st) == 0;
    const std::string why = there             ? "not a folder"
                            : errno == ENOENT ? "does not exist"
                                              : "cannot be looked at: " + files::SystemError();
    report.Error(dir, "", why, "a folder of asset files");
    return files;
  }
  fs::directory_iterator it(dir, ec);
  // increment(ec) ends the loop with `ec` set instead of throwing; files read before the failure
  // stay in `files`.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (files::IsTemporaryName(name)) continue;  // a file being written, or one a killed run left
    // The size 0 lets only the name be refused here; the real size is checked in ReadSetFile.
    if (!TakesFile(name, 0, report)) continue;   // no set file's name: noted, never opened
    Bytes data;
    if (ReadSetFile(it->path().string(), name, data, report)) files[name] = std::move(data);
  }
  if (ec) report.Error(dir, "", "cannot be listed: " + ec.message());
  return files;
}

std::string WriteAssetDir(const FileMap& files, const std::string& dir, bool force) {
  struct stat st {};
  // stat follows links, so a dangling link fails with ENOENT; Inspect looks at the name itself
  // first, so such a link is refused rather than written through.
  if (stat(dir.c_str(), &st) != 0) {
    const int error = errno;
    const files::Inspected what = files::Inspect(AT_FDCWD, dir, {});
    if (what.state == files::Existing::kLink) return files::Refusal(dir, what, kElsewhere);
    if (error == ENOENT) return WriteNewDir(files, dir);
    errno = error;
    return dir + ": cannot be looked at: " + files::SystemError();
  }
  if (!S_ISDIR(st.st_mode)) return dir + ": not a folder";
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return dir + ": cannot be opened: " + files::SystemError();
  const Plan plan = MakePlan(dir_fd, dir, files);
  std::string error;
  // Refusals always stop the write; files in the way stop it only without force.
  if (!plan.refused.empty() || (!plan.in_way.empty() && !force)) {
    error = dir + ": nothing written:" + Lines(plan.refused);
    // With force, the in_way lines are left out, since those files will be replaced or removed.
    if (!force) error += Lines(plan.in_way);
    if (!plan.in_way.empty() && !force) error += "\ngive --force to replace or remove the files listed above";
  }
  if (error.empty()) error = WriteThenPlace(dir_fd, dir, files, plan.write, dir + " is as it was");
  if (error.empty()) {
    // Removals run only after every write is placed; the loop goes on after a failed unlink, and
    // `error` keeps the last failure.
    for (const std::string& name : plan.remove) {
      if (unlinkat(dir_fd, name.c_str(), 0) != 0)
        error = (fs::path(dir) / name).string() + ": cannot be removed: " + files::SystemError();
    }
    // The folder is synced so that the renames and unlinks reach the disk.
    fsync(dir_fd);
  }
  close(dir_fd);
  return error;
}

}  // namespace glassmag::formats
