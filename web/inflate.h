// Inflating for the page's own readers (PNG pictures, zip files), where zlib
// is not built for WebAssembly: stb_image's decoder, into a buffer of a size
// fixed beforehand, so that no input can make it hold more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace glassmag::web {

struct Inflated {
  std::size_t bytes = 0;  // written into the buffer, up to where the data ended or broke
  bool whole = false;     // the data ended where it says it ends
  bool full = false;      // stopped because the buffer was full
};

inline constexpr bool kZlibHeader = true;  // PNG picture data; a zip entry's is raw deflate

// Inflates `compressed` into `out`, as far as it goes: how far it got is
// said even when the data breaks off (up to the start of the block that
// broke; what that block wrote is in `out`).
Inflated Inflate(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out, bool zlib_header);

}  // namespace glassmag::web
