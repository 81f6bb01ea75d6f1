// The title picture's PCX file: 128-byte header, a run-length stream in which
// bit 7 marks a run (count in the low six bits, value in the next byte), the
// marker 0Ch and a 256-colour palette of 8-bit components.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "formats/finding.h"
#include "formats/image.h"
#include "formats/layout.h"

namespace glassmag::formats {

using Palette256 = std::array<Rgb, 256>;

// Length of the shortest stream for the picture (runs of 2..63, single
// pixels as literals, no run across a row end).
std::size_t NaturalRleBytes(const IndexedImage& image);
// A PCX file whose stream is padded to exactly `rle_bytes` by writing some
// runs as literal pixels. Throws std::runtime_error when the picture has a
// pixel of 64 or more or does not fit.
Bytes EncodePcx(const IndexedImage& image, const Palette256& palette, std::size_t rle_bytes);
// The file the importer writes: padded to the embedded picture's stream
// length where it fits (so an exported title comes back byte for byte),
// otherwise as short as it goes.
Bytes EncodeTitlePcx(const IndexedImage& image, const Palette256& palette);

struct DecodedTitle {
  IndexedImage image;
  Palette256 palette{};
};

// Reads and checks a title picture; every fault goes into `report` under
// `file` with its byte offset. Gives the picture when it can be shown as the
// magazine's decoder reads it (no errors). For our own title also the
// layout the tools write: a stream of exactly 21,957 bytes, runs of 2..63
// that stay within a row, the header's fixed fields and its 16-colour
// palette equal to the first colours of the 256-colour one, colours 64..255
// black.
std::optional<DecodedTitle> CheckTitlePcx(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                                          Strictness strictness = Strictness::kUserSet);

}  // namespace glassmag::formats
