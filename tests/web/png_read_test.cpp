// The web page's PNG reader (web/png_read.cpp, built here as WebReadPng)
// against libpng's (formats/png_io.cpp): the same files give the same
// picture, or both are refused.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "formats/png_io.h"

namespace glassmag::formats {

// Takes the same arguments as ReadPng, so ReadBoth can hand both readers identical input.
std::optional<PngPicture> WebReadPng(std::span<const std::uint8_t> data, int width, int height, const std::string& file,
                                     Report& report);

namespace {

// Both readers' pictures and reports for one input, kept side by side for ExpectSame.
struct Outcome {
  std::optional<PngPicture> native, web;
  Report native_report, web_report;
};

// Both readers are given the name "x.png", so findings that name the file compare equal as text.
Outcome ReadBoth(const Bytes& file, int width, int height) {
  Outcome o;
  o.native = ReadPng(file, width, height, "x.png", o.native_report);
  o.web = WebReadPng(file, width, height, "x.png", o.web_report);
  return o;
}

// Either both refuse, and then the page's first finding must name x.png in the same words as
// libpng's, or both accept, and all five picture fields must match.
void ExpectSame(const Outcome& o) {
  // When only one side accepted, the message shows the first finding of the side that refused: the
  // page's if libpng accepted, libpng's otherwise.
  ASSERT_EQ(o.native.has_value(), o.web.has_value()) << (o.native ? FormatFinding(o.web_report.findings().front())
                                                                  : FormatFinding(o.native_report.findings().front()));
  if (!o.native) {
    ASSERT_FALSE(o.web_report.findings().empty());
    EXPECT_EQ(o.web_report.findings().front().file, "x.png");
    // A file cut short or damaged is said in the same words on the page as natively.
    EXPECT_EQ(FormatFinding(o.web_report.findings().front()), FormatFinding(o.native_report.findings().front()));
    return;
  }
  EXPECT_EQ(o.native->width, o.web->width);
  EXPECT_EQ(o.native->height, o.web->height);
  EXPECT_EQ(o.native->indexed, o.web->indexed);
  EXPECT_EQ(o.native->palette, o.web->palette);
  EXPECT_EQ(o.native->pixels, o.web->pixels);
}

// Reads the IHDR width and height, big-endian: an 8-byte signature, then a 4-byte length and a
// 4-byte type, put width at byte 16 and height at byte 20.
std::pair<int, int> Size(const Bytes& png) {
  auto be32 = [&](std::size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
  return {be32(16), be32(20)};
}

// Random pixels in any layout, every row filter allowed, so the writer picks a mix.
Bytes MadePng(int width, int height, int depth, int colour, bool interlaced, unsigned seed) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep in, png_size_t n) {
        // Appends each block libpng writes to the Bytes given as its io pointer.
        static_cast<Bytes*>(png_get_io_ptr(p))->insert(static_cast<Bytes*>(png_get_io_ptr(p))->end(), in, in + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colour,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Every row may use any of the five filters, and libpng picks one per row.
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  std::mt19937 random(seed);
  // 2^depth entries, capped at 256: depth 2 gives 4, depth 16 gives 256. The palette is filled for
  // every colour type, but only indexed pictures get it.
  std::vector<png_color> palette(std::size_t{1} << std::min(depth, 8));
  for (png_color& c : palette)
    c = {static_cast<png_byte>(random()), static_cast<png_byte>(random()), static_cast<png_byte>(random())};
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // libpng counts depth and channels: 37 RGB pixels at depth 16 take 37 × 6 = 222 bytes, and 37
  // pixels at depth 1 take 5 bytes.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_byte> pixels(row_bytes * static_cast<std::size_t>(height));
  // Smooth runs as well as noise, so Sub/Up/Average/Paeth all get chosen.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>(i % 7 == 0 ? random() : i / 3);
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * row_bytes);
  // With ADAM7 set, png_write_image writes the seven interlace passes from the whole image by
  // itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Every `step`th byte of the file's IDAT chunks' data.
std::vector<std::size_t> IdatBytes(const Bytes& png, std::size_t step) {
  // Walks the chunks from just past the 8-byte signature. Each chunk takes 12 bytes (length, type,
  // CRC) plus its data, and the walk stops when fewer than 12 bytes remain.
  std::vector<std::size_t> at;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::size_t length = (std::size_t{png[pos]} << 24) | (std::size_t{png[pos + 1]} << 16) |
                               (std::size_t{png[pos + 2]} << 8) | png[pos + 3];
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0) {
      // pos + 8 is where the chunk's data starts. With step 13, a 40-byte IDAT gives its offsets
      // 0, 13, 26 and 39.
      for (std::size_t i = 0; i < length; i += step) at.push_back(pos + 8 + i);
    }
    pos += 12 + length;
  }
  return at;
}

TEST(WebPngReader, ExportedPicturesReadAsLibpngReadsThem) {
  // Every PNG in the exported embedded set is read by both sides.
  const FileMap files = ExportAssetSet(assets::EmbeddedSet(), false);
  int pngs = 0;
  for (const auto& [name, bytes] : files) {
    if (!name.ends_with(".png")) continue;
    SCOPED_TRACE(name);
    ++pngs;
    // The file's own size is the right one, so the first read must be taken.
    const auto [w, h] = Size(bytes);
    const Outcome o = ReadBoth(bytes, w, h);
    ASSERT_TRUE(o.web.has_value());
    ExpectSame(o);
    // One pixel too wide, or too short below, must be refused by both readers alike.
    ExpectSame(ReadBoth(bytes, w + 1, h));  // the wrong size
    ExpectSame(ReadBoth(bytes, w, h - 1));
    // The cut grows by about a third each time: 0, 1, 2, 3, 5, 7, 10, 14, 19. Every short prefix
    // is tried, and long ones only sparsely.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 3) {  // cut short
      SCOPED_TRACE(cut);
      ExpectSame(ReadBoth(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), w, h));
    }
    // A bit flipped inside the picture data: its check sum fails, but libpng
    // may meet a row of no known filter first; the page says what libpng says.
    for (std::size_t at : IdatBytes(bytes, 13)) {
      SCOPED_TRACE(at);
      Bytes flipped = bytes;
      // Flips bit 4 of one data byte.
      flipped[at] ^= 0x10;
      ExpectSame(ReadBoth(flipped, w, h));
    }
    Bytes odd_type = bytes;  // the chunk after the header named by bytes no chunk type has
    const std::uint8_t kOddType[] = {0x95, 0x1A, 0xB4, 0xA3};
    // Byte 37 is the type of the chunk after IHDR: 8 signature bytes, 25 bytes of IHDR chunk (4 +
    // 4 + 13 + 4), then that chunk's 4-byte length.
    std::copy(std::begin(kOddType), std::end(kOddType), odd_type.begin() + 37);
    const Outcome odd = ReadBoth(odd_type, w, h);
    ExpectSame(odd);
    ASSERT_FALSE(odd.web_report.findings().empty());
    // The page gives the odd bytes in hex in brackets, in the same finding libpng's reader gives.
    EXPECT_EQ(odd.web_report.findings().front().what, "unreadable PNG: [95][1A][B4][A3]: invalid chunk type");
  }
  // The count keeps the loop from passing by finding no PNGs.
  EXPECT_EQ(pngs, 5);
}

TEST(WebPngReader, EveryLayoutLibpngTakesReadsTheSame) {
  struct Layout {
    int colour;
    std::vector<int> depths;
  };
  // Each colour type with every bit depth the PNG format allows for it.
  const Layout layouts[] = {{PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                            {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                            {PNG_COLOR_TYPE_RGB, {8, 16}},
                            {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
                            {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}}};
  unsigned seed = 1;
  for (const Layout& layout : layouts) {
    for (const int depth : layout.depths) {
      for (const bool interlaced : {false, true}) {
        // 1 × 1 and 9 × 3 leave some interlace passes empty. A width of 37 leaves part of a byte
        // over at the end of each row at depths 1, 2 and 4.
        for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{9, 3}}) {
          SCOPED_TRACE(testing::Message() << "colour " << layout.colour << " depth " << depth << " interlaced "
                                          << interlaced << " " << w << "x" << h);
          // A new seed for each picture, so no two pictures hold the same pixels.
          const Bytes png = MadePng(w, h, depth, layout.colour, interlaced, ++seed);
          const Outcome o = ReadBoth(png, w, h);
          ASSERT_TRUE(o.web.has_value()) << FormatFinding(o.web_report.findings().front());
          ExpectSame(o);
        }
      }
    }
  }
}

TEST(WebPngReader, RefusesWhatIsNotAWholePng) {
  const Bytes png = MadePng(16, 8, 8, PNG_COLOR_TYPE_RGB, false, 3);
  for (const Bytes& bad :
       {Bytes{}, Bytes{'G', 'I', 'F', '8'}, Bytes(png.begin(), png.end() - 12), Bytes(png.begin(), png.begin() + 40)}) {
    const Outcome o = ReadBoth(bad, 16, 8);
    EXPECT_FALSE(o.web.has_value());
    ExpectSame(o);
  }
  Report report;
  // A wrong size is one finding: "what" gives the file's size, and "allowed" gives the size asked
  // for.
  EXPECT_FALSE(WebReadPng(png, 17, 8, "title.png", report));
  ASSERT_EQ(report.findings().size(), 1u);
  EXPECT_EQ(report.findings()[0].what, "16 x 8 pixels");
  EXPECT_EQ(report.findings()[0].allowed, "exactly 17 x 8");
}

// `png` with `extra` zero bytes more in its zlib stream after the last row,
// deflated at `level` (0 stores them) into IDAT chunks of 64 KiB.
Bytes WithDataPastTheImage(const Bytes& png, std::size_t extra, int level) {
  auto be32 = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  Bytes head(png.begin(), png.begin() + 8), compressed;
  for (std::size_t pos = 8; pos < png.size();) {
    const std::uint32_t length = be32(&png[pos]);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos) + 4,
                           png.begin() + static_cast<std::ptrdiff_t>(pos) + 8);
    const auto body = png.begin() + static_cast<std::ptrdiff_t>(pos) + 8;
    if (type == "IDAT") compressed.insert(compressed.end(), body, body + length);
    // body - 8 to body + length + 4 takes the whole chunk: its length, type, data and CRC.
    if (type != "IDAT" && type != "IEND") head.insert(head.end(), body - 8, body + length + 4);
    pos += 12 + length;
  }
  // 1 MiB holds the raw rows of the pictures used here: 320 × 240 at depth 8 takes 240 × 321 =
  // 77,040 bytes.
  Bytes raw(1 << 20);
  uLongf raw_length = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_length, compressed.data(), compressed.size()), Z_OK);
  raw.resize(raw_length);
  z_stream z{};
  deflateInit(&z, level);
  Bytes out(1 << 16), data;
  const Bytes zeros(1 << 20, 0);
  // Deflate is called again for as long as it fills the whole output buffer, since a full buffer
  // may mean it has more to give.
  auto feed = [&](const Bytes& in, std::size_t n, int flush) {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      data.insert(data.end(), out.data(), z.next_out);
    } while (z.avail_out == 0);
  };
  feed(raw, raw.size(), Z_NO_FLUSH);
  // The zeros are fed in pieces of at most 1 MiB, so 64 MiB takes 64 calls.
  for (std::size_t left = extra; left > 0; left -= std::min(left, zeros.size())) {
    feed(zeros, std::min(left, zeros.size()), Z_NO_FLUSH);
  }
  // Z_FINISH with no more input ends the deflate stream.
  feed(zeros, 0, Z_FINISH);
  deflateEnd(&z);
  auto chunk = [&](const char* type, const std::uint8_t* body, std::size_t n) {
    const std::size_t at = head.size();
    for (const int shift : {24, 16, 8, 0}) head.push_back(static_cast<std::uint8_t>(n >> shift));
    head.insert(head.end(), type, type + 4);
    head.insert(head.end(), body, body + n);
    // The CRC covers the type and the data, not the length, hence at + 4 and n + 4 bytes.
    const uLong crc = crc32(0, &head[at + 4], static_cast<uInt>(n + 4));
    for (const int shift : {24, 16, 8, 0}) head.push_back(static_cast<std::uint8_t>(crc >> shift));
  };
  for (std::size_t at = 0; at < data.size(); at += 1 << 16) {
    chunk("IDAT", data.data() + at, std::min<std::size_t>(1 << 16, data.size() - at));
  }
  chunk("IEND", nullptr, 0);
  return head;
}

TEST(WebPngReader, DataPastTheLastRowIsNotInflatedAndIsBounded) {
  // Indexed at depth 8, so each row is 1 filter byte plus 320 index bytes.
  const Bytes png = MadePng(320, 240, 8, PNG_COLOR_TYPE_PALETTE, false, 7);
  const Outcome plain = ReadBoth(png, 320, 240);
  ASSERT_TRUE(plain.native);
  // 64 MiB of zero rows in about 65 KB: within the bound, so taken, and read
  // no further than the last row.
  const Outcome long_tail = ReadBoth(WithDataPastTheImage(png, std::size_t{64} << 20, 9), 320, 240);
  ExpectSame(long_tail);
  ASSERT_TRUE(long_tail.native);
  EXPECT_EQ(long_tail.native->pixels, plain.native->pixels);
  // Stored, 200,000 zero bytes more pass the bound: 240 rows of 321 bytes
  // allow 2 x 77,040 + 65,536 bytes of compressed data.
  const Bytes stored = WithDataPastTheImage(png, 200'000, 0);
  // Stored blocks keep the 200,000 zeros at about their own size, so the IDAT total goes past
  // 219,616.
  const Outcome refused = ReadBoth(stored, 320, 240);
  ExpectSame(refused);
  ASSERT_FALSE(refused.native);
  // Both readers refuse with exactly one finding, which gives the file's real IDAT total from
  // CompressedBytes.
  for (const Report* report : {&refused.native_report, &refused.web_report}) {
    ASSERT_EQ(report->findings().size(), 1u);
    EXPECT_EQ(FormatFinding(report->findings()[0]),
              "x.png: error: " + std::to_string(CompressedBytes(stored)) +
                  " bytes of compressed picture data (IDAT) (at most 219616 for this size and colour type: twice "
                  "its unpacked size and 64 KiB)");
  }
}

// A 3-colour indexed picture whose pixel (x, y) is `index`, which libpng
// writes only when told not to check.
Bytes PastThePalette(int width, int height, int x, int y, std::uint8_t index) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep in, png_size_t n) {
        static_cast<Bytes*>(png_get_io_ptr(p))->insert(static_cast<Bytes*>(png_get_io_ptr(p))->end(), in, in + n);
      },
      nullptr);
  // With this check turned off, libpng writes an index at or past the palette's size, which the
  // PNG under test needs.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const png_color palette[] = {{0, 0, 0}, {9, 9, 9}, {255, 0, 0}};
  png_set_PLTE(png, info, palette, 3);
  png_write_info(png, info);
  IndexedImage image(width, height, 1);
  image.at(x, y) = index;
  // The rows are written one by one from the image, so the single set pixel lands at (x, y).
  for (int row = 0; row < height; ++row) png_write_row(png, &image.at(0, row));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(WebPngReader, PixelsPastThePaletteAreNamed) {
  // A 5 × 4 picture with index 6 at (3, 2) and only 3 palette colours.
  const Outcome o = ReadBoth(PastThePalette(5, 4, 3, 2, 6), 5, 4);
  ExpectSame(o);
  // Each reader gives exactly one finding, which names the pixel, the index and the palette's
  // size.
  for (const Report* report : {&o.native_report, &o.web_report}) {
    ASSERT_EQ(report->findings().size(), 1u);
    EXPECT_EQ(FormatFinding(report->findings()[0]),
              "x.png:pixel 3,2: error: colour index 6 past the palette's 3 colours (indexes below 3, the colours of "
              "the PLTE chunk)");
  }
}

}  // namespace
}  // namespace glassmag::formats
