// Typing: one cell a frame, eleven lines of 64 cells to a page.
#include "reader/reader.h"

#include "display/vga_ports.h"

namespace glassmag::reader {
namespace {

using reader_layout::kGlyphRows;
using reader_layout::kScreenRowBytes;
using reader_layout::kTextCount;
constexpr std::uint8_t kTextPlanes = 0x07;  // the band plane keeps its bits
constexpr std::uint8_t kTextEnd = 0x00;

}  // namespace

void Reader::ResetReaderCursor() { state_.cursor = ReaderCursor{}; }

void Reader::TypeNextCharacter() {
  // Only the three texts exist; with none chosen there is nothing to type.
  if (state_.current_text >= kTextCount) return;
  const std::span<const std::uint8_t> text = texts_[state_.current_text];
  ReaderCursor& c = state_.cursor;
  // The end of the block ends the text even where its terminator is missing,
  // so the offset never reaches past the data.
  const std::uint8_t byte = c.text_offset < text.size() ? text[c.text_offset] : kTextEnd;
  if (byte == kTextEnd) {
    PagePause();
    ResetReaderCursor();
    return;
  }
  if (const std::optional<int> glyph = GlyphNumber(charset_, byte)) DrawGlyph(*glyph, c.text_column, c.text_row);

  ++c.text_offset;
  if (++c.text_column >= kLineBytes) {
    c.text_column = 0;
    c.text_row = static_cast<std::uint16_t>(c.text_row + kLinePitch);
  }
  if (c.text_row >= kPageEndRow) {
    PagePause();
    c.text_row = 0;
  }
}

// Each glyph row goes through the latches: the read loads all four planes,
// the bit mask lets only the glyph's pixels take the written 00h, and every
// other pixel, plane 3 included, is written back as it was. Glyph pixels
// become colour 0, or 8 on the band.
void Reader::DrawGlyph(int glyph, int column, int row) {
  video_.SetMapMask(kTextPlanes);
  const std::uint8_t* rows = font_.data() + glyph * kGlyphRows;
  for (int r = 0; r < kGlyphRows; ++r) {
    video_.SetBitMask(rows[r]);
    const auto offset = static_cast<std::uint16_t>((kPageTopLine + row + r) * kScreenRowBytes + kPageLeftByte + column);
    pc_.Peek8(display::vga::kVideoSegment, offset);
    pc_.Poke8(display::vga::kVideoSegment, offset, 0x00);
  }
}

}  // namespace glassmag::reader
