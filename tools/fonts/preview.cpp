/*
 * Renders a sheet into a greyscale PGM: every glyph in a 16-column grid, then sample lines set in
 * the sheet's own glyphs. WritePreview sizes the picture from the Renderer's cell width, line
 * pitch and the scale. A Canvas holds the pixels, and Renderer::Glyph paints each cell.
 * SampleCodes turns each sample line into glyph indices. The Renderer keeps a reference to the
 * sheet, and the canvas is written out in one call at the end.
 */
#include "preview.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "files/output_file.h"

namespace glassmag::tools::fonts {
namespace {

// Grey levels of the 8-bit image: 255 is white, 0 black.
constexpr unsigned char kPaper = 255;
constexpr unsigned char kInk = 0;
constexpr unsigned char kGridGrey = 170;
// The canvas starts in this grey, so borders and any area beyond the grid or the text block stay
// in it.
constexpr unsigned char kMarginGrey = 225;

constexpr int kGridColumns = 16;
// Slots are spaced one pixel apart, and that gap shows the grid grey as lines between painted
// cells.
constexpr int kGridLinePx = 1;
// Used around the picture and between the grid and the text.
constexpr int kBorderPx = 4;

// The page sets reader text in 8 px cells, lines 28 px apart.
constexpr int kReaderLinePitchPx = 28;
// Text mode shows ROM glyphs in 9-dot cells; the line-drawing range repeats column 7.
constexpr int kRomCellWidthPx = 9;
// In this range a glyph's rightmost column is copied into the ninth column, so line pieces join
// across cells.
constexpr int kFirstLineDrawingCode = 0xC0;
constexpr int kLastLineDrawingCode = 0xDF;

// Byte at glyph k of the reader font (CP437 codes above 0x7F for the umlauts).
constexpr std::string_view kReaderCharset = "abcdefghijklmnopqrstuvwxyz-+ @.,&\x84\x94!1234567890:;\"#%*/()=?'";
// Index of the space in kReaderCharset: 26 letters, then '-', '+' and ' '. Reader characters that
// are not in the charset are drawn as this glyph.
constexpr int kReaderSpaceGlyph = 28;

// Reader samples in the raw bytes kReaderCharset holds; capitals are folded when set.
const std::vector<std::string> kReaderSamples = {
    "glassmag - heft 3: neue seiten, alte freunde.",
    "\"hallo!\" sagt der k\x84se; 1+2=3 (100% wahr?) 4/5 #6",
    "\x94l \x84rger 'zitat' @ ende 7890 & *.s3m",
};

// Default samples for ROM and letters sheets; each byte is taken directly as a glyph index.
std::vector<std::string> RomSamples() {
  // A double frame with a single-line table inside, to check that lines join up.
  const std::string top =
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xC2\xC4\xC4\xBF \xD5\xCD\xD1\xCD\xB8 "
      "\xD6\xC4\xD2\xC4\xB7";
  const std::string mid = "\xBA glassmag \xBA \xC3\xC4\xC4\xC5\xC4\xC4\xB4 \xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6";
  const std::string sep =
      "\xCC\xCD\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xCD\xCD\xB9 \xB3  \xB3  \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA";
  const std::string bot =
      "\xC8\xCD\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xC1\xC4\xC4\xD9 \xD4\xCD\xCF\xCD\xBE "
      "\xD3\xC4\xD0\xC4\xBD";
  return {
      "C:\\GLASSMAG>glassmag",
      "The quick brown fox jumps over the lazy dog. 0123456789",
      "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~  Fehler: Datei nicht gefunden",
      top,
      mid,
      sep,
      bot,
      "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB\xDC\xDC\xDF\xDF\xDD\xDE \xCE\xCE\xCE \xC5\xC5\xC5",
      "\x84\x94\x81\x8E\x99\x9A\xE1 \x82\x85\x87\x8A\x97\xA4\xA5\x8F\x86 "
      "\x01\x02\x03\x04\x05\x06\x10\x11\x18\x19\x1A\x1B",
  };
}

class Canvas {
 public:
  // Every pixel starts at kMarginGrey; width*height is computed in size_t.
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), kMarginGrey) {}

  // The rectangle is clipped to the canvas, so parts off any edge are skipped, and a zero or
  // negative size draws nothing.
  void Fill(int x, int y, int w, int h, unsigned char grey) {
    for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy) {
      for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx) {
        pixels_[static_cast<size_t>(yy) * static_cast<size_t>(width_) + static_cast<size_t>(xx)] = grey;
      }
    }
  }

  void Save(const std::string& path) const {
    // Binary greyscale header: width, height and a maximum grey of 255, followed by one byte per
    // pixel, row by row from the top.
    const std::string header = "P5\n" + std::to_string(width_) + ' ' + std::to_string(height_) + "\n255\n";
    const std::span<const std::uint8_t> parts[] = {
        {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()},
        {reinterpret_cast<const std::uint8_t*>(pixels_.data()), pixels_.size()}};
    // Header and pixels go to the file in one WriteWholeFile call; a returned error text is
    // thrown.
    if (std::string error = files::WriteWholeFile(path, parts); !error.empty()) throw std::runtime_error(error);
  }

 private:
  int width_;
  int height_;
  std::vector<unsigned char> pixels_;
};

class Renderer {
 public:
  Renderer(const Sheet& sheet, int scale) : sheet_(sheet), scale_(scale) {
    rows_ = sheet.format->rows_per_glyph;
    // ROM glyphs take a 9-pixel cell, the others 8.
    cell_w_ = sheet.format->kind == FontKind::Rom ? kRomCellWidthPx : kGlyphWidthPx;
    // ROM lines stack with no gap. Reader and letters lines are 28 px apart, which leaves 4 px
    // under their 24-row glyphs.
    line_pitch_ = sheet.format->kind == FontKind::Rom ? rows_ : kReaderLinePitchPx;
  }

  int CellWidth() const { return cell_w_; }
  int Rows() const { return rows_; }
  int LinePitch() const { return line_pitch_; }

  // Draws glyph `code` with its top-left corner at canvas pixel (x, y), paper included.
  void Glyph(Canvas& canvas, int code, int x, int y) const {
    // Paper goes down first so the cell is white over the grid grey or the margin.
    canvas.Fill(x, y, cell_w_ * scale_, rows_ * scale_, kPaper);
    const GlyphRows& bits = sheet_.glyphs[static_cast<size_t>(code)];
    const bool repeats_last_column =
        sheet_.format->kind == FontKind::Rom && code >= kFirstLineDrawingCode && code <= kLastLineDrawingCode;
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < cell_w_; ++c) {
        bool set = false;
        if (c < kGlyphWidthPx) {
          // Bit 7 is column 0: a row byte of 0x81 sets only columns 0 and 7.
          set = (bits[static_cast<size_t>(r)] >> (7 - c)) & 1;
        } else if (repeats_last_column) {
          set = bits[static_cast<size_t>(r)] & 1;
        }
        // Each font pixel becomes a scale-by-scale square.
        if (set) canvas.Fill(x + c * scale_, y + r * scale_, scale_, scale_, kInk);
      }
    }
  }

 private:
  // A reference, so the sheet must outlive the Renderer.
  const Sheet& sheet_;
  int scale_;
  int rows_ = 0;
  int cell_w_ = 0;
  int line_pitch_ = 0;
};

// Glyph numbers for one sample line; the reader font has its own small charset.
std::vector<int> SampleCodes(const Sheet& sheet, const std::string& line) {
  std::vector<int> codes;
  const bool reader = sheet.format->kind == FontKind::Reader;
  for (size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    // For ROM and letters sheets the byte is the glyph index directly, 0..255.
    if (!reader) {
      codes.push_back(byte);
      continue;
    }
    // Accept UTF-8 umlauts from the command line as well as the raw CP437 bytes.
    if (byte == 0xC3 && i + 1 < line.size()) {
      const auto next = static_cast<unsigned char>(line[++i]);
      // ä or Ä (C3 A4, C3 84) become 0x84, and ö or Ö (C3 B6, C3 96) become 0x94. Any other pair
      // starting with C3 becomes a space.
      byte = (next == 0xA4 || next == 0x84) ? 0x84 : (next == 0xB6 || next == 0x96) ? 0x94 : ' ';
    }
    // The reader font has only lower case, so capitals fold down.
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
    const auto found = kReaderCharset.find(static_cast<char>(byte));
    // Any byte the reader charset lacks is shown as a space.
    codes.push_back(found == std::string_view::npos ? kReaderSpaceGlyph : static_cast<int>(found));
  }
  return codes;
}

}  // namespace

void WritePreview(const Sheet& sheet, const PreviewOptions& options, const std::string& path) {
  // The scale is held to 1..8 whatever the option says.
  const int scale = std::clamp(options.scale, 1, 8);
  const Renderer renderer(sheet, scale);
  // Caller samples win. Otherwise reader sheets use kReaderSamples, and ROM and letters sheets use
  // RomSamples.
  const std::vector<std::string> samples = !options.samples.empty()                 ? options.samples
                                           : sheet.format->kind == FontKind::Reader ? kReaderSamples
                                                                                    : RomSamples();

  const int count = sheet.format->glyph_count;
  // Rounds up: 58 reader glyphs need 4 grid rows, 256 ROM glyphs need 16.
  const int grid_rows = (count + kGridColumns - 1) / kGridColumns;
  // A slot is one cell plus one grid line. At scale 3 a ROM slot is 9*3+1 = 28 px wide, so grid_w
  // is 16*28+1 = 449.
  const int slot_w = renderer.CellWidth() * scale + kGridLinePx;
  const int slot_h = renderer.Rows() * scale + kGridLinePx;
  const int grid_w = kGridColumns * slot_w + kGridLinePx;
  const int grid_h = grid_rows * slot_h + kGridLinePx;

  size_t longest = 0;
  // Counts glyphs, not bytes: on a reader sheet a UTF-8 umlaut counts once.
  for (const std::string& line : samples) longest = std::max(longest, SampleCodes(sheet, line).size());
  const int text_w = static_cast<int>(longest) * renderer.CellWidth() * scale;
  const int text_h = static_cast<int>(samples.size()) * renderer.LinePitch() * scale;

  const int width = 2 * kBorderPx + std::max(grid_w, text_w);
  // Three borders: above the grid, between grid and text, and below the text.
  const int height = 3 * kBorderPx + grid_h + text_h;
  Canvas canvas(width, height);

  // The whole grid area is grid grey; painted cells leave it visible only in the lines between
  // slots.
  canvas.Fill(kBorderPx, kBorderPx, grid_w, grid_h, kGridGrey);
  for (int code = 0; code < count; ++code) {
    // Code 17 lands in column 1 of grid row 1.
    const int x = kBorderPx + kGridLinePx + (code % kGridColumns) * slot_w;
    const int y = kBorderPx + kGridLinePx + (code / kGridColumns) * slot_h;
    renderer.Glyph(canvas, code, x, y);
  }

  const int text_top = 2 * kBorderPx + grid_h;
  // Only the text block is paper; lines shorter than the longest leave paper to their right.
  canvas.Fill(kBorderPx, text_top, text_w, text_h, kPaper);
  for (size_t line = 0; line < samples.size(); ++line) {
    const std::vector<int> codes = SampleCodes(sheet, samples[line]);
    for (size_t i = 0; i < codes.size(); ++i) {
      renderer.Glyph(canvas, codes[i], kBorderPx + static_cast<int>(i) * renderer.CellWidth() * scale,
                     text_top + static_cast<int>(line) * renderer.LinePitch() * scale);
    }
  }
  canvas.Save(path);
}

}  // namespace glassmag::tools::fonts
