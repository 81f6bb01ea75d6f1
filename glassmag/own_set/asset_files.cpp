/*
 * Turns an asset folder, or the set packed onto the running program, into a checked asset set, and
 * runs the one-shot asset commands. Folder reads and packed reads both end in LoadChecked, which
 * merges read and load findings into one report; PrintReport lists that report and closes it with
 * a count of errors and warnings. ChooseAssetSet picks the set for a run, and RunAssetCommand
 * carries out at most one command.
 */
#include "glassmag/own_set/asset_files.h"

#include <filesystem>
#include <set>
#include <string>

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/asset_load.h"
#include "glassmag/own_set/pack.h"

namespace glassmag::program {
namespace {

// The running program's own file, through Linux procfs: a set packed onto it is read from its end,
// and --pack copies its program part.
constexpr const char* kSelf = "/proc/self/exe";

std::size_t Count(const formats::Report& report, formats::Severity severity) {
  std::size_t n = 0;
  for (const formats::Finding& f : report.findings()) n += f.severity == severity ? 1 : 0;
  return n;
}

// Checks the files read into a set. A file that could not be read is named
// once, by its read error (in `read`), not again as missing; the other files
// are still checked, so one report names every fault of the set.
formats::AssetSet LoadChecked(const formats::FileMap& files, const formats::Report& read, formats::Report& report) {
  report.Append(read);
  std::set<std::string> unreadable;
  for (const formats::Finding& f : read.findings()) {
    if (f.severity == formats::Severity::kError) unreadable.insert(f.file);
  }
  formats::Report load;
  formats::AssetSet set = formats::LoadAssetSet(files, assets::EmbeddedSet(), load);
  for (const formats::Finding& f : load.findings()) {
    // Only notes about an unreadable file are dropped, because its read error already names it;
    // warnings and errors about it are kept.
    if (f.severity == formats::Severity::kNote && unreadable.count(f.file) != 0) continue;
    report.Add(f);
  }
  return set;
}

// The name a packed set carries: the folder it was packed from.
std::string SetLabel(const std::string& dir) {
  std::filesystem::path path = std::filesystem::absolute(dir).lexically_normal();
  // A trailing separator leaves an empty filename: "mine/" becomes "/cwd/mine/", whose parent
  // "/cwd/mine" gives "mine"; "." normalizes to "/cwd/" and gives "cwd".
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

}  // namespace

std::optional<formats::AssetSet> ReadAndCheckFolder(const std::string& dir, formats::Report& report) {
  formats::Report read;
  const formats::FileMap files = formats::ReadAssetDir(dir, read);
  for (const formats::Finding& f : read.findings()) {
    // An error filed against the folder itself means nothing in it was listed, so loading is
    // skipped and no set is returned.
    if (f.severity == formats::Severity::kError && f.file == dir) {  // not a folder, or it cannot be listed
      report.Append(read);
      return std::nullopt;
    }
  }
  return LoadChecked(files, read, report);
}

void PrintReport(const formats::Report& report, std::FILE* out) {
  for (const formats::Finding& f : report.findings()) std::fprintf(out, "%s\n", formats::FormatFinding(f).c_str());
  const std::size_t errors = Count(report, formats::Severity::kError);
  const std::size_t warnings = Count(report, formats::Severity::kWarning);
  // With 1 error and 2 warnings this prints "1 error, 2 warnings: the set cannot be used".
  std::fprintf(out, "%zu error%s, %zu warning%s: %s\n", errors, errors == 1 ? "" : "s", warnings,
               warnings == 1 ? "" : "s", errors == 0 ? "the set is usable" : "the set cannot be used");
}

AssetChoice ChooseAssetSet(const Options& options) {
  AssetChoice choice;
  formats::Report report;
  if (options.watch && !DescribePackedSet(kSelf).empty()) {
    std::fprintf(stderr,
                 "glassmag: --watch follows a folder while you edit it, and this packed magazine carries its set "
                 "inside, where it cannot change: run glassmag itself with --assets DIR --watch\n");
    choice.exit_code = kExitUsage;
    return choice;
  }
  // A folder given with --assets is used instead of any set packed into this program.
  if (!options.assets_dir.empty()) {
    choice.own = ReadAndCheckFolder(options.assets_dir, report);
  } else {
    const Unpacked packed = ReadPackedSet(kSelf);
    if (!packed.error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", packed.error.c_str());
      choice.exit_code = kExitSetUnusable;
      return choice;
    }
    // No set is packed onto this program: own stays empty and exit_code stays 0.
    if (!packed.files) return choice;
    choice.own = LoadChecked(*packed.files, packed.report, report);
    if (report.HasErrors()) std::fprintf(stderr, "glassmag: the set packed into this program cannot be used:\n");
  }
  // A set with any error is never handed on; its whole report goes to stderr, and the exit code is
  // kExitSetUnusable.
  if (report.HasErrors()) {
    PrintReport(report, stderr);
    choice.own.reset();
    choice.exit_code = kExitSetUnusable;
  }
  return choice;
}

void PrintTexts(const formats::AssetSet& set, std::FILE* out) {
  // For two texts the output is "[text 1]\n", text 1, "\n[text 2]\n", text 2, so a blank line
  // shows only when a text ends with a newline.
  for (std::size_t t = 0; t < formats::kTextCount; ++t) {
    // A heading line between texts, so that a reader (or a screen reader)
    // knows where one ends; the text itself is exactly what the page shows.
    std::fprintf(out, "%s[text %zu]\n", t == 0 ? "" : "\n", t + 1);
    const std::string text = formats::ShownText(set.texts[t], set.tables.charset);
    // fwrite writes the text's bytes as they are, including zero bytes, which %s would stop at.
    std::fwrite(text.data(), 1, text.size(), out);
  }
}

std::optional<int> RunAssetCommand(const Options& options, const formats::AssetSet& set) {
  // Only the first command given runs, in this order: --check-assets, --export-assets,
  // --print-texts, --pack; nullopt means none was given.
  if (!options.check_assets_dir.empty()) {
    formats::Report report;
    ReadAndCheckFolder(options.check_assets_dir, report);
    PrintReport(report, stdout);
    return report.HasErrors() ? kExitSetUnusable : 0;
  }
  if (!options.export_assets_dir.empty()) {
    const std::string error = formats::WriteAssetDir(formats::ExportAssetSet(set, options.export_raw),
                                                     options.export_assets_dir, options.force);
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      return kExitAssetFileError;
    }
    return 0;
  }
  if (options.print_texts) {
    PrintTexts(set, stdout);
    return 0;
  }
  if (!options.pack_path.empty()) {
    // Packed entries are always exported raw, and the label is the name of the --assets folder.
    const std::string error = WritePackedProgram(kSelf, formats::ExportAssetSet(set, /*raw=*/true),
                                                 SetLabel(options.assets_dir), options.pack_path, options.force);
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      return kExitAssetFileError;
    }
    std::fprintf(stderr, "glassmag: wrote %s\n", options.pack_path.c_str());
    return 0;
  }
  return std::nullopt;
}

}  // namespace glassmag::program
