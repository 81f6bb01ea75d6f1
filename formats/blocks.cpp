/*
 * Checks the fixed-layout blocks of an asset set and records each fault, with its file and place,
 * in a Report. Every check tests the size first through SizeIs, then stops or returns early on a
 * wrong size, since the later steps index the data at fixed offsets. The picture and background
 * checks have a part for any set and a stricter part for the magazine's own blocks, chosen by
 * Strictness. The hidden-row and seasonal-rectangle parts are separate entry points, so a PNG form
 * can get them too. Font glyphs are checked against the charset, and the song's structure goes to
 * the S3M checker.
 */
#include "formats/blocks.h"

#include <algorithm>

#include "formats/layout.h"
#include "formats/s3m.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

// Little-endian 16-bit value at `at`; the caller must have checked that at + 1 is in range.
int Read16(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (d[at + 1] << 8); }

}  // namespace

bool SizeIs(std::span<const std::uint8_t> data, std::size_t expected, const std::string& file,
            const std::string& layout, Report& report) {
  // The place is left empty: a wrong size is a fault of the whole file, not of one byte.
  if (data.size() == expected) return true;
  report.Error(file, "", Say(data.size(), " bytes"), Say("exactly ", expected, ": ", layout));
  return false;
}

namespace {

constexpr std::uint8_t kRixPaletteType = 0xAB;
constexpr std::uint8_t kRixStorageType = 0x04;
constexpr std::size_t kRixPaletteAt = 10;
constexpr int kOwnBlankTailRows = kRixBlankTailRows;

// Each RIX row holds its bit planes one after another, so plane 3 of row y starts three plane rows
// into that row. Only the first nonzero byte is reported, then the check stops.
void CheckRixPlane3(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::size_t plane3 = kRixHeaderBytes + static_cast<std::size_t>(y) * kRixRowBytes + 3 * kScreenPlaneRowBytes;
    for (std::size_t b = 0; b < static_cast<std::size_t>(kScreenPlaneRowBytes); ++b) {
      if (data[plane3 + b] != 0) {
        report.Error(file, Say("byte ", plane3 + b, " (row ", y, ")"), "plane 3 is not zero",
                     "colours 0..7: plane 3 belongs to the line effect");
        return;
      }
    }
  }
}

// The first row from `from` on that is not colour 0, or the screen's height.
int FirstDrawnRow(std::span<const std::uint8_t> data, int from) {
  // A row counts as drawn if any byte of it, across all its planes, is nonzero.
  for (int y = from; y < kScreenHeight; ++y) {
    const auto row = data.subspan(kRixHeaderBytes + static_cast<std::size_t>(y) * kRixRowBytes, kRixRowBytes);
    if (std::any_of(row.begin(), row.end(), [](std::uint8_t b) { return b != 0; })) return y;
  }
  return kScreenHeight;
}

// Stricter checks for the magazine's own picture only. CheckPictureRix has already made sure the
// data is kRixBytes long, so the fixed offsets here are in range.
void CheckOwnRix(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  if (data[8] != kRixPaletteType || data[9] != kRixStorageType) {
    report.Error(file, "byte 8", Say("palette and storage type ", int{data[8]}, ", ", int{data[9]}),
                 "our picture screen has ABh, 04h");
  }
  // Entry 0 is the three bytes at kRixPaletteAt, and entry 8 lies 3 * kPictureColours bytes later;
  // the two runs of three bytes must be equal.
  if (!std::equal(data.begin() + kRixPaletteAt, data.begin() + kRixPaletteAt + 3,
                  data.begin() + kRixPaletteAt + 3 * kPictureColours)) {
    report.Error(file, Say("byte ", kRixPaletteAt + 3 * kPictureColours), "palette entry 8 differs from entry 0",
                 "our picture screen stores entry 8 as entry 0");
  }
  // Scanning starts kOwnBlankTailRows rows above the bottom, so any ink in those rows is reported
  // at the first row that has it.
  const int drawn = FirstDrawnRow(data, kScreenHeight - kOwnBlankTailRows);
  if (drawn < kScreenHeight) {
    report.Error(file, Say("row ", drawn), "the last seven rows are not colour 0",
                 "our picture screen leaves rows 193..199 blank");
  }
}

}  // namespace

void CheckPictureRix(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                     Strictness strictness) {
  // A wrong size stops here, because everything below reads at fixed offsets that a short block
  // would overrun. Other faults are collected, and the checks go on.
  if (!SizeIs(data, kRixBytes, file, "RIX3, 320 x 200, 16 colours", report)) return;
  if (data[0] != 'R' || data[1] != 'I' || data[2] != 'X' || data[3] != '3') {
    report.Error(file, "byte 0", "no RIX3 identifier", "\"RIX3\"");
  }
  if (Read16(data, 4) != kScreenWidth || Read16(data, 6) != kScreenHeight) {
    report.Error(file, "byte 4", Say("size ", Read16(data, 4), " x ", Read16(data, 6)), "320 x 200");
  }
  // The palette runs from kRixPaletteAt to the end of the header. Only the first value above 63 is
  // reported.
  for (std::size_t i = kRixPaletteAt; i < kRixHeaderBytes; ++i) {
    if (data[i] > 63) {
      report.Error(file, Say("byte ", i), Say("palette value ", int{data[i]}), "6-bit values 0..63");
      break;
    }
  }
  CheckRixPlane3(data, file, report);
  // An own asset gets the seven-row check in place of the four-row warning. Rows 196..199 lie
  // inside 193..199, so the stricter check covers them.
  if (strictness == Strictness::kOwnAsset) {
    CheckOwnRix(data, file, report);
    return;
  }
  CheckPictureHiddenRows(data, file, report);
}

void CheckPictureHiddenRows(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  // It is also called on its own for the PNG form, so it guards the size itself rather than
  // relying on CheckPictureRix.
  if (data.size() != kRixBytes) return;
  const int drawn = FirstDrawnRow(data, kRixShownRows);
  if (drawn < kScreenHeight) {
    report.Warning(file, Say("row ", drawn), "the bottom four rows are not colour 0",
                   "the picture is shown four rows down; rows 196..199 are not seen");
  }
}

void CheckBackground(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                     Strictness strictness) {
  if (!SizeIs(data, kBackgroundBytes, file, "640 x 480, three bit planes of 38,400 bytes", report)) return;
  std::size_t zeros = 0;
  std::size_t first = 0;
  // A pixel has colour 0 only when its bit is clear in all three planes. OR-ing the planes' bytes
  // and inverting the result leaves one set bit for each colour-0 pixel among the byte's eight.
  for (std::size_t at = 0; at < kPlaneBytes; ++at) {
    const std::uint8_t any = data[at] | data[kPlaneBytes + at] | data[2 * kPlaneBytes + at];
    const std::uint8_t zero_bits = static_cast<std::uint8_t>(~any);
    if (zero_bits == 0) continue;
    // Only the first colour-0 pixel's place is kept. The most significant bit is the leftmost
    // pixel, and zero_bits is nonzero here, so the scan ends. For a 640-pixel row, as the layout
    // string gives, byte 81 with bit 2 clear is pixel 650, which prints as pixel 10,1.
    if (zeros == 0) {
      int bit = 0;
      while (!(zero_bits & (0x80 >> bit))) ++bit;
      first = at * 8 + static_cast<std::size_t>(bit);
    }
    zeros += static_cast<std::size_t>(__builtin_popcount(zero_bits));
  }
  // One error for the whole block: the first pixel's place, and the total count when there is more
  // than one.
  if (zeros > 0) {
    report.Error(file, Say("pixel ", first % kPageWidth, ",", first / kPageWidth),
                 Say("colour 0", zeros > 1 ? Say(" (", zeros, " pixels in all)") : std::string()),
                 "colours 1..7: colour 0 is the typed text's");
  }
  CheckSeasonalRectangle(data, file, report, strictness);
}

void CheckSeasonalRectangle(std::span<const std::uint8_t> data, const std::string& file, Report& report,
                            Strictness strictness) {
  if (data.size() != kBackgroundBytes) return;
  // Colour 3 means planes 0 and 1 set and plane 2 clear, so each byte of the rectangle must read
  // FFh, FFh and 00h across the planes. Byte columns start at kOverlayLeft / 8 and run to the
  // row's end. The first byte that differs is reported at its leftmost pixel, 8 * b, and the check
  // stops.
  for (int y = 0; y < kOverlayRows; ++y) {
    for (int b = kOverlayLeft / 8; b < kPageRowBytes; ++b) {
      const std::size_t at = static_cast<std::size_t>(y * kPageRowBytes + b);
      if (data[at] != 0xFF || data[kPlaneBytes + at] != 0xFF || data[2 * kPlaneBytes + at] != 0) {
        report.Add({file, Say("pixel ", 8 * b, ",", y),
                    strictness == Strictness::kOwnAsset ? Severity::kError : Severity::kWarning,
                    "the seasonal rectangle is not plain colour 3",
                    "rows 0..331, pixels 288..639 in colour 3; on 24 and 25 December the seasonal picture "
                    "covers it and may look wrong"});
        return;
      }
    }
  }
}

void CheckChristmas(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  // The result is not needed: the size is the only thing checked for this block.
  SizeIs(data, kOverlayBytes, file, "352 x 332 pixels, one bit a pixel, 44 bytes a row", report);
}

void CheckFont(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  SizeIs(data, kFontBytes, file, "58 glyphs of 24 rows, one byte a row", report);
}

void CheckFontGlyphs(std::span<const std::uint8_t> font, std::span<const std::uint8_t> charset, CodePage page,
                     const std::string& file, Report& report) {
  if (font.size() != kFontBytes || charset.size() != kCharsetBytes) return;
  // Charset position k goes with glyph k, the kGlyphRows bytes at k * kGlyphRows of the font.
  for (std::size_t k = 0; k < kCharsetBytes; ++k) {
    const std::uint8_t c = charset[k];
    if (c == 0 || std::find(charset.begin(), charset.begin() + static_cast<std::ptrdiff_t>(k), c) !=
                      charset.begin() + static_cast<std::ptrdiff_t>(k)) {
      continue;  // never looked up: 00h ends a text, and the search stops at the first match
    }
    const auto glyph = font.subspan(k * kGlyphRows, kGlyphRows);
    const bool blank = std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
    const std::string name = Say("glyph ", k, " (", DescribeCharacter(ByteToUnicode(c, page), page), ")");
    // A blank glyph for the space and an inked glyph for any other character are what is expected;
    // only the two other cases warn.
    if (c == ' ' && !blank) {
      report.Warning(file, name, "the space's glyph is not blank", "no ink: every space in the texts draws it");
    } else if (c != ' ' && blank) {
      report.Warning(file, name, "the glyph is empty", "ink for a character the texts can use; it shows as a gap");
    }
  }
}

void CheckCharset(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  if (!SizeIs(data, kCharsetBytes, file, "58 characters of the code page, one a glyph", report)) return;
  // Each NUL byte gets its own warning at its own position, rather than one warning for the block.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == 0) {
      report.Warning(file, Say("byte ", i), "a NUL character",
                     "printable characters; 00h ends a text, so glyph is never drawn");
    }
  }
}

void CheckPalettes(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  if (!SizeIs(data, kPalettesBytes, file, "four palettes of 16 colours x R, G, B", report)) return;
  // A value above 63 is an error and ends the check, so the zero test below runs only on a block
  // whose values are all in range.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] > 63) {
      report.Error(file, Say("byte ", i), Say("value ", int{data[i]}), "6-bit values 0..63");
      return;
    }
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    // A byte is stored only if it lies in the first three palettes and within their first
    // kStoredColours colours. With 16 colours of three bytes a palette and eight stored colours,
    // byte 60 is palette 1's byte 12, which is stored; byte 72 is palette 1's colour 8, which must
    // be zero.
    const bool stored = i < 3 * kTextPaletteBytes && i % kTextPaletteBytes < 3 * kStoredColours;
    if (!stored && data[i] != 0) {
      report.Warning(file, Say("byte ", i), "colours 8..15 and the fourth palette are not zero",
                     "zero; they are made from the tints at start-up and the rest is black");
      return;
    }
  }
}

void CheckSong(std::span<const std::uint8_t> data, const std::string& file, Report& report) {
  // The size limit is checked before the structure, and a block over it is not parsed at all.
  if (data.size() > kSongMaxBytes) {
    report.Error(file, "", Say(data.size(), " bytes"), Say("at most ", kSongMaxBytes, ": parapointers reach 1 MB"));
    return;
  }
  // The structure (orders, parapointers, rows that end, card memory) through
  // the same reader the player and the driver's loader use.
  CheckS3m(data, file, report, S3mCheckFor::kAssetSet);
}

}  // namespace glassmag::formats
