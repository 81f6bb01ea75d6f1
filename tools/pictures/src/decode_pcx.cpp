/*
 * Decodes a PCX through the format library's title check and returns its image, copying the
 * palette out when asked; on failure it throws with every finding, one per line.
 */
#include <stdexcept>

#include "formats.h"

namespace glassmag::tools::pictures {

IndexedImage DecodePcx(const Bytes& data, std::array<Rgb, 256>* palette) {
  glassmag::formats::Report report;
  auto decoded = glassmag::formats::CheckTitlePcx(data, "title.pcx", report);
  if (!decoded) {
    std::string all;
    for (const auto& f : report.findings()) all += glassmag::formats::FormatFinding(f) + "\n";
    throw std::runtime_error(all);
  }
  if (palette) *palette = decoded->palette;
  return std::move(decoded->image);
}

}  // namespace glassmag::tools::pictures
