/*
 * Chooses the asset set the program runs with: from the directory in the options, or else from a
 * set packed onto the program's own executable, loaded with the embedded set passed in.
 * ChooseAssetSet gives back an AssetChoice whose own set stays empty when nothing is packed or the
 * set has errors, with exit_code set when the set is unusable. RunAssetCommand runs the check,
 * export or pack command and returns its exit code, or nullopt when none was asked for.
 */
#include "host/asset_files.h"

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/asset_load.h"
#include "host/pack.h"

namespace glassmag::host {
namespace {

// The running program's own file on Linux: reading a packed set and writing a packed program both
// start from it.
constexpr const char* kSelf = "/proc/self/exe";

std::size_t Count(const formats::Report& report, formats::Severity severity) {
  std::size_t n = 0;
  for (const formats::Finding& f : report.findings()) n += f.severity == severity ? 1 : 0;
  return n;
}

}  // namespace

void PrintReport(const formats::Report& report, std::FILE* out) {
  for (const formats::Finding& f : report.findings()) std::fprintf(out, "%s\n", formats::FormatFinding(f).c_str());
  const std::size_t errors = Count(report, formats::Severity::kError);
  const std::size_t warnings = Count(report, formats::Severity::kWarning);
  // For example, one error and no warnings print "1 error, 0 warnings: the set cannot be used".
  std::fprintf(out, "%zu error%s, %zu warning%s: %s\n", errors, errors == 1 ? "" : "s", warnings,
               warnings == 1 ? "" : "s", errors == 0 ? "the set is usable" : "the set cannot be used");
}

AssetChoice ChooseAssetSet(const Options& options) {
  AssetChoice choice;
  formats::Report report;
  if (!options.assets_dir.empty()) {
    const formats::FileMap files = formats::ReadAssetDir(options.assets_dir, report);
    // The set is loaded only when reading the directory reported no errors.
    if (!report.HasErrors()) choice.own = formats::LoadAssetSet(files, assets::EmbeddedSet(), report);
  } else {
    const Unpacked packed = ReadPackedSet(kSelf);
    if (!packed.error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", packed.error.c_str());
      choice.exit_code = kExitSetUnusable;
      return choice;
    }
    // No error and no files means nothing is packed: the choice goes back with no own set and its
    // default exit code.
    if (!packed.files) return choice;
    choice.own = formats::LoadAssetSet(*packed.files, assets::EmbeddedSet(), report);
  }
  if (report.HasErrors()) {
    PrintReport(report, stderr);
    // A set with errors is never handed back, only the unusable exit code.
    choice.own.reset();
    choice.exit_code = kExitSetUnusable;
  }
  return choice;
}

std::optional<int> RunAssetCommand(const Options& options, const formats::AssetSet& set) {
  if (!options.check_assets_dir.empty()) {
    formats::Report report;
    const formats::FileMap files = formats::ReadAssetDir(options.check_assets_dir, report);
    // Only the report matters here, so the loaded set is discarded.
    if (!report.HasErrors()) formats::LoadAssetSet(files, assets::EmbeddedSet(), report);
    PrintReport(report, stdout);
    return report.HasErrors() ? kExitSetUnusable : 0;
  }
  if (!options.export_assets_dir.empty()) {
    const std::string error =
        formats::WriteAssetDir(formats::ExportAssetSet(set, options.export_raw), options.export_assets_dir);
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      return kExitAssetFileError;
    }
    return 0;
  }
  if (!options.pack_path.empty()) {
    // Packing always exports raw, whatever export_raw says.
    const std::string error = WritePackedProgram(kSelf, formats::ExportAssetSet(set, /*raw=*/true), options.pack_path);
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: %s\n", error.c_str());
      return kExitAssetFileError;
    }
    std::fprintf(stderr, "glassmag: wrote %s\n", options.pack_path.c_str());
    return 0;
  }
  // Only the first command in the order check, export, pack runs; nullopt when none was given.
  return std::nullopt;
}

}  // namespace glassmag::host
