// What the formats library does with libpng, for the web page, where it is
// not built for WebAssembly: a set's PNG pictures are refused with a message
// that says how to make the raw form the page reads.
#include "formats/png_io.h"

namespace glassmag::formats {
namespace {

constexpr const char* kUseRawForm =
    "the web page reads the raw form; make it with: glassmag --assets DIR --export-assets OUT --raw";

}  // namespace

std::optional<PngPicture> ReadPng(std::span<const std::uint8_t>, int, int, const std::string& file,
                                  Report& report) {
  report.Error(file, "", "a PNG picture, which the web page cannot read", kUseRawForm);
  return std::nullopt;
}

// The page never exports a set.
Bytes WriteIndexedPng(const IndexedImage&, const std::vector<Rgb>&) { return {}; }

}  // namespace glassmag::formats
