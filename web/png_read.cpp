// PNG reading for the web page, where libpng and zlib are not built for
// WebAssembly: the chunks are walked here and the picture data is inflated
// (web/inflate.h) into a buffer of the size the header gives
// (checked against the wanted size first) and a margin, so memory stays
// bounded; inflating stops when that is full. It takes
// what formats/png_io.cpp takes and gives the same picture: indexes and
// palette for a palette file, R, G, B otherwise (grey widened, alpha and tRNS
// dropped, 16-bit samples cut to their high byte), Adam7 interlace included.
#include <cstdlib>
#include <cstring>

#include "formats/png_io.h"
#include "formats/text_util.h"

#include "web/inflate.h"

namespace glassmag::web {
namespace {

constexpr std::uint8_t kSignature[] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
constexpr std::size_t kChunkFrameBytes = 12;  // length, type, check sum
constexpr std::size_t kChunkHeadBytes = 8;    // length, type
constexpr std::uint32_t kMaxChunkLength = 0x7FFF'FFFF;
constexpr std::uint32_t kMaxSide = 4096;
constexpr std::size_t kMaxPaletteColours = 256;
// Room past the picture data for the longest a deflate block writes at once:
// a stored block (65,535 bytes) or a copy (258).
constexpr std::size_t kInflateMarginBytes = 65'536;
constexpr int kPalette = 3;
constexpr int kLastFilter = 4;  // Paeth
constexpr int kGreyAlpha = 4;

struct Header {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
};

struct Pass {
  int x0, y0, dx, dy;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A chunk's type as libpng words it, so that the page says what the native
// checker says: letters as they are, any other byte as [XX].
bool ChunkTypeAllowed(const std::uint8_t* type) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = type[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::string ChunkTypeText(const std::uint8_t* type) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = type[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      text += static_cast<char>(c);
    } else {
      text += {'[', kHex[c >> 4], kHex[c & 15], ']'};
    }
  }
  return text;
}

int Channels(int colour) {
  switch (colour) {
    case 0:
      return 1;
    case 2:
      return 3;
    case kPalette:
      return 1;
    case kGreyAlpha:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

bool DepthAllowed(int colour, int depth) {
  switch (colour) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPalette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case kGreyAlpha:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

std::span<const Pass> Passes(const Header& h) {
  return h.interlace ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);
}

std::size_t PassSide(std::uint32_t side, int start, int step) {
  return side > static_cast<std::uint32_t>(start)
             ? (side - static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(step) - 1) /
                   static_cast<std::uint32_t>(step)
             : 0;
}

std::size_t RowBytes(const Header& h, std::size_t pixels) {
  return (pixels * static_cast<std::size_t>(Channels(h.colour) * h.depth) + 7) / 8;
}

// Sample `i` of a row: as it is below 16 bits, the high byte of a 16-bit one.
int Sample(const std::uint8_t* row, std::size_t i, int depth) {
  if (depth == 8) return row[i];
  if (depth == 16) return row[2 * i];
  const std::size_t bit = i * static_cast<std::size_t>(depth);
  return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1 << depth) - 1);
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes one row's filter in place; `prior` is the unfiltered row above or null.
bool Unfilter(std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes, int filter, std::size_t step) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const int a = i >= step ? row[i - step] : 0;
    const int b = prior ? prior[i] : 0;
    const int c = prior && i >= step ? prior[i - step] : 0;
    int add = 0;
    switch (filter) {
      case 0:
        return true;
      case 1:
        add = a;
        break;
      case 2:
        add = b;
        break;
      case 3:
        add = (a + b) / 2;
        break;
      case 4:
        add = Paeth(a, b, c);
        break;
      default:
        return false;
    }
    row[i] = static_cast<std::uint8_t>(row[i] + add);
  }
  return filter >= 0 && filter <= 4;
}

// One unfiltered row of a pass into the picture.
void PlaceRow(const Header& h, const std::uint8_t* row, std::size_t count, std::size_t y, const Pass& pass,
              formats::PngPicture& picture) {
  const std::size_t width = h.width;
  const int channels = Channels(h.colour);
  for (std::size_t x = 0; x < count; ++x) {
    const std::size_t px = static_cast<std::size_t>(pass.x0) + x * static_cast<std::size_t>(pass.dx);
    const std::size_t at = y * width + px;
    const std::size_t first = x * static_cast<std::size_t>(channels);
    if (h.colour == kPalette) {
      picture.pixels[at] = static_cast<std::uint8_t>(Sample(row, first, h.depth));
    } else if (channels <= 2) {  // grey, widened to 8 bits by repeating its bits
      const int v = Sample(row, first, h.depth);
      const int grey = h.depth < 8 ? v * (255 / ((1 << h.depth) - 1)) : v;
      for (int k = 0; k < 3; ++k)
        picture.pixels[3 * at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(grey);
    } else {
      for (int k = 0; k < 3; ++k) {
        picture.pixels[3 * at + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(Sample(row, first + static_cast<std::size_t>(k), h.depth));
      }
    }
  }
}

constexpr const char* kBadFilter = "bad adaptive filter value";

// The picture data up to a chunk whose sum is wrong, as libpng takes it: the
// rows that came whole are unfiltered first (a row of no known filter is
// what it says), then the sum.
template <typename Refuse>
std::optional<formats::PngPicture> BrokenPictureData(const Header& h, const formats::Bytes& compressed,
                                                     Refuse refused) {
  const std::size_t expected =
      formats::UnpackedBytes(h.width, h.height, Channels(h.colour) * h.depth, h.interlace != 0);
  formats::Bytes raw(expected + kInflateMarginBytes);
  // The decoder says how far it got only up to the start of the block that
  // broke off; what it wrote of that block is in the buffer, which began as zeros.
  std::size_t came = std::min(Inflate(compressed, raw, kZlibHeader).bytes, expected);
  for (std::size_t end = expected; end > came; --end) {
    if (raw[end - 1] != 0) {
      came = end;
      break;
    }
  }
  std::size_t offset = 0;
  for (const Pass& pass : Passes(h)) {
    const std::size_t w = PassSide(h.width, pass.x0, pass.dx), rows = PassSide(h.height, pass.y0, pass.dy);
    if (w == 0 || rows == 0) continue;
    for (std::size_t y = 0; y < rows; ++y, offset += 1 + RowBytes(h, w)) {
      if (offset + 1 + RowBytes(h, w) > came) return refused("IDAT: CRC error");
      if (raw[offset] > kLastFilter) return refused(kBadFilter);
    }
  }
  return refused("IDAT: CRC error");
}

}  // namespace
}  // namespace glassmag::web

// formats/png_io.h's reader as the page has it (the native one, with libpng,
// is in formats/png_io.cpp).
std::optional<glassmag::formats::PngPicture> glassmag::formats::ReadPng(std::span<const std::uint8_t> data, int width,
                                                                        int height, const std::string& file,
                                                                        Report& report) {
  auto unreadable = [&](std::size_t at, const std::string& what) -> std::optional<PngPicture> {
    report.Error(file, Say("byte ", at), "unreadable PNG: " + what, "a whole PNG file");
    return std::nullopt;
  };
  if (data.size() < sizeof web::kSignature || std::memcmp(data.data(), web::kSignature, sizeof web::kSignature) != 0) {
    report.Error(file, "byte 0", "not a PNG file", "a PNG picture");
    return std::nullopt;
  }
  web::Header h;
  bool have_header = false, ended = false;
  std::vector<Rgb> palette;
  Bytes compressed;
  std::size_t pos = sizeof web::kSignature;
  // In libpng's words where libpng would stop (the same findings as natively).
  auto refused = [&](const std::string& what) -> std::optional<PngPicture> {
    report.Error(file, "", "unreadable PNG: " + what, "a whole PNG file");
    return std::nullopt;
  };
  const std::string cut = "the file ends before its end chunk (IEND)";
  while (!ended) {
    if (data.size() - pos < web::kChunkHeadBytes) return refused(cut);
    const std::uint32_t length = web::Be32(data.data() + pos);
    const std::uint8_t* type = data.data() + pos + 4;
    if (length > web::kMaxChunkLength) return refused("PNG unsigned integer out of range");
    if (!web::ChunkTypeAllowed(type)) return refused(web::ChunkTypeText(type) + ": invalid chunk type");
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (std::size_t{length} + web::kChunkFrameBytes > data.size() - pos) return refused(cut);
    const std::uint8_t* body = type + 4;
    const bool critical = (type[0] & 0x20) == 0;
    const bool sound = web::Crc32(type, length + 4u) == web::Be32(body + length);
    const std::size_t at = pos;
    pos += web::kChunkFrameBytes + length;
    if (!sound && critical && !(name == "IDAT" && have_header)) return refused(name + ": CRC error");
    if (!have_header && name != "IHDR") return unreadable(at, "the first chunk is " + name + ", not IHDR");
    if (name == "IHDR") {
      if (have_header || length != 13) return unreadable(at, "a second or misshapen IHDR chunk");
      h = {web::Be32(body), web::Be32(body + 4), body[8], body[9], body[12]};
      if (h.width == 0 || h.height == 0 || h.width > web::kMaxSide || h.height > web::kMaxSide) {
        return unreadable(at, Say("a side of ", h.width, " x ", h.height, " pixels; at most ", web::kMaxSide, " each"));
      }
      if (!web::DepthAllowed(h.colour, h.depth) || body[10] != 0 || body[11] != 0 || h.interlace > 1) {
        return unreadable(at, Say("colour type ", h.colour, " at ", h.depth, " bits (or an unknown method)"));
      }
      if (h.width != static_cast<std::uint32_t>(width) || h.height != static_cast<std::uint32_t>(height)) {
        report.Error(file, "", Say(h.width, " x ", h.height, " pixels"), Say("exactly ", width, " x ", height));
        return std::nullopt;
      }
      have_header = true;
    } else if (name == "PLTE") {
      const std::size_t colours = length / 3;
      const std::size_t most = h.colour == web::kPalette ? std::size_t{1} << h.depth : web::kMaxPaletteColours;
      if (h.colour == web::kPalette && (length % 3 != 0 || colours == 0 || colours > most)) {
        return unreadable(at, Say("a palette of ", length, " bytes; 3 a colour, at most ", most, " colours"));
      }
      if (h.colour == web::kPalette && palette.empty()) {
        for (std::size_t i = 0; i < colours; ++i) palette.push_back({body[3 * i], body[3 * i + 1], body[3 * i + 2]});
      }
    } else if (name == "IDAT") {
      if (h.colour == web::kPalette && palette.empty()) return unreadable(at, "picture data before the palette (PLTE)");
      compressed.insert(compressed.end(), body, body + length);
      // libpng inflates a chunk's data before it checks its sum: a row
      // already complete may be refused first.
      if (!sound) return web::BrokenPictureData(h, compressed, refused);
    } else if (name == "IEND") {
      ended = true;
    } else if (critical) {
      return unreadable(at, "an unknown critical chunk " + name);
    }
  }

  const std::size_t expected = UnpackedBytes(h.width, h.height, web::Channels(h.colour) * h.depth, h.interlace != 0);
  const std::size_t most = MaxCompressedBytes(expected);
  if (compressed.size() > most) {
    report.Error(file, "", Say(compressed.size(), " bytes of compressed picture data (IDAT)"),
                 Say("at most ", most, " for this size and colour type: twice its unpacked size and 64 KiB"));
    return std::nullopt;
  }
  // What follows the last row is not read: with the margin, the decoder can
  // only run out of room once every row is in (no single block or copy is
  // longer), and then it stops.
  Bytes raw(expected + web::kInflateMarginBytes);
  const web::Inflated got = web::Inflate(compressed, raw, web::kZlibHeader);
  if (!got.full && got.bytes < expected) {
    return unreadable(sizeof web::kSignature, Say("the picture data is broken or does not inflate to the ", expected,
                                                  " bytes its header gives"));
  }

  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.indexed = h.colour == web::kPalette;
  picture.palette = std::move(palette);
  picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (picture.indexed ? 1 : 3),
                        0);
  const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(web::Channels(h.colour) * h.depth) / 8);
  std::size_t offset = 0;
  for (const web::Pass& pass : web::Passes(h)) {
    const std::size_t w = web::PassSide(h.width, pass.x0, pass.dx), rows = web::PassSide(h.height, pass.y0, pass.dy);
    if (w == 0 || rows == 0) continue;
    const std::size_t bytes = web::RowBytes(h, w);
    const std::uint8_t* prior = nullptr;
    for (std::size_t y = 0; y < rows; ++y, offset += 1 + bytes) {
      std::uint8_t* row = raw.data() + offset + 1;
      if (!web::Unfilter(row, prior, bytes, raw[offset], step)) return refused(web::kBadFilter);
      web::PlaceRow(h, row, w, static_cast<std::size_t>(pass.y0) + y * static_cast<std::size_t>(pass.dy), pass,
                    picture);
      prior = row;
    }
  }
  if (!PixelsWithinPalette(picture, file, report)) return std::nullopt;
  return picture;
}
