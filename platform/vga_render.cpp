// The monitor's picture: scan-out of the planes as the CRT controller
// addresses them, through the attribute controller and the DAC.
//
// One output row is one memory row (graphics) or one character scan line
// (text); the double scan and the repeated rows of graphics modes are left to
// the host's scaling, so every mode comes out at its native size.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "platform/vga.h"

namespace glassmag::platform {
namespace {

constexpr std::uint8_t kAttrGraphics = 0x01;
constexpr std::uint8_t kAttrLineGraphics = 0x04;
constexpr std::uint8_t kAttrBlink = 0x08;
constexpr std::uint8_t kAttr8Bit = 0x40;
constexpr std::uint8_t kAttrP54S = 0x80;
constexpr std::uint8_t kAttrPaletteSource = 0x20;
constexpr std::uint8_t kSeqScreenOff = 0x20;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Real blink rates of the card: the cursor every 8 frames on, 8 off; blinking
// characters 16 on, 16 off.
constexpr std::uint64_t kCursorBlinkFrames = 8;
constexpr std::uint64_t kCharBlinkFrames = 16;

constexpr std::uint32_t kFontBytesPerGlyph = 32;

// One plane byte (bit 7 leftmost) spread so that byte k of the result holds
// pixel 2k in bit 0 and pixel 2k+1 in bit 4: four plane bytes OR-ed together
// at shifts 0..3 give four pixel pairs, each a ready index of pair16_.
constexpr std::array<std::uint32_t, 256> MakePairSpread() {
  std::array<std::uint32_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned k = 0; k < 4; ++k) {
      unsigned left = (b >> (7 - 2 * k)) & 1;
      unsigned right = (b >> (6 - 2 * k)) & 1;
      t[b] |= (left | right << 4) << (8 * k);
    }
  }
  return t;
}
constexpr auto kPairSpread = MakePairSpread();

enum class AddressMode { kByte, kWord13, kWord15, kDoubleword };

// The memory address the CRT controller fetches for counter value `c`.
// Word mode moves counter bit 13 or 15 into address bit 0, as the card does.
// Doubleword mode shifts by two and fills the low bits with zeros, matching
// chain-4's CPU mapping (plane = addr & 3 at offset addr & ~3), so a mode 13h
// row reads back exactly what the CPU wrote.
template <AddressMode kMode>
inline std::uint32_t Fetch(std::uint32_t c) {
  if constexpr (kMode == AddressMode::kByte) return c & 0xFFFF;
  if constexpr (kMode == AddressMode::kWord13) return ((c << 1) | ((c >> 13) & 1)) & 0xFFFF;
  if constexpr (kMode == AddressMode::kWord15) return ((c << 1) | ((c >> 15) & 1)) & 0xFFFF;
  return (c << 2) & 0xFFFF;
}

struct Scan {
  std::uint32_t start;  // counter at the top of the picture
  std::uint32_t step;   // counter step from one row to the next
  int cells;            // character clocks per row
};

// The cells [first, end) of row y to draw: those `only` names (all of a
// panned row, drawn through a line of its own), or all.
struct CellRange {
  int first;
  int end;
};
CellRange CellsToDraw(const Vga::Columns* only, int y, int cells, int pan, int pixels_per_cell) {
  if (only == nullptr) return {0, cells};
  const Vga::Columns row = only[y];
  if (row.Empty()) return {0, 0};
  if (pan) return {0, cells};
  return {row.left / pixels_per_cell, std::min(cells, (row.right + pixels_per_cell - 1) / pixels_per_cell)};
}

template <AddressMode kMode>
void PlanarRows(const std::uint8_t* planes, const std::uint64_t* pair16, const Scan& scan, int rows, int pan, int width,
                std::uint32_t* out, std::uint32_t* line, const Vga::Columns* only) {
  const std::uint8_t* p0 = planes;
  const std::uint8_t* p1 = planes + Vga::kPlaneBytes;
  const std::uint8_t* p2 = planes + 2 * Vga::kPlaneBytes;
  const std::uint8_t* p3 = planes + 3 * Vga::kPlaneBytes;
  const int cells = scan.cells + (pan ? 1 : 0);
  for (int y = 0; y < rows; ++y) {
    const CellRange draw = CellsToDraw(only, y, cells, pan, 8);
    if (draw.first >= draw.end) continue;
    const std::uint32_t counter = scan.start + static_cast<std::uint32_t>(y) * scan.step;
    std::uint32_t* dst = pan ? line : out + static_cast<std::size_t>(y) * width;
    for (int c = draw.first; c < draw.end; ++c) {
      const std::uint32_t a = Fetch<kMode>(counter + static_cast<std::uint32_t>(c));
      const std::uint32_t pairs =
          kPairSpread[p0[a]] | kPairSpread[p1[a]] << 1 | kPairSpread[p2[a]] << 2 | kPairSpread[p3[a]] << 3;
      std::uint64_t px[4] = {pair16[pairs & 0xFF], pair16[(pairs >> 8) & 0xFF], pair16[(pairs >> 16) & 0xFF],
                             pair16[pairs >> 24]};
      std::memcpy(dst + 8 * c, px, sizeof px);
    }
    if (pan) std::memcpy(out + static_cast<std::size_t>(y) * width, line + pan, width * 4u);
  }
}

template <AddressMode kMode>
void PackedRows(const std::uint8_t* planes, const std::uint32_t* argb256, const Scan& scan, int rows, int pan,
                int width, std::uint32_t* out, std::uint32_t* line, const Vga::Columns* only) {
  const std::uint8_t* p0 = planes;
  const std::uint8_t* p1 = planes + Vga::kPlaneBytes;
  const std::uint8_t* p2 = planes + 2 * Vga::kPlaneBytes;
  const std::uint8_t* p3 = planes + 3 * Vga::kPlaneBytes;
  const int cells = scan.cells + (pan ? 1 : 0);
  for (int y = 0; y < rows; ++y) {
    const CellRange draw = CellsToDraw(only, y, cells, pan, 4);
    if (draw.first >= draw.end) continue;
    const std::uint32_t counter = scan.start + static_cast<std::uint32_t>(y) * scan.step;
    std::uint32_t* dst = pan ? line : out + static_cast<std::size_t>(y) * width;
    for (int c = draw.first; c < draw.end; ++c) {
      const std::uint32_t a = Fetch<kMode>(counter + static_cast<std::uint32_t>(c));
      dst[4 * c] = argb256[p0[a]];
      dst[4 * c + 1] = argb256[p1[a]];
      dst[4 * c + 2] = argb256[p2[a]];
      dst[4 * c + 3] = argb256[p3[a]];
    }
    if (pan) std::memcpy(out + static_cast<std::size_t>(y) * width, line + pan, width * 4u);
  }
}

struct TextState {
  int cell_width;                 // 8 or 9
  int scan_lines_per_row;         // character height
  bool line_graphics;             // 9th dot repeats the 8th for C0h..DFh
  bool blink_enabled;             // attribute bit 7 blinks instead of brightening
  bool blink_hidden;              // blinking characters are in their off phase
  std::uint32_t font_base[2];     // plane 2 offset of the map for attr bit 3 = 0 / 1
  std::uint32_t cursor;           // counter value of the cursor cell
  int cursor_first, cursor_last;  // scan lines; first > last hides it
  int underline;                  // scan line of the underline
};

// What one cell of a character row needs on each of its scan lines.
struct TextCell {
  const std::uint8_t* glyph;  // the character's 32 font bytes in plane 2
  std::uint32_t fg, bg;
  std::uint64_t pairs[4];  // two pixels for each 2-bit piece of a glyph row
  bool ninth_repeats;      // line-graphics character C0h..DFh
  bool hidden;             // blinking, in the off phase
  bool underlined;
  bool cursor;
};

template <AddressMode kMode>
void TextRows(const std::uint8_t* planes, const std::uint32_t* argb16, const Scan& scan, const TextState& ts, int rows,
              int pan, int width, std::uint32_t* out, std::uint32_t* line) {
  const std::uint8_t* chars = planes;
  const std::uint8_t* attrs = planes + Vga::kPlaneBytes;
  const std::uint8_t* font = planes + 2 * Vga::kPlaneBytes;
  const int cells = scan.cells + (pan ? 1 : 0);
  const int cw = ts.cell_width;
  std::array<TextCell, 257> row_cells;
  int cached_row = -1;
  for (int y = 0; y < rows; ++y) {
    const int row = y / ts.scan_lines_per_row;
    const int scan_line = y % ts.scan_lines_per_row;
    if (row != cached_row) {
      cached_row = row;
      const std::uint32_t counter = scan.start + static_cast<std::uint32_t>(row) * scan.step;
      for (int c = 0; c < cells; ++c) {
        const std::uint32_t cell_counter = counter + static_cast<std::uint32_t>(c);
        const std::uint32_t a = Fetch<kMode>(cell_counter);
        const std::uint8_t ch = chars[a];
        const std::uint8_t at = attrs[a];
        TextCell& cell = row_cells[static_cast<std::size_t>(c)];
        // A map starts 8 KiB-aligned, so its 8 KiB of glyphs never wrap the plane.
        cell.glyph = font + ts.font_base[(at >> 3) & 1] + ch * kFontBytesPerGlyph;
        cell.fg = argb16[at & 0x0F];
        cell.bg = argb16[ts.blink_enabled ? ((at >> 4) & 7) : (at >> 4)];
        for (unsigned i = 0; i < 4; ++i) {
          cell.pairs[i] = ((i & 2) ? cell.fg : cell.bg) | std::uint64_t{(i & 1) ? cell.fg : cell.bg} << 32;
        }
        cell.ninth_repeats = ts.line_graphics && ch >= 0xC0 && ch <= 0xDF;
        cell.hidden = ts.blink_enabled && (at & 0x80) && ts.blink_hidden;
        cell.underlined = (at & 0x77) == 0x01;
        cell.cursor = cell_counter == ts.cursor;
      }
    }
    const bool cursor_line = scan_line >= ts.cursor_first && scan_line <= ts.cursor_last;
    const bool underline_line = scan_line == ts.underline;
    const bool in_glyph = scan_line < static_cast<int>(kFontBytesPerGlyph);
    std::uint32_t* dst = pan ? line : out + static_cast<std::size_t>(y) * width;
    for (int c = 0; c < cells; ++c) {
      const TextCell& cell = row_cells[static_cast<std::size_t>(c)];
      unsigned glyph = in_glyph ? cell.glyph[scan_line] : 0;
      unsigned ninth = cell.ninth_repeats ? (glyph & 1) : 0;
      if (cell.hidden) glyph = ninth = 0;
      if ((cell.underlined && underline_line) || (cell.cursor && cursor_line)) glyph = ninth = 0xFF;
      const std::uint64_t px[4] = {cell.pairs[(glyph >> 6) & 3], cell.pairs[(glyph >> 4) & 3],
                                   cell.pairs[(glyph >> 2) & 3], cell.pairs[glyph & 3]};
      std::uint32_t* d = dst + cw * c;
      std::memcpy(d, px, sizeof px);
      if (cw == 9) d[8] = ninth ? cell.fg : cell.bg;
    }
    if (pan) std::memcpy(out + static_cast<std::size_t>(y) * width, line + pan, width * 4u);
  }
}

// Dispatch on the CRTC's addressing mode (CRTC 14h bit 6, 17h bits 6 and 5).
template <template <AddressMode> class F, typename... Args>
void WithAddressMode(std::uint8_t underline, std::uint8_t mode_control, Args&&... args) {
  if (underline & 0x40) return F<AddressMode::kDoubleword>::Run(args...);
  if (mode_control & 0x40) return F<AddressMode::kByte>::Run(args...);
  if (mode_control & 0x20) return F<AddressMode::kWord15>::Run(args...);
  return F<AddressMode::kWord13>::Run(args...);
}

// Where the row at counter `counter` starts and ends in the planes
// (`cells` fetches), or false when its fetches wrap around the plane.
template <AddressMode kMode>
struct RowSpanJob {
  static void Run(std::uint32_t counter, int cells, std::uint32_t& first, std::uint32_t& last, bool& wraps) {
    first = Fetch<kMode>(counter);
    last = Fetch<kMode>(counter + static_cast<std::uint32_t>(cells - 1));
    // Fetches rise along a row except where the counter wraps the plane.
    wraps = last < first;
    if constexpr (kMode == AddressMode::kDoubleword) last |= 3;
  }
};

template <AddressMode kMode>
struct PlanarJob {
  template <typename... Args>
  static void Run(Args&... a) {
    PlanarRows<kMode>(a...);
  }
};
template <AddressMode kMode>
struct PackedJob {
  template <typename... Args>
  static void Run(Args&... a) {
    PackedRows<kMode>(a...);
  }
};
template <AddressMode kMode>
struct TextJob {
  template <typename... Args>
  static void Run(Args&... a) {
    TextRows<kMode>(a...);
  }
};

// Plane 2 offset of character map `m` (0..7), as the sequencer numbers them.
constexpr std::uint32_t FontMapBase(unsigned m) { return m < 4 ? m * 0x4000u : (m - 4) * 0x4000u + 0x2000u; }

}  // namespace

std::uint32_t Vga::DacArgb(std::uint8_t index) const {
  const auto& e = dac_[index & pel_mask_];
  auto eight = [](std::uint8_t v) { return (v * 255u + 31u) / 63u; };  // round(v*255/63)
  return kOpaque | eight(e[0]) << 16 | eight(e[1]) << 8 | eight(e[2]);
}

// Rebuilt only when the DAC, the pixel mask or an attribute register changed.
void Vga::RefreshColours() const {
  if (!colours_dirty_) return;
  colours_dirty_ = false;
  const std::uint8_t mode = attr_[0x10];
  const std::uint8_t select = attr_[0x14];
  const std::uint8_t plane_enable = attr_[0x12] & 0x0F;
  auto dac_index = [&](unsigned pixel) {
    std::uint8_t pal = attr_[pixel & plane_enable] & 0x3F;
    std::uint8_t index = (mode & kAttrP54S) ? ((pal & 0x0F) | (select & 0x03) << 4) : pal;
    return static_cast<std::uint8_t>(index | (select & 0x0C) << 4);
  };
  for (unsigned v = 0; v < 16; ++v) argb16_[v] = DacArgb(dac_index(v));
  for (unsigned b = 0; b < 256; ++b) {
    pair16_[b] = argb16_[b & 0x0F] | std::uint64_t{argb16_[b >> 4]} << 32;
    // 8-bit colour: each half of the byte goes through the palette and the
    // two low nibbles form the DAC index.
    std::uint8_t high = attr_[(b >> 4) & plane_enable] & 0x0F;
    std::uint8_t low = attr_[b & plane_enable] & 0x0F;
    argb256_[b] = DacArgb(static_cast<std::uint8_t>(high << 4 | low));
  }
  overscan_argb_ = DacArgb(attr_[0x11]);
}

int Vga::PanPixels() const {
  const unsigned pan = attr_[0x13] & 0x0F;
  if (!(attr_[0x10] & kAttrGraphics)) {
    if (seq_[0x01] & 0x01) return static_cast<int>(pan & 7);
    return pan < 8 ? static_cast<int>(pan) + 1 : 0;  // 9-dot cells: 8 means none
  }
  if (attr_[0x10] & kAttr8Bit) return static_cast<int>((pan & 7) >> 1);
  return static_cast<int>(pan & 7);
}

Vga::FrameSize Vga::DisplaySize() const {
  const bool graphics = attr_[0x10] & kAttrGraphics;
  const int cells = crtc_[0x01] + 1;
  const int lines = static_cast<int>(timing_.display_lines);
  const int double_scan = (crtc_[0x09] & 0x80) ? 2 : 1;
  FrameSize size;
  if (graphics) {
    size.width = cells * ((attr_[0x10] & kAttr8Bit) ? 4 : 8);
    size.height = lines / (((crtc_[0x09] & 0x1F) + 1) * double_scan);
  } else {
    size.width = cells * ((seq_[0x01] & 0x01) ? 8 : 9);
    size.height = lines / double_scan;
  }
  size.height = std::max(size.height, 1);
  return size;
}

void Vga::Render(std::uint32_t* out) const {
  RefreshColours();
  const FrameSize size = DisplaySize();
  const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
  if (seq_[0x01] & kSeqScreenOff) {
    std::fill(out, out + pixels, kOpaque);
    return;
  }
  if (!(attr_index_ & kAttrPaletteSource)) {
    std::fill(out, out + pixels, overscan_argb_);
    return;
  }
  const std::uint8_t mode = attr_[0x10];
  if (!(mode & kAttrGraphics)) {
    RenderText(out, size);
  } else if (mode & kAttr8Bit) {
    RenderPacked(out, size, nullptr);
  } else {
    RenderPlanar(out, size, nullptr);
  }
}

void Vga::RenderChanged(std::uint32_t* out, bool whole, std::vector<Columns>& drawn) {
  const FrameSize size = DisplaySize();
  const bool graphics = attr_[0x10] & kAttrGraphics;
  const bool shown = !(seq_[0x01] & kSeqScreenOff) && (attr_index_ & kAttrPaletteSource);
  drawn.assign(static_cast<std::size_t>(size.height), Columns{0, size.width});
  if (whole || all_changed_ || !track_changes_ || !graphics || !shown) {
    Render(out);
  } else {
    const Scan scan{static_cast<std::uint32_t>(crtc_[0x0C] << 8 | crtc_[0x0D]), crtc_[0x13] * 2u, crtc_[0x01] + 1};
    const bool panned = PanPixels() != 0;
    const int cells = scan.cells + (panned ? 1 : 0);
    const int pixels_per_cell = (attr_[0x10] & kAttr8Bit) ? 4 : 8;
    for (int y = 0; y < size.height; ++y) {
      Columns& row = drawn[static_cast<std::size_t>(y)];
      row = WrittenColumns(scan.start + static_cast<std::uint32_t>(y) * scan.step, cells, pixels_per_cell);
      // A panned row is drawn through a line of its own, whole.
      row = row.Empty() ? Columns{}
            : panned    ? Columns{0, size.width}
                        : Columns{row.left, std::min(row.right, size.width)};
    }
    RefreshColours();
    if (attr_[0x10] & kAttr8Bit) {
      RenderPacked(out, size, drawn.data());
    } else {
      RenderPlanar(out, size, drawn.data());
    }
  }
  written_.fill(0);
  all_changed_ = false;
  track_changes_ = true;
}

std::uint64_t Vga::WrittenBits(std::uint32_t word, std::uint32_t first, std::uint32_t last) const {
  std::uint64_t bits = written_[word];
  if (word == (first >> 6)) bits &= ~std::uint64_t{0} << (first & 63);
  if (word == (last >> 6)) bits &= ~std::uint64_t{0} >> (63 - (last & 63));
  return bits;
}

std::optional<std::uint32_t> Vga::FirstWritten(std::uint32_t first, std::uint32_t last) const {
  for (std::uint32_t word = first >> 6; word <= (last >> 6); ++word) {
    const std::uint64_t bits = WrittenBits(word, first, last);
    if (bits != 0) return word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
  }
  return std::nullopt;
}

std::uint32_t Vga::LastWritten(std::uint32_t first, std::uint32_t last) const {
  std::uint32_t word = last >> 6;
  // FirstWritten found one, so a word at or after first's holds it.
  while (word > (first >> 6) && WrittenBits(word, first, last) == 0) --word;
  return word * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(WrittenBits(word, first, last)));
}

Vga::Columns Vga::WrittenColumns(std::uint32_t counter, int cells, int pixels_per_cell) const {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool wraps = false;
  WithAddressMode<RowSpanJob>(crtc_[0x14], crtc_[0x17], counter, cells, first, last, wraps);
  if (wraps) return {0, cells * pixels_per_cell};
  // Plane bytes a cell's fetch moves on by: 4 in doubleword mode, 1 in byte
  // mode, else 2 (and the low bit from the counter's top: one cell either
  // side is taken too).
  const int step = (crtc_[0x14] & 0x40) ? 4 : (crtc_[0x17] & 0x40) ? 1 : 2;
  const auto floor_div = [step](int n) { return n >= 0 ? n / step : -((-n + step - 1) / step); };
  const std::optional<std::uint32_t> first_written = FirstWritten(first, last);
  if (!first_written) return {};
  const std::uint32_t last_written = LastWritten(first, last);
  const int low = std::max(floor_div(static_cast<int>(*first_written - first) - 1), 0);
  const int high = std::min(floor_div(static_cast<int>(last_written - first) + 1), cells - 1);
  return {low * pixels_per_cell, (high + 1) * pixels_per_cell};
}

void Vga::RenderPlanar(std::uint32_t* out, FrameSize size, const Columns* only) const {
  Scan scan{static_cast<std::uint32_t>(crtc_[0x0C] << 8 | crtc_[0x0D]), crtc_[0x13] * 2u, crtc_[0x01] + 1};
  WithAddressMode<PlanarJob>(crtc_[0x14], crtc_[0x17], Plane(0), pair16_.data(), scan, size.height, PanPixels(),
                             size.width, out, line_.data(), only);
}

void Vga::RenderPacked(std::uint32_t* out, FrameSize size, const Columns* only) const {
  Scan scan{static_cast<std::uint32_t>(crtc_[0x0C] << 8 | crtc_[0x0D]), crtc_[0x13] * 2u, crtc_[0x01] + 1};
  WithAddressMode<PackedJob>(crtc_[0x14], crtc_[0x17], Plane(0), argb256_.data(), scan, size.height, PanPixels(),
                             size.width, out, line_.data(), only);
}

void Vga::RenderText(std::uint32_t* out, FrameSize size) const {
  Scan scan{static_cast<std::uint32_t>(crtc_[0x0C] << 8 | crtc_[0x0D]), crtc_[0x13] * 2u, crtc_[0x01] + 1};
  const std::uint8_t map_select = seq_[0x03];
  TextState ts{};
  ts.cell_width = (seq_[0x01] & 0x01) ? 8 : 9;
  ts.scan_lines_per_row = (crtc_[0x09] & 0x1F) + 1;
  ts.line_graphics = attr_[0x10] & kAttrLineGraphics;
  ts.blink_enabled = attr_[0x10] & kAttrBlink;
  ts.blink_hidden = (retrace_count_ / kCharBlinkFrames) & 1;
  // Attribute bit 3 clear selects map B (bits 0, 1, 4), set selects map A
  // (bits 2, 3, 5).
  ts.font_base[0] = FontMapBase((map_select & 3) | ((map_select >> 2) & 4));
  ts.font_base[1] = FontMapBase(((map_select >> 2) & 3) | ((map_select >> 3) & 4));
  ts.cursor = static_cast<std::uint32_t>(crtc_[0x0E] << 8 | crtc_[0x0F]);
  const bool cursor_shown = !(crtc_[0x0A] & 0x20) && ((retrace_count_ / kCursorBlinkFrames) & 1) == 0;
  ts.cursor_first = cursor_shown ? (crtc_[0x0A] & 0x1F) : 1;
  ts.cursor_last = cursor_shown ? (crtc_[0x0B] & 0x1F) : 0;
  ts.underline = crtc_[0x14] & 0x1F;
  WithAddressMode<TextJob>(crtc_[0x14], crtc_[0x17], Plane(0), argb16_.data(), scan, ts, size.height, PanPixels(),
                           size.width, out, line_.data());
}

}  // namespace glassmag::platform
