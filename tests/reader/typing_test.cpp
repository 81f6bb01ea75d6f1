// Typing: which glyph a byte draws, the exact pixels it changes, the order of
// register writes, and how the cursor moves through lines, pages and the end
// of a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/keyboard.h"
#include "tests/reader/reader_rig.h"

namespace glassmag::testing {
namespace {

// The magazine's characters with a second 'a' in the last place: a byte
// draws the glyph of its first place, so glyph 57 is never drawn.
reader::ReaderCharset TestCharset() {
  reader::ReaderCharset charset = assets::EmbeddedTables().charset;
  charset.back() = 'a';
  return charset;
}
const reader::ReaderCharset kCharset = TestCharset();

int ExpectedGlyph(std::uint8_t byte) {
  const auto at = std::find(kCharset.begin(), kCharset.end(), byte);
  return at == kCharset.end() ? -1 : static_cast<int>(at - kCharset.begin());
}

int CellOffset(int column, int text_row, int glyph_row) { return (14 + text_row + glyph_row) * 80 + 7 + column; }

// Every byte value 1..255, typed at a cell of its own over random planes:
// planes 0..2 lose exactly the glyph's bits, plane 3 and every other byte
// stay; bytes outside the character set change nothing but the cursor.
TEST(ReaderTyping, EveryByteDrawsItsGlyphExactlyOrNothing) {
  RigContent content;
  content.texts[0].resize(256);
  for (int b = 0; b < 256; ++b) content.texts[0][static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  content.charset = kCharset;
  ReaderRig rig(content);

  rig.FillPlanes(7);
  const auto before = rig.SnapshotAll();
  std::set<int> drawn;
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(::testing::Message() << "byte " << b);
    const int column = b % 64;
    const int text_row = 28 * (b % 11);
    for (int p = 0; p < 4; ++p) std::copy(before[p].begin(), before[p].end(), rig.Plane(p));
    rig.state.cursor = {static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(column),
                        static_cast<std::uint16_t>(text_row)};
    const auto frames = rig.pc.Frames();

    rig.reader.TypeNextCharacter();

    auto expected = before;
    const int glyph = ExpectedGlyph(static_cast<std::uint8_t>(b));
    if (glyph >= 0) {
      drawn.insert(glyph);
      for (int r = 0; r < kGlyphRows; ++r) {
        const std::uint8_t bits = rig.content().font[static_cast<std::size_t>(glyph * kGlyphRows + r)];
        for (int p = 0; p < 3; ++p) expected[p][CellOffset(column, text_row, r)] &= static_cast<std::uint8_t>(~bits);
      }
    }
    for (int p = 0; p < 4; ++p) {
      const auto after = rig.Snapshot(p);
      const auto diff = std::mismatch(after.begin(), after.end(), expected[p].begin());
      ASSERT_TRUE(diff.first == after.end()) << "plane " << p << " byte " << (diff.first - after.begin());
    }
    EXPECT_EQ(rig.pc.Frames(), frames) << "no pause in mid-page";
    EXPECT_EQ(rig.state.cursor.text_offset, b + 1);
  }
  // Every glyph but the second 'a' is drawn.
  EXPECT_EQ(drawn.size(), 57u);
  EXPECT_FALSE(drawn.contains(57));
  EXPECT_TRUE(drawn.contains(0));
}

TEST(ReaderTyping, GlyphRegisterWritesAreMapMaskThenOneBitMaskPerRow) {
  RigContent content;
  content.texts[0] = Bytes(std::string("q") + '\0');
  ReaderRig rig(content);
  std::vector<platform::BusEvent> events;
  rig.pc.SetTrace([&](const platform::BusEvent& e) {
    if (!e.system) events.push_back(e);
  });

  rig.reader.TypeNextCharacter();

  ASSERT_EQ(events.size(), 1u + kGlyphRows);
  EXPECT_EQ(events[0].kind, platform::BusEvent::Kind::kOutWord);
  EXPECT_EQ(events[0].port, 0x3C4);
  EXPECT_EQ(events[0].value, 0x0702);
  const int glyph = ExpectedGlyph('q');
  for (int r = 0; r < kGlyphRows; ++r) {
    const platform::BusEvent& e = events[static_cast<std::size_t>(1 + r)];
    EXPECT_EQ(e.kind, platform::BusEvent::Kind::kOutWord);
    EXPECT_EQ(e.port, 0x3CE);
    EXPECT_EQ(e.value, rig.content().font[static_cast<std::size_t>(glyph * kGlyphRows + r)] << 8 | 0x08) << r;
  }
}

TEST(ReaderTyping, ReadsTheTextChosenByCurrentText) {
  RigContent content;
  content.texts = {Bytes("a"), Bytes("b"), Bytes("c")};
  for (std::uint16_t text = 0; text < 3; ++text) {
    ReaderRig rig(content, text);
    rig.FillPlanes(9);
    rig.reader.TypeNextCharacter();
    const int glyph = ExpectedGlyph(static_cast<std::uint8_t>('a' + text));
    const std::uint8_t first_row = rig.content().font[static_cast<std::size_t>(glyph * kGlyphRows)];
    const auto fresh = RandomBytes(kPlaneBytes, 9);
    EXPECT_EQ(rig.Plane(0)[CellOffset(0, 0, 0)], fresh[CellOffset(0, 0, 0)] & ~first_row) << text;
  }
}

struct CursorCase {
  const char* name;
  std::vector<std::uint8_t> text;
  reader::ReaderCursor start;
  reader::ReaderCursor end;
  int frames;  // a page pause is 420 frames and the wipe 11
};

TEST(ReaderTyping, CursorAdvanceWrapAndPageEnd) {
  constexpr int kPause = kPauseFrames + kWipeFrames;
  const std::vector<CursorCase> cases = {
      {"next column", Lines(11, 'a'), {0, 0, 0}, {1, 1, 0}, 0},
      {"line wraps", Lines(11, 'a'), {63, 63, 0}, {64, 0, 28}, 0},
      {"line 10 wraps", Lines(11, 'a'), {639, 63, 252}, {640, 0, 280}, 0},
      {"page ends after line 11", Lines(12, 'a'), {703, 63, 280}, {704, 0, 0}, kPause},
      {"terminator: pause, then from the start", Lines(3, 'a'), {192, 0, 84}, {0, 0, 0}, kPause},
      {"terminator mid-line", Bytes(std::string("abc") + '\0' + "def"), {3, 3, 0}, {0, 0, 0}, kPause},
      {"end of the block ends an unterminated text", Lines(1, 'a', false), {64, 0, 28}, {0, 0, 0}, kPause},
      {"offset past the block", Lines(1, 'a', false), {9000, 5, 56}, {0, 0, 0}, kPause},
      {"byte outside the set still advances", Bytes("&x"), {0, 10, 0}, {1, 11, 0}, 0},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    RigContent content;
    content.texts[0] = c.text;
    ReaderRig rig(content);
    rig.state.cursor = c.start;
    const auto frames = rig.pc.Frames();
    rig.reader.TypeNextCharacter();
    EXPECT_EQ(rig.state.cursor, c.end);
    EXPECT_EQ(rig.pc.Frames() - frames, static_cast<std::uint64_t>(c.frames));
  }
}

// Eleven lines fill a page exactly: the full page is held and wiped, then the
// terminator holds and wipes the empty page, and only then the text starts
// again at the first cell.
TEST(ReaderTyping, TextEndingOnAPageEndPausesTwice) {
  RigContent content;
  content.texts[0] = Lines(11, '@');
  ReaderRig rig(content);
  const auto& background = rig.content().background;
  auto rows_0_to_319_are_background = [&] {
    for (int p = 0; p < 3; ++p) {
      if (!std::equal(rig.Plane(p), rig.Plane(p) + 320 * kRowBytes, background.begin() + p * kPlaneBytes)) return false;
    }
    return true;
  };
  const auto start = rig.pc.Frames();

  for (int i = 0; i < 703; ++i) rig.reader.TypeNextCharacter();
  EXPECT_EQ(rig.pc.Frames(), start);
  rig.reader.TypeNextCharacter();
  EXPECT_EQ(rig.pc.Frames() - start, 431u);
  EXPECT_EQ(rig.state.cursor, (reader::ReaderCursor{704, 0, 0}));
  EXPECT_TRUE(rows_0_to_319_are_background());

  rig.reader.TypeNextCharacter();
  EXPECT_EQ(rig.pc.Frames() - start, 862u);
  EXPECT_EQ(rig.state.cursor, (reader::ReaderCursor{0, 0, 0}));
  EXPECT_TRUE(rows_0_to_319_are_background()) << "the terminator draws nothing";

  rig.reader.TypeNextCharacter();
  EXPECT_EQ(rig.state.cursor, (reader::ReaderCursor{1, 1, 0}));
  for (int r = 0; r < kGlyphRows; ++r) EXPECT_EQ(rig.Plane(0)[CellOffset(0, 0, r)] & kAtSignRow, 0) << r;
}

// Text typed where the band lies shows colour 8, elsewhere colour 0; the
// band's later frames change only plane 3, so the text stays and takes the
// band's colour wherever the edge passes.
TEST(ReaderTyping, TextOnTheBandShowsColourEight) {
  RigContent content;
  content.texts[0] = Bytes(std::string(63, ' ') + "@");
  content.texts[0][0] = '@';
  ReaderRig rig(content);
  for (int p = 0; p < 3; ++p) std::fill_n(rig.Plane(p), kPlaneBytes, p == 1 ? 0x00 : 0xFF);  // colour 5
  rig.BandStartingState();

  for (int i = 0; i < 64; ++i) rig.reader.TypeNextCharacter();

  for (int r = 0; r < kGlyphRows; ++r) {
    const int y = 14 + r;
    for (int bit = 0; bit < 8; ++bit) {
      const bool glyph_pixel = (kAtSignRow >> (7 - bit)) & 1;
      EXPECT_EQ(rig.Colour(56 + bit, y), glyph_pixel ? 0 : 5) << "column 0, row " << r;
      EXPECT_EQ(rig.Colour(560 + bit, y), glyph_pixel ? 8 : 13) << "column 63, row " << r;
    }
  }

  for (int frame = 0; frame < 30; ++frame) {
    rig.reader.DrawOverlayBand();
    for (int r = 0; r < kGlyphRows; ++r) {
      for (int bit = 1; bit < 8; ++bit) {
        const int x = 560 + bit;
        const bool band = (rig.Plane(3)[(14 + r) * kRowBytes + 70] >> (7 - bit)) & 1;
        ASSERT_EQ(rig.Colour(x, 14 + r), band ? 8 : 0) << "frame " << frame << " row " << r << " x " << x;
      }
    }
  }
}

TEST(ReaderTyping, ResetReaderCursorClearsAllThreeFields) {
  ReaderRig rig;
  rig.state.cursor = {77, 13, 56};
  rig.reader.ResetReaderCursor();
  EXPECT_EQ(rig.state.cursor, (reader::ReaderCursor{0, 0, 0}));
}

}  // namespace
}  // namespace glassmag::testing
