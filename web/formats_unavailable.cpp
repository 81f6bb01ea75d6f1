// What the formats library does with libpng that the web page has no use
// for: the page never exports a set, so it never writes a PNG (it reads them
// with png_read.cpp).
#include "formats/png_io.h"

namespace glassmag::formats {

Bytes WriteIndexedPng(const IndexedImage&, const std::vector<Rgb>&) { return {}; }

}  // namespace glassmag::formats
