// Own asset sets on the command line: --export-assets, --check-assets,
// --assets and --pack.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "formats/asset_set.h"
#include "glassmag/options.h"
#include "glassmag/own_set/pack.h"

namespace glassmag::program {

inline constexpr int kExitSetUnusable = 1;
inline constexpr int kExitAssetFileError = 2;

// Every finding, one a line, then a summary line.
void PrintReport(const formats::Report& report, std::FILE* out);

// Reads the set in folder `dir` and checks it; every finding goes into
// `report`. Nothing when the folder cannot be listed.
std::optional<formats::AssetSet> ReadAndCheckFolder(const std::string& dir, formats::Report& report);

// The set to run: --assets DIR, or `packed` (the set packed into this
// program, checked whole), or nothing for the embedded set. `exit_code` is
// set when the program must stop (a set with errors, whose report has been
// printed). A folder's warnings are printed here, once, as the run starts.
struct AssetChoice {
  std::optional<formats::AssetSet> own;
  std::optional<int> exit_code;
  std::string findings;  // the report's findings, as --watch compares a save's with them
};
AssetChoice ChooseAssetSet(const Options& options, const Unpacked& packed);

// The set's three texts as UTF-8, as the reader shows them (--print-texts),
// each after a line "[text N]".
void PrintTexts(const formats::AssetSet& set, std::FILE* out);

// Runs --export-assets, --check-assets, --pack or --print-texts on `set` (the one chosen
// above) and gives the exit code; nothing when none was asked for.
std::optional<int> RunAssetCommand(const Options& options, const formats::AssetSet& set);

}  // namespace glassmag::program
