// The reader's state, owned by the main flow and shared with the typing
// engine and the band.
#pragma once

#include <cstdint>

namespace glassmag::reader {

inline constexpr std::uint16_t kNoText = 0xFFFF;

struct ReaderCursor {
  std::uint16_t text_offset = 0;  // next byte of the current text
  std::uint16_t text_column = 0;  // 0..63
  std::uint16_t text_row = 0;     // pixel row of the line in the page: 0, 28, .. 280
  friend bool operator==(const ReaderCursor&, const ReaderCursor&) = default;
};

struct ReaderState {
  std::uint16_t current_text = kNoText;  // 0..2 once a text is chosen
  ReaderCursor cursor;
};

}  // namespace glassmag::reader
