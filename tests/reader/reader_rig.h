// A fresh machine in the 640 x 480 mode with a reader on it, and content
// the test chooses: its own texts, a font whose glyphs all differ, and
// random pictures, so that every byte a routine writes can be checked.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "display/video.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "reader/reader.h"

namespace glassmag::reader {

inline void PrintTo(const ReaderCursor& c, std::ostream* os) {
  *os << "{" << c.text_offset << ", " << c.text_column << ", " << c.text_row << "}";
}

}  // namespace glassmag::reader

namespace glassmag::testing {

inline constexpr int kRowBytes = 80;
inline constexpr int kRows = 480;
inline constexpr int kPlaneBytes = kRows * kRowBytes;
inline constexpr int kGlyphs = 58;
inline constexpr int kGlyphRows = 24;
inline constexpr int kSpaceGlyph = 28;   // blank
inline constexpr int kAtSignGlyph = 29;  // a solid block, seven pixels wide
inline constexpr std::uint8_t kAtSignRow = 0x7F;
inline constexpr int kPauseFrames = 420;
inline constexpr int kWipeFrames = 11;
inline constexpr std::uint16_t kVideoSegment = 0xA000;

inline std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Glyph k starts with row byte k + 1, so a drawn glyph tells its number, and
// the rest are random. As in the magazine's font, the first space is blank
// and the at sign is the solid block.
inline std::vector<std::uint8_t> DistinctFont() {
  std::vector<std::uint8_t> font = RandomBytes(kGlyphs * kGlyphRows, 58);
  for (int k = 0; k < kGlyphs; ++k) {
    font[static_cast<std::size_t>(k * kGlyphRows)] = static_cast<std::uint8_t>(k + 1);
    if (k == kSpaceGlyph) std::fill_n(font.begin() + k * kGlyphRows, kGlyphRows, 0);
    if (k == kAtSignGlyph) std::fill_n(font.begin() + k * kGlyphRows, kGlyphRows, kAtSignRow);
  }
  return font;
}

// Text bytes from a string; lines are the caller's business.
inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// `lines` lines of 64 copies of `ch`, then the terminator.
inline std::vector<std::uint8_t> Lines(int lines, char ch, bool terminated = true) {
  std::vector<std::uint8_t> text(static_cast<std::size_t>(lines * 64), static_cast<std::uint8_t>(ch));
  if (terminated) text.push_back(0);
  return text;
}

struct RigContent {
  std::array<std::vector<std::uint8_t>, 3> texts = {Lines(1, 'a'), Lines(1, 'b'), Lines(1, 'c')};
  std::vector<std::uint8_t> font = DistinctFont();
  std::vector<std::uint8_t> background = RandomBytes(3 * kPlaneBytes, 1);
  std::vector<std::uint8_t> christmas = RandomBytes(332 * 44, 2);
  reader::ReaderCharset charset = assets::EmbeddedTables().charset;

  reader::ReaderContent View() const {
    reader::ReaderContent c;
    for (std::size_t i = 0; i < 3; ++i) c.texts[i] = texts[i];
    c.font = font;
    c.background = background;
    c.christmas = christmas;
    c.charset = charset;
    return c;
  }
};

class ReaderRig {
 public:
  explicit ReaderRig(RigContent content = {}, std::uint16_t text = 0)
      : content_(std::move(content)), video(pc), reader(pc, video, state, content_.View()) {
    pc.SetVideoMode(0x12);
    state.current_text = text;
    TapKey();
  }

  // The reader is reached by a key pressed and let go at the title, so the
  // keyboard's last byte is a break code; a bare machine holds none yet.
  void TapKey() {
    const platform::Key a = *platform::KeyByName("a");
    pc.keyboard().Press(a);
    pc.keyboard().Release(a);
    video.WaitRetrace();
  }

  std::uint8_t* Plane(int p) { return pc.vga().Plane(p); }
  std::vector<std::uint8_t> Snapshot(int p) { return {Plane(p), Plane(p) + kPlaneBytes}; }
  std::array<std::vector<std::uint8_t>, 4> SnapshotAll() {
    return {Snapshot(0), Snapshot(1), Snapshot(2), Snapshot(3)};
  }

  // The band plane as the reader set-up leaves it: pixels 544..639 set.
  void BandStartingState() {
    std::uint8_t* band = Plane(3);
    std::fill_n(band, kPlaneBytes, 0);
    for (int y = 0; y < kRows; ++y) std::fill_n(band + y * kRowBytes + 68, 12, 0xFF);
  }
  void FillPlanes(std::uint32_t seed) {
    for (int p = 0; p < 4; ++p) {
      const auto bytes = RandomBytes(kPlaneBytes, seed + static_cast<std::uint32_t>(p));
      std::copy(bytes.begin(), bytes.end(), Plane(p));
    }
  }
  // The colour index of pixel (x, y): plane k gives bit k.
  int Colour(int x, int y) {
    int colour = 0;
    for (int p = 0; p < 4; ++p) colour |= ((Plane(p)[y * kRowBytes + x / 8] >> (7 - x % 8)) & 1) << p;
    return colour;
  }

  const RigContent& content() const { return content_; }

 private:
  RigContent content_;

 public:
  platform::Pc pc;
  display::Video video;
  reader::ReaderState state;
  reader::Reader reader;
};

// Calls `on_frame` at the start of every retrace.
class FrameHook : public platform::Host {
 public:
  explicit FrameHook(std::function<void(std::uint64_t frame)> on_frame) : on_frame_(std::move(on_frame)) {}
  bool OnFrame(platform::Pc&, std::uint64_t frame) override {
    on_frame_(frame);
    return true;
  }

 private:
  std::function<void(std::uint64_t)> on_frame_;
};

}  // namespace glassmag::testing
