// Any bytes as a PNG file given to the web page's own reader (web/png_read.cpp,
// built here as WebReadPng): a picture of the wanted size, or an error naming
// the file; never a read outside the data or memory beyond its bound.
//
// The wanted size is the one the file's header gives where it has one, so
// that mutated files get past the size check to the chunk walk, the inflating
// and the unfiltering; seeds: the exported pictures (scripts/fuzz.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "formats/finding.h"
#include "formats/png_io.h"

namespace glassmag::formats {
std::optional<PngPicture> WebReadPng(std::span<const std::uint8_t> data, int width, int height, const std::string& file,
                                     Report& report);
}  // namespace glassmag::formats

namespace {

constexpr std::size_t kHeaderSizeAt = 16;  // signature, IHDR's length and type
constexpr int kLargestSide = 4096;

int Side(const std::uint8_t* p) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  return v >= 1 && v <= kLargestSide ? static_cast<int>(v) : 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glassmag::formats;
  const int width = size >= kHeaderSizeAt + 8 ? Side(data + kHeaderSizeAt) : 16;
  const int height = size >= kHeaderSizeAt + 8 ? Side(data + kHeaderSizeAt + 4) : 16;
  Report report;
  const std::optional<PngPicture> picture = WebReadPng({data, size}, width, height, "x.png", report);
  if (picture) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (picture->pixels.size() != pixels * (picture->indexed ? 1 : 3)) std::abort();
  } else if (report.findings().empty() || report.findings().front().file != "x.png") {
    std::abort();
  }
  return 0;
}
