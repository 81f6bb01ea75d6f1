// Our own pictures through the format library's checks, held to the layout
// the DOS magazine's files had.
#include <span>

#include "formats.h"
#include "formats/blocks.h"

namespace glassmag::tools::pictures {
namespace {

using glassmag::formats::Report;
using glassmag::formats::Strictness;

// Dispatches on the file name alone. Three pictures are checked with kOwnAsset strictness and
// christmas.bin's check takes no strictness argument; an unknown name records an error rather than
// throwing.
void CheckOwn(const std::string& file, std::span<const std::uint8_t> data, Report& report) {
  if (file == "background.bin") {
    glassmag::formats::CheckBackground(data, file, report, Strictness::kOwnAsset);
  } else if (file == "christmas.bin") {
    glassmag::formats::CheckChristmas(data, file, report);
  } else if (file == "title.pcx") {
    (void)glassmag::formats::CheckTitlePcx(data, file, report, Strictness::kOwnAsset);
  } else if (file == "picture.rix") {
    glassmag::formats::CheckPictureRix(data, file, report, Strictness::kOwnAsset);
  } else {
    report.Error(file, "", "not one of our pictures", "background.bin, christmas.bin, title.pcx, picture.rix");
  }
}

}  // namespace

// Every finding, warnings included, becomes one formatted line; an empty list means the picture
// passed.
std::vector<std::string> OwnPictureProblems(const std::string& file, const Bytes& data) {
  Report report;
  CheckOwn(file, data, report);
  std::vector<std::string> problems;
  for (const auto& f : report.findings()) problems.push_back(glassmag::formats::FormatFinding(f));
  return problems;
}

}  // namespace glassmag::tools::pictures
