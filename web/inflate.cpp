#include "web/inflate.h"

#include <cstring>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace glassmag::web {

namespace {

// The decoder reads up to 32 bits ahead and takes a stream that ends right
// at its buffer's end for a broken one; a zlib stream has its 4-byte check
// sum there, raw deflate (a zip's) nothing: it gets as many zeros instead.
constexpr std::size_t kLookAheadBytes = 4;

}  // namespace

Inflated Inflate(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out, bool zlib_header) {
  std::vector<std::uint8_t> padded;
  if (!zlib_header) {
    padded.assign(compressed.begin(), compressed.end());
    padded.resize(padded.size() + kLookAheadBytes);
    compressed = padded;
  }
  stbi__zbuf z{};
  z.zbuffer = const_cast<stbi_uc*>(compressed.data());
  z.zbuffer_end = z.zbuffer + compressed.size();
  Inflated result;
  result.whole =
      stbi__do_zlib(&z, reinterpret_cast<char*>(out.data()), static_cast<int>(out.size()), 0, zlib_header ? 1 : 0) != 0;
  if (z.zout_start != nullptr) result.bytes = static_cast<std::size_t>(z.zout - z.zout_start);
  result.full = !result.whole && std::strcmp(stbi_failure_reason(), "output buffer limit") == 0;
  return result;
}

}  // namespace glassmag::web
