// The page writes PNG pictures when it hands out a set in the editable form
// (the make panel's download). libpng is not built for WebAssembly here, so
// this is the same 8-bit indexed file as the native writer gives (IHDR, PLTE,
// IDAT, IEND; no time stamp), compressed with stb_image_write's zlib encoder
// (libstb-dev). The bytes differ from libpng's, the pixels do not.
#include <array>
#include <cstdlib>
#include <string>

#include "formats/png_io.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace glassmag::web {
namespace {

constexpr int kZlibQuality = 8;  // stb's default for PNG
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void Put32(formats::Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(formats::Bytes& out, const char* type, const std::uint8_t* data, std::size_t size) {
  Put32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  Put32(out, ~Crc(out.data() + start, out.size() - start));
}

}  // namespace
}  // namespace glassmag::web

// formats/png_io.h's writer as the page has it (the native one is in
// formats/png_io.cpp).
glassmag::formats::Bytes glassmag::formats::WriteIndexedPng(const IndexedImage& image,
                                                            const std::vector<Rgb>& palette) {
  if (image.width <= 0 || image.height <= 0 || palette.empty() || palette.size() > 256) return {};
  Bytes out(web::kSignature.begin(), web::kSignature.end());
  Bytes header;
  web::Put32(header, static_cast<std::uint32_t>(image.width));
  web::Put32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, filter 0, not interlaced
  web::Chunk(out, "IHDR", header.data(), header.size());
  Bytes entries;
  for (const Rgb& c : palette) entries.insert(entries.end(), {c.r, c.g, c.b});
  web::Chunk(out, "PLTE", entries.data(), entries.size());
  // Each row with filter type 0 (none) in front.
  const std::size_t width = static_cast<std::size_t>(image.width);
  Bytes rows;
  rows.reserve((width + 1) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows.push_back(0);
    const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
    rows.insert(rows.end(), row, row + static_cast<std::ptrdiff_t>(width));
  }
  int packed_bytes = 0;
  unsigned char* packed =
      stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &packed_bytes, web::kZlibQuality);
  if (packed == nullptr) return {};
  web::Chunk(out, "IDAT", packed, static_cast<std::size_t>(packed_bytes));
  STBIW_FREE(packed);
  web::Chunk(out, "IEND", nullptr, 0);
  return out;
}
