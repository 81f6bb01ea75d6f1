/*
 * Writes and checks the title picture as a 320 x 240, 8-bit PCX file. EncodeTitlePcx splits each
 * row into runs of equal pixels and, through EncodePcx, pads the stream to the embedded title's
 * fixed length when there are enough long runs; otherwise it writes the shortest form.
 * CheckTitlePcx goes the other way: size, header fields, the run-length stream as the magazine
 * decodes it, then the 0Ch marker and the 768-byte palette, each step adding findings. Own assets
 * are also held to the exact layout the tools write, and a result comes back only when this call
 * added no error.
 */
#include "formats/pcx.h"

#include <stdexcept>

#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

// Six count bits allow at most 63 pixels per run byte; a run byte is kRunFlag ORed with its count.
constexpr int kMaxRun = 63;
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::uint8_t kRunBit = 0x80;
constexpr std::uint8_t kCountMask = 0x3F;

struct Run {
  std::uint8_t value;
  int count;
};

void Put16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Little-endian: the bytes 3Fh 01h read as 319.
int Read16(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (d[at + 1] << 8); }

// Row by row, runs of at most 63 equal pixels; a run never crosses a row end.
std::vector<Run> SplitRuns(const IndexedImage& image) {
  std::vector<Run> runs;
  for (int y = 0; y < image.height; ++y) {
    int x = 0;
    while (x < image.width) {
      const std::uint8_t v = image.at(x, y);
      // A run ends at a different pixel, at the row end or at 63 pixels; a row of 320 equal pixels
      // gives five runs of 63 and one of 5.
      int n = 1;
      while (x + n < image.width && n < kMaxRun && image.at(x + n, y) == v) ++n;
      runs.push_back({v, n});
      x += n;
    }
  }
  return runs;
}

constexpr int kPcxVersion = 5;
constexpr std::size_t kHeaderPaletteAt = 16;
constexpr std::size_t kHeaderPaletteColours = 16;
constexpr std::size_t kHeaderTailAt = 70;  // reserved to the end of the header

// One header field: its offset, its width (1 byte, or else 2 read little-endian), the value the
// check expects and its name for the finding.
struct HeaderField {
  std::size_t at;
  int size;
  int value;
  const char* name;
};

int FieldValue(std::span<const std::uint8_t> d, const HeaderField& f) {
  return f.size == 1 ? d[f.at] : Read16(d, f.at);
}

bool CheckTitleSize(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                    Strictness strictness) {
  // 128 + 1 + 768 = 897 bytes: a header, one stream byte, the marker and the palette; nothing
  // shorter can be read.
  const std::size_t smallest = kPcxHeaderBytes + 1 + kPcxPaletteBytes;
  if (data.size() < smallest) {
    report.Error(file, "", Say(data.size(), " bytes, too short for a PCX file"),
                 Say("a 128-byte header, the pixel data, 0Ch and 768 palette bytes: at least ", smallest));
    return false;
  }
  // 128 + 153,600 + 1 + 768 = 154,497 bytes; past that, even two bytes per pixel could not account
  // for the file.
  if (data.size() > kTitleMaxBytes) {
    report.Error(file, "", Say(data.size(), " bytes"), Say("at most ", kTitleMaxBytes, " for 320 x 240 pixels"));
    return false;
  }
  // Own assets must be exactly 128 + 21,957 + 1 + 768 = 22,854 bytes.
  if (strictness == Strictness::kOwnAsset && data.size() != kTitleBytes) {
    report.Error(file, "", Say(data.size(), " bytes"),
                 Say("exactly ", kTitleBytes, ": our title's stream is ", kTitleRleBytes, " bytes long"));
    return false;
  }
  return true;
}

void CheckTitleHeader(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                      Strictness strictness) {
  // Fields the program depends on, checked at every strictness; each wrong field is reported, not
  // only the first.
  static constexpr HeaderField kRead[] = {
      {0, 1, 0x0A, "manufacturer"},
      {2, 1, 1, "encoding"},
      {3, 1, 8, "bits per pixel"},
      {4, 2, 0, "xmin"},
      {6, 2, 0, "ymin"},
      {8, 2, 319, "xmax"},
      {10, 2, 239, "ymax"},
      {65, 1, 1, "number of planes"},
  };
  for (const HeaderField& f : kRead) {
    const int v = FieldValue(data, f);
    if (v != f.value) {
      report.Error(file, Say("byte ", f.at), Say("header ", f.name, " is ", v),
                   Say("a 320 x 240 picture of one plane, 8 bits per pixel, run-length encoded: ", f.value));
    }
  }
  // A user's file gets only a warning for another version, and the written-only fields below are
  // checked for own assets alone.
  if (strictness == Strictness::kUserSet) {
    if (data[1] != kPcxVersion) {
      report.Warning(file, "byte 1", Say("PCX version ", int{data[1]}), "5; the picture is read as version 5");
    }
    return;
  }
  // What the tools write and the program never reads.
  static constexpr HeaderField kWritten[] = {
      {1, 1, kPcxVersion, "version"}, {12, 2, 320, "horizontal resolution"},  {14, 2, 200, "vertical resolution"},
      {64, 1, 0, "reserved byte"},    {66, 2, kTitleWidth, "bytes per line"}, {68, 2, 0, "palette type"},
  };
  for (const HeaderField& f : kWritten) {
    const int v = FieldValue(data, f);
    if (v != f.value) {
      report.Error(file, Say("byte ", f.at), Say("header ", f.name, " is ", v), Say("our title has ", f.value));
    }
  }
  // Only the first non-zero byte of the reserved tail is reported.
  for (std::size_t i = kHeaderTailAt; i < kPcxHeaderBytes; ++i) {
    if (data[i] != 0) {
      report.Error(file, Say("byte ", i), Say("header byte ", i, " is ", int{data[i]}), "zero from byte 70 on");
      break;
    }
  }
}

// Our own stream: no run byte C0h or C1h (a run of 0 or 1 pixels), no run
// across a row end. Returns false after the first such fault.
bool CheckOwnRun(std::uint8_t b, std::size_t pos, std::size_t pixel, const std::string& file, Report& report) {
  // Counts 0 and 1 come from the run bytes C0h and C1h.
  const std::size_t count = b & kCountMask;
  if (count < 2) {
    report.Error(file, Say("byte ", pos), Say("a run of ", count, " pixels"), "our title's runs are C2h..FFh");
    return false;
  }
  // Example: at pixel 318 of a row, a run of 3 gives 318 + 3 = 321 > 320, so it would cross into
  // the next row.
  if (pixel % kTitleWidth + count > static_cast<std::size_t>(kTitleWidth)) {
    report.Error(file, Say("byte ", pos), Say("a run of ", count, " crosses the end of row ", pixel / kTitleWidth),
                 "our title's runs stay within a row");
    return false;
  }
  return true;
}

// Decodes the stream as the magazine's decoder does; the offset of the
// palette marker, or nothing after an error that stops the decoding.
std::optional<std::size_t> DecodeTitleStream(std::span<const std::uint8_t> data, const std::string& file,
                                             Report& report, Strictness strictness, IndexedImage& image) {
  image = IndexedImage(kTitleWidth, kTitleHeight, 0);
  std::size_t pos = kPcxHeaderBytes;
  std::size_t n = 0;
  std::size_t high_pixels = 0;
  // n counts pixels written and pos the bytes read; the loop stops at exactly 76,800 pixels, so
  // pos ends where the palette marker must be.
  while (n < kTitlePixels) {
    if (pos >= data.size()) {
      report.Error(file, Say("byte ", pos), Say("the pixel data ends after ", n, " pixels"),
                   Say(kTitlePixels, " pixels (320 x 240), then 0Ch and the palette"));
      return std::nullopt;
    }
    const std::uint8_t b = data[pos];
    if ((b & kRunBit) && (b & kRunFlag) != kRunFlag) {
      // Bit 7 alone marks a run here; elsewhere a byte 80h..BFh is a pixel.
      report.Error(file, Say("byte ", pos), Say("pixel value ", int{b}, " written as a single byte"),
                   "pixels below 64 (the decoder reads any byte with bit 7 set as a run)");
      return std::nullopt;
    }
    if (b & kRunBit) {
      if (pos + 1 >= data.size()) {
        report.Error(file, Say("byte ", pos), "a run without its pixel value", "a run byte is followed by its value");
        return std::nullopt;
      }
      const std::uint8_t v = data[pos + 1];
      const std::size_t count = b & kCountMask;
      // Checked before the run is written, so the fill below never goes past the last pixel.
      if (n + count > kTitlePixels) {
        report.Error(file, Say("byte ", pos), Say("a run of ", count, " carries past the last pixel"),
                     Say("the data ends at pixel ", kTitlePixels));
        return std::nullopt;
      }
      if (strictness == Strictness::kOwnAsset && !CheckOwnRun(b, pos, n, file, report)) return std::nullopt;
      // high_pixels counts each single byte or run whose value is 64 or more; only the first gets
      // its own finding, and a total follows the loop when there were more.
      if (v >= kTitleColours && high_pixels++ == 0) {
        report.Error(file, Say("byte ", pos + 1), Say("pixel value ", int{v}),
                     "below 64: only colours 0..63 are shown");
      }
      for (std::size_t i = 0; i < count; ++i) image.pixels[n++] = v;
      pos += 2;
    } else {
      if (b >= kTitleColours && high_pixels++ == 0) {
        report.Error(file, Say("byte ", pos), Say("pixel value ", int{b}), "below 64: only colours 0..63 are shown");
      }
      image.pixels[n++] = b;
      ++pos;
    }
  }
  if (high_pixels > 1) report.Error(file, "", Say(high_pixels, " pixels of 64 or more in all"), "below 64");
  return pos;
}

bool ReadTitlePalette(std::span<const std::uint8_t> data, std::size_t pos, const std::string& file, Report& report,
                      Palette256& palette) {
  // The marker must follow the last pixel directly; pos comes from DecodeTitleStream.
  if (pos >= data.size() || data[pos] != kPcxPaletteMarker) {
    report.Error(file, Say("byte ", pos),
                 pos >= data.size() ? std::string("the file ends where the palette marker belongs")
                                    : Say("byte ", int{data[pos]}, " where the palette marker belongs"),
                 "0Ch right after the last pixel, then 768 palette bytes");
    return false;
  }
  const std::size_t palette_at = pos + 1;
  // pos < size here, so palette_at is at most the size and the subtraction cannot wrap.
  if (data.size() - palette_at < kPcxPaletteBytes) {
    report.Error(file, Say("byte ", palette_at), Say("only ", data.size() - palette_at, " palette bytes"),
                 "768 (256 colours, R, G, B)");
    return false;
  }
  // Bytes after the palette are only a warning and are never read.
  if (data.size() - palette_at > kPcxPaletteBytes) {
    report.Warning(file, Say("byte ", palette_at + kPcxPaletteBytes),
                   Say(data.size() - palette_at - kPcxPaletteBytes, " bytes after the palette"),
                   "nothing; they are not read");
  }
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {data[palette_at + 3 * i], data[palette_at + 3 * i + 1], data[palette_at + 3 * i + 2]};
  }
  return true;
}

// Our title's header palette repeats its first 16 colours, and the colours
// the DAC never gets are black.
void CheckOwnTitlePalettes(std::span<const std::uint8_t> data, std::size_t marker, const std::string& file,
                           Report& report) {
  const std::size_t palette_at = marker + 1;
  // Compares 48 header bytes (16 colours times R, G, B) with the first 48 palette bytes; the first
  // mismatch names its colour as i / 3.
  for (std::size_t i = 0; i < 3 * kHeaderPaletteColours; ++i) {
    if (data[kHeaderPaletteAt + i] != data[palette_at + i]) {
      report.Error(file, Say("byte ", kHeaderPaletteAt + i),
                   Say("header palette colour ", i / 3, " differs from the 256-colour palette"),
                   "our title's header repeats the palette's first 16 colours");
      break;
    }
  }
  // The 576 bytes from colour 64 to the end of the palette must all be zero.
  for (std::size_t i = palette_at + 3 * kTitleColours; i < palette_at + kPcxPaletteBytes; ++i) {
    if (data[i] != 0) {
      report.Error(file, Say("byte ", i), Say("palette colour ", (i - palette_at) / 3, " is not black"),
                   "colours 64..255 black: they never reach the DAC");
      break;
    }
  }
}

}  // namespace

// The stream length without padding: a lone pixel costs one literal byte, any longer run a count
// byte and its value; a row of 320 equal pixels costs 12 bytes.
std::size_t NaturalRleBytes(const IndexedImage& image) {
  std::size_t natural = 0;
  for (const Run& r : SplitRuns(image)) natural += r.count == 1 ? 1 : 2;
  return natural;
}

Bytes EncodePcx(const IndexedImage& image, const Palette256& palette, std::size_t rle_bytes) {
  // Every pixel below 64 can stand alone as a literal byte, which the padding relies on.
  for (std::uint8_t v : image.pixels) {
    if (v >= kTitleColours) throw std::runtime_error("title: pixel value " + std::to_string(v) + " is not below 64");
  }
  const std::vector<Run> runs = SplitRuns(image);
  const std::size_t natural = NaturalRleBytes(image);
  if (natural > rle_bytes) {
    throw std::runtime_error("title: run-length data needs " + std::to_string(natural) + " bytes, more than " +
                             std::to_string(rle_bytes));
  }
  // Pad to the exact length: a run of n written as k literals plus a run of
  // n - k costs k bytes more, a run written wholly as literals n - 2 more.
  std::size_t missing = rle_bytes - natural;
  // literal_tail[i] is how many pixels of run i go out as literal bytes; runs of 1 or 2 are never
  // used for padding.
  std::vector<int> literal_tail(runs.size(), 0);
  for (std::size_t i = 0; i < runs.size() && missing > 0; ++i) {
    const int n = runs[i].count;
    if (n < 3) continue;
    // Example: with 5 bytes missing and runs of 4 and 10, the 4 goes wholly to literals (4 bytes
    // instead of 2, 3 still missing), then 3 of the 10 become literals before a run of 7.
    if (missing >= static_cast<std::size_t>(n - 2)) {
      literal_tail[i] = n;
      missing -= static_cast<std::size_t>(n - 2);
    } else {
      literal_tail[i] = static_cast<int>(missing);
      missing = 0;
    }
  }
  // Reached when every run of 3 or more is already all literals and bytes are still missing.
  if (missing > 0) throw std::runtime_error("title: too few runs to pad the data to its fixed length");

  Bytes out(kPcxHeaderBytes, 0);
  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version
  out[2] = 1;     // run-length encoding
  out[3] = 8;     // bits per pixel
  // xmax and ymax hold the last index, 319 and 239 for the title.
  Put16(out, 8, image.width - 1);
  Put16(out, 10, image.height - 1);
  Put16(out, 12, 320);  // resolution fields
  Put16(out, 14, 200);
  // The header's 16-colour palette copies the first 16 entries, as CheckOwnTitlePalettes requires
  // of own assets.
  for (std::size_t i = 0; i < 16; ++i) {
    out[16 + 3 * i] = palette[i].r;
    out[17 + 3 * i] = palette[i].g;
    out[18 + 3 * i] = palette[i].b;
  }
  out[65] = 1;  // planes
  Put16(out, 66, image.width);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    // An all-literal run writes no run byte; otherwise the first as_run pixels go as a count byte
    // and value, and the rest follow as literals.
    int as_run = r.count == literal_tail[i] ? 0 : r.count - literal_tail[i];
    int literals = r.count - as_run;
    // A single-pixel run, the C1h the own-asset check refuses, is written as one literal byte
    // instead, matching NaturalRleBytes.
    if (as_run == 1) {
      ++literals;
      as_run = 0;
    }
    if (as_run > 0) out.insert(out.end(), {static_cast<std::uint8_t>(kRunFlag | as_run), r.value});
    out.insert(out.end(), static_cast<std::size_t>(literals), r.value);
  }
  out.push_back(kPcxPaletteMarker);
  for (const Rgb& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

Bytes EncodeTitlePcx(const IndexedImage& image, const Palette256& palette) {
  const std::size_t natural = NaturalRleBytes(image);
  // The padded length is tried only when the natural stream fits in it. A pixel of 64 or more
  // makes both calls throw, and the second call's exception reaches the caller.
  if (natural <= kTitleRleBytes) {
    try {
      return EncodePcx(image, palette, kTitleRleBytes);
    } catch (const std::runtime_error&) {
      // Too few long runs to pad with: the short form serves as well.
    }
  }
  return EncodePcx(image, palette, natural);
}

std::optional<DecodedTitle> CheckTitlePcx(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                                          Strictness strictness) {
  // The number of findings before this call, so that the closing check looks only at what this
  // file adds.
  const std::size_t first_finding = report.findings().size();
  if (!CheckTitleSize(data, file, report, strictness)) return std::nullopt;
  CheckTitleHeader(data, file, report, strictness);
  DecodedTitle decoded;
  // Header faults do not stop the reading; only a size, stream or palette fault returns early.
  const auto stream_end = DecodeTitleStream(data, file, report, strictness, decoded.image);
  if (!stream_end || !ReadTitlePalette(data, *stream_end, file, report, decoded.palette)) return std::nullopt;
  if (strictness == Strictness::kOwnAsset) {
    // For own assets the marker must sit right after a stream of exactly 21,957 bytes.
    if (*stream_end != kPcxHeaderBytes + kTitleRleBytes) {
      report.Error(file, Say("byte ", *stream_end),
                   Say("the pixel data takes ", *stream_end - kPcxHeaderBytes, " bytes"),
                   Say("exactly ", kTitleRleBytes, " in our title"));
    }
    CheckOwnTitlePalettes(data, *stream_end, file, report);
  }
  // Errors that did not stop the reading, such as wrong header fields or high pixel values, still
  // leave the result empty.
  if (ErrorsSince(report, first_finding)) return std::nullopt;
  return decoded;
}

}  // namespace glassmag::formats
