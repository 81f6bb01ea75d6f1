#include "formats/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr png_uint_32 kMaxSide = 4096;
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// The reader is libpng's progressive one, fed the whole file at once: unlike
// the sequential reader, which inflates everything left in the data after the
// last row to check that nothing is, it stops inflating there.
struct ReadState {
  int width = 0, height = 0;   // wanted
  std::size_t compressed = 0;  // all IDAT bytes of the file
  PngPicture picture;
  std::vector<png_bytep> rows;
  std::string error;  // what libpng or we found
  std::string allowed;
  bool ended = false;
  bool interlaced = false;
  bool complete = false;    // every row of every pass came in before the end chunk
  png_uint_32 rows_in = 0;  // of the last pass that came in
  int pass_in = 0;
};

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  if (state->error.empty()) state->error = "unreadable PNG: " + std::string(message);
  std::longjmp(png_jmpbuf(png), 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The header is in: check the size and the data's length, then ask for
// indexes, or R, G, B at 8 bits.
void OnInfo(png_structp png, png_infop info) {
  auto& state = *static_cast<ReadState*>(png_get_progressive_ptr(png));
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w != static_cast<png_uint_32>(state.width) || h != static_cast<png_uint_32>(state.height)) {
    state.error = Say(w, " x ", h, " pixels");
    state.allowed = Say("exactly ", state.width, " x ", state.height);
    png_error(png, "refused");  // nothing of ours to destroy on the way out
  }
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  state.interlaced = interlaced;
  const std::size_t most = MaxCompressedBytes(UnpackedBytes(w, h, depth * png_get_channels(png, info), interlaced));
  if (state.compressed > most) {
    state.error = Say(state.compressed, " bytes of compressed picture data (IDAT)");
    state.allowed = Say("at most ", most, " for this size and colour type: twice its unpacked size and 64 KiB");
    png_error(png, "refused");
  }
  PngPicture& picture = state.picture;
  picture.width = state.width;
  picture.height = state.height;
  picture.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    for (int i = 0; i < count; ++i) picture.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (colour_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t channels = picture.indexed ? 1 : 3;
  const std::size_t row_bytes = static_cast<std::size_t>(state.width) * channels;
  if (png_get_rowbytes(png, info) != row_bytes) {
    state.error = "a PNG layout this reader does not take";
    state.allowed = "indexed, grey or RGB, 1 to 16 bits";
    png_error(png, "refused");
  }
  picture.pixels.assign(row_bytes * static_cast<std::size_t>(state.height), 0);
  for (int y = 0; y < state.height; ++y)
    state.rows.push_back(picture.pixels.data() + static_cast<std::size_t>(y) * row_bytes);
}

void OnRow(png_structp png, png_bytep row, png_uint_32 y, int) {
  auto& state = *static_cast<ReadState*>(png_get_progressive_ptr(png));
  if (row != nullptr && y < state.rows.size()) png_progressive_combine_row(png, state.rows[y], row);
}

// libpng's progressive reader takes a picture stream that ends early, its
// rows unwritten, where the sequential one says "Not enough image data":
// where it stands at the end chunk tells. Rows count within the pass; with
// interlace handling every pass runs through all of the picture's rows, and
// the last ends by moving on to pass 7.
void OnEnd(png_structp png, png_infop) {
  auto& state = *static_cast<ReadState*>(png_get_progressive_ptr(png));
  state.ended = true;
  state.pass_in = png_get_current_pass_number(png);
  state.rows_in = png_get_current_row_number(png);
  state.complete = state.interlaced ? state.pass_in >= 7 : state.rows_in >= static_cast<png_uint_32>(state.height);
}

struct WriteState {
  Bytes out;
};

void WriteData(png_structp png, png_bytep in, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out.insert(state->out.end(), in, in + length);
}

void Flush(png_structp) {}

}  // namespace

std::optional<PngPicture> ReadPng(std::span<const std::uint8_t> data, int width, int height, const std::string& file,
                                  Report& report) {
  if (data.size() < kSignatureBytes || png_sig_cmp(data.data(), 0, kSignatureBytes) != 0) {
    report.Error(file, "byte 0", "not a PNG file", "a PNG picture");
    return std::nullopt;
  }
  ReadState state;
  state.width = width;
  state.height = height;
  state.compressed = CompressedBytes(data);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (png == nullptr) {
    report.Error(file, "", "libpng could not start");
    return std::nullopt;
  }
  png_infop info = png_create_info_struct(png);
  // Everything libpng allocates is freed below; the state is ours and is
  // destroyed normally, since the jump lands in this frame.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    report.Error(file, "", state.error, state.allowed.empty() ? "a whole PNG file" : state.allowed);
    return std::nullopt;
  }
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_progressive_read_fn(png, &state, OnInfo, OnRow, OnEnd);
  // libpng keeps no pointer into `data` past this call.
  png_process_data(png, info, const_cast<png_bytep>(data.data()), data.size());
  png_destroy_read_struct(&png, &info, nullptr);
  if (!state.ended) {
    report.Error(file, "", "unreadable PNG: the file ends before its end chunk (IEND)", "a whole PNG file");
    return std::nullopt;
  }
  if (!state.complete) {
    report.Error(file, "",
                 state.interlaced
                     ? Say("unreadable PNG: the picture data (IDAT) ends in pass ", state.pass_in + 1, " of 7")
                     : Say("unreadable PNG: the picture data (IDAT) ends after ", state.rows_in, " of its ",
                           state.height, " rows"),
                 "a whole PNG file, every row in its picture data");
    return std::nullopt;
  }
  if (!PixelsWithinPalette(state.picture, file, report)) return std::nullopt;
  return std::move(state.picture);
}

Bytes WriteIndexedPng(const IndexedImage& image, const std::vector<Rgb>& palette) {
  WriteState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &state, WriteData, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const Rgb& c : palette) entries.push_back({c.r, c.g, c.b});
  png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return state.out;
}

}  // namespace glassmag::formats
