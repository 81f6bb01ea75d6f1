/*
 * Reads and checks an asset set from a folder, chooses the set a run uses, and carries out the
 * one-shot asset commands. Findings from reading and from loading collect in one formats::Report.
 * Any error in that report discards the set and gives kExitSetUnusable. ReadAndCheckFolder serves
 * both the --assets choice and --check-assets. RunAssetCommand acts only on the first of its
 * options that is set, and returns nothing when none is, so the run goes on.
 */
#include "glassmag/own_set/set_commands.h"

#include <filesystem>
#include <string>

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/asset_load.h"
#include "glassmag/own_set/pack.h"

namespace glassmag::program {
namespace {

// The name a packed set carries: the folder it was packed from.
std::string SetLabel(const std::string& dir) {
  // Normalising first makes a trailing separator leave an empty filename: "a/sets/" becomes
  // "/cwd/a/sets/", its parent "/cwd/a/sets" is taken, and the label is "sets".
  std::filesystem::path path = std::filesystem::absolute(dir).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

// What still shows or plays, but maybe not as meant: said once, as the run
// starts; the notes (files taken from the magazine's own set) are left to
// --check-assets.
void PrintWarnings(const formats::Report& report, const std::string& dir, std::FILE* out) {
  // Only warnings are counted, so a report of notes alone prints nothing here.
  const std::size_t warnings = report.Count(formats::Severity::kWarning);
  if (warnings == 0) return;
  // The folder passes through ShownSafely each time it is printed.
  std::fprintf(out, "glassmag: the set in %s is used, with %zu warning%s (--check-assets %s lists every finding):\n",
               formats::ShownSafely(dir).c_str(), warnings, warnings == 1 ? "" : "s",
               formats::ShownSafely(dir).c_str());
  for (const formats::Finding& f : report.findings()) {
    if (f.severity == formats::Severity::kWarning) std::fprintf(out, "%s\n", formats::FormatFinding(f).c_str());
  }
}

}  // namespace

std::optional<formats::AssetSet> ReadAndCheckFolder(const std::string& dir, formats::Report& report) {
  formats::Report read;
  const formats::FileMap files = formats::ReadAssetDir(dir, read);
  for (const formats::Finding& f : read.findings()) {
    // Only an error on the folder itself stops the read. Errors on single files let loading go on.
    if (f.severity == formats::Severity::kError && f.file == dir) {  // not a folder, or it cannot be listed
      // The read findings still reach the caller's report before nothing is returned.
      report.Append(read);
      return std::nullopt;
    }
  }
  report.Append(read);
  // The files FilesWithErrors picks from the read report are handed to LoadChecked along with the
  // embedded set.
  return formats::LoadChecked(files, formats::FilesWithErrors(read), assets::EmbeddedSet(), report);
}

void PrintReport(const formats::Report& report, std::FILE* out) {
  std::fputs(report.Text().c_str(), out);
  const std::size_t errors = report.Count(formats::Severity::kError);
  const std::size_t warnings = report.Count(formats::Severity::kWarning);
  // Singular only for exactly one: for example "0 errors, 2 warnings: the set is usable".
  std::fprintf(out, "%zu error%s, %zu warning%s: %s\n", errors, errors == 1 ? "" : "s", warnings,
               warnings == 1 ? "" : "s", errors == 0 ? "the set is usable" : "the set cannot be used");
}

AssetChoice ChooseAssetSet(const Options& options, const Unpacked& packed) {
  AssetChoice choice;
  formats::Report report;
  // A folder given with --assets wins, and the packed set is then not looked at.
  if (!options.assets_dir.empty()) {
    choice.own = ReadAndCheckFolder(options.assets_dir, report);
  } else {
    // No whole packed set and no folder: an empty choice, with no findings and no exit code.
    if (!packed.files) return choice;
    // The unpacking findings (files past limits, names not of a set) come first, so the printed
    // report shows them before the loading findings.
    report.Append(packed.report);
    choice.own =
        formats::LoadChecked(*packed.files, formats::FilesWithErrors(packed.report), assets::EmbeddedSet(), report);
    // A heading only; the report itself follows from the error branch below.
    if (report.HasErrors()) std::fprintf(stderr, "glassmag: the set packed into this program cannot be used:\n");
  }
  // The findings are kept as text before any error handling, whether the set is usable or not.
  choice.findings = report.Text();
  // An error from either source drops the set even when LoadChecked returned one.
  if (report.HasErrors()) {
    PrintReport(report, stderr);
    choice.own.reset();
    choice.exit_code = kExitSetUnusable;
  } else if (!options.assets_dir.empty() && options.check_assets_dir.empty()) {
    PrintWarnings(report, options.assets_dir, stderr);
  }
  return choice;
}

void PrintTexts(const formats::AssetSet& set, std::FILE* out) {
  // The first heading has no blank line before it, so the output starts "[text 1]".
  for (std::size_t t = 0; t < formats::kTextCount; ++t) {
    // A heading line between texts, so that a reader (or a screen reader)
    // knows where one ends; the text itself is exactly what the page shows.
    std::fprintf(out, "%s[text %zu]\n", t == 0 ? "" : "\n", t + 1);
    const std::string text = formats::ShownText(set.texts[t], set.tables.charset, set.tables.code_page);
    std::fwrite(text.data(), 1, text.size(), out);
  }
}

std::optional<int> RunAssetCommand(const Options& options, const formats::AssetSet& set) {
  if (!options.check_assets_dir.empty()) {
    formats::Report report;
    // The returned set is ignored. Only the report decides the exit code: 1 on errors, 0
    // otherwise, so warnings alone do not fail.
    ReadAndCheckFolder(options.check_assets_dir, report);
    PrintReport(report, stdout);
    return report.HasErrors() ? kExitSetUnusable : 0;
  }
  if (!options.export_assets_dir.empty()) {
    const formats::FileMap exported = formats::ExportAssetSet(set, options.export_raw);
    const std::string error = formats::WriteAssetDir(exported, options.export_assets_dir, options.force);
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      return kExitAssetFileError;
    }
    std::fprintf(stderr, "glassmag: wrote %s (%zu files, the %s form)\n", options.export_assets_dir.c_str(),
                 exported.size(), options.export_raw ? "raw" : "editable");
    return 0;
  }
  if (options.print_texts) {
    PrintTexts(set, stdout);
    return 0;
  }
  if (!options.pack_path.empty()) {
    // Packing always exports the raw form, whatever --raw says, and labels it with the --assets
    // folder's name.
    const std::string error = WritePackedProgram(kSelfPath, formats::ExportAssetSet(set, /*raw=*/true),
                                                 SetLabel(options.assets_dir), options.pack_path, options.force);
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      return kExitAssetFileError;
    }
    std::fprintf(stderr, "glassmag: wrote %s\n", options.pack_path.c_str());
    return 0;
  }
  // Nothing was asked, and the caller runs the magazine.
  return std::nullopt;
}

}  // namespace glassmag::program
