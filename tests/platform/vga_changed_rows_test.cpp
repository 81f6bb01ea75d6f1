// RenderChanged: a host that keeps the picture is given only the parts of
// rows that may differ from the last one, and what it then holds is always
// the picture a full render gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/bios_video.h"
#include "platform/vga.h"

namespace glassmag::platform {
namespace {

constexpr std::uint32_t kTextWindow = 0x18000;  // B8000h

struct ChangedRowsCase {
  const char* name;
  std::uint8_t mode;
  std::function<void(Vga&)> change;
  std::vector<int> must_draw;  // rows that must be drawn again
  int most_drawn;              // how many rows may be drawn at most
  int widest;                  // how many pixels of a row may be drawn at most
};

void Out(Vga& vga, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  vga.WritePort(port, index);
  vga.WritePort(static_cast<std::uint16_t>(port + 1), value);
}

std::vector<ChangedRowsCase> Cases() {
  return {
      {"nothing_written", 0x12, [](Vga&) {}, {}, 0, 0},
      // Mode 12h: 80 bytes a row; a write marks its 4-byte piece, so the
      // row and at most one neighbour, and that piece's cells (and one cell
      // either side) in it.
      {"planar_byte", 0x12, [](Vga& v) { v.WriteMemory(80 * 10 + 5, 0xA5); }, {10}, 2, 48},
      {"planar_32_bit_move", 0x12, [](Vga& v) { v.WriteMemory32(80 * 479 + 76, 0x12345678); }, {479}, 2, 48},
      {"planar_write_mode_2",
       0x12,
       [](Vga& v) {
         Out(v, 0x3CE, 0x05, 0x02);
         v.WriteMemory(80 * 300, 0x0C);
       },
       {300},
       2,
       48},
      // What is written again as it was (the reader's band does that to
      // every line, every frame) changes nothing on screen.
      {"the_same_bytes_again",
       0x12,
       [](Vga& v) {
         for (std::uint32_t i = 0; i < 0x8000; i += 97) v.WriteMemory(i, static_cast<std::uint8_t>(i * 7));
         v.WriteMemory32(80 * 200, v.ReadMemory(80 * 200) * 0x01010101u);
       },
       {},
       0,
       0},
      // Registers that only steer CPU writes change nothing on screen.
      {"map_mask_and_bit_mask",
       0x12,
       [](Vga& v) {
         Out(v, 0x3C4, 0x02, 0x03);
         Out(v, 0x3CE, 0x08, 0x0F);
       },
       {},
       0,
       0},
      {"a_masked_out_write",
       0x12,
       [](Vga& v) {
         Out(v, 0x3C4, 0x02, 0x00);
         v.WriteMemory(80 * 20, 0xFF);
       },
       {},
       2,
       48},
      {"dac_entry",
       0x12,
       [](Vga& v) {
         v.WritePort(0x3C8, 0);
         for (int i = 0; i < 3; ++i) v.WritePort(0x3C9, 0x3F);
       },
       {0, 479},
       480,
       640},
      {"start_address", 0x12, [](Vga& v) { Out(v, 0x3D4, 0x0D, 80); }, {0, 479}, 480, 640},
      {"attribute_palette",
       0x12,
       [](Vga& v) {
         v.ReadPort(Vga::kStatusPort);
         v.WritePort(0x3C0, 0x01);
         v.WritePort(0x3C0, 0x3F);
         v.WritePort(0x3C0, 0x20);
       },
       {0, 479},
       480,
       640},
      {"planes_by_pointer", 0x12, [](Vga& v) { v.Plane(1)[80 * 7] = 0xFF; }, {0, 479}, 480, 640},
      // Mode 13h: chain 4, the CPU's byte 320 * 100 + 7 lands in plane 3 at
      // the row's own offset.
      {"chain_4_byte", 0x13, [](Vga& v) { v.WriteMemory(320 * 100 + 7, 0x21); }, {100}, 2, 12},
      // Text: the cursor and blinking follow the frame count, so every row.
      {"text_cell", 0x03, [](Vga& v) { v.WriteMemory(kTextWindow + 160 * 3, 'x'); }, {0, 399}, 400, 720},
  };
}

TEST(VgaChangedRows, OnlyRowsThatMayDifferAreDrawnAndThePictureStaysWhole) {
  for (const ChangedRowsCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Clock clock;
    Vga vga{clock};
    BiosVideo bios{vga};
    bios.SetMode(c.mode);
    // Something on screen first, so that a row left alone would show.
    for (std::uint32_t i = 0; i < 0x8000; i += 97) vga.WriteMemory(i, static_cast<std::uint8_t>(i * 7));
    const Vga::FrameSize size = vga.DisplaySize();
    std::vector<std::uint32_t> kept(static_cast<std::size_t>(size.width) * size.height);
    std::vector<Vga::Columns> drawn;
    const auto rows_drawn = [&drawn] {
      return std::count_if(drawn.begin(), drawn.end(), [](const Vga::Columns& row) { return !row.Empty(); });
    };
    vga.RenderChanged(kept.data(), true, drawn);
    vga.RenderChanged(kept.data(), false, drawn);
    EXPECT_EQ(rows_drawn(), c.mode == 0x03 ? size.height : 0) << "nothing changed since the first";

    c.change(vga);
    vga.RenderChanged(kept.data(), false, drawn);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(size.height));
    for (int row : c.must_draw) EXPECT_FALSE(drawn[static_cast<std::size_t>(row)].Empty()) << "row " << row;
    EXPECT_LE(rows_drawn(), c.most_drawn);
    for (const Vga::Columns& row : drawn) {
      EXPECT_LE(row.right - row.left, c.widest);
      EXPECT_TRUE(row.Empty() || (row.left >= 0 && row.right <= size.width));
    }
    std::vector<std::uint32_t> whole(kept.size());
    vga.Render(whole.data());
    EXPECT_EQ(kept, whole) << "the kept picture is the picture";
  }
}

// Whatever the CRTC's addressing, the columns given cover every pixel a
// write changed: scattered writes, then the kept picture against a whole
// render, frame after frame.
TEST(VgaChangedRows, TheColumnsDrawnCoverEveryWriteInEveryAddressMode) {
  struct Setup {
    const char* name;
    std::uint8_t mode;
    std::function<void(Vga&)> registers;
  };
  const Setup setups[] = {
      {"byte", 0x12, [](Vga&) {}},
      {"word, bit 13", 0x12, [](Vga& v) { Out(v, 0x3D4, 0x17, 0x83); }},
      {"word, bit 15", 0x12, [](Vga& v) { Out(v, 0x3D4, 0x17, 0xA3); }},
      {"doubleword", 0x13, [](Vga&) {}},
      {"panned", 0x12,
       [](Vga& v) {
         v.ReadPort(Vga::kStatusPort);
         v.WritePort(0x3C0, 0x13 | 0x20);
         v.WritePort(0x3C0, 3);
       }},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    Clock clock;
    Vga vga{clock};
    BiosVideo bios{vga};
    bios.SetMode(setup.mode);
    setup.registers(vga);
    const Vga::FrameSize size = vga.DisplaySize();
    std::vector<std::uint32_t> kept(static_cast<std::size_t>(size.width) * size.height);
    std::vector<std::uint32_t> whole(kept.size());
    std::vector<Vga::Columns> drawn;
    vga.RenderChanged(kept.data(), true, drawn);
    std::uint32_t seed = 12345;
    for (int frame = 0; frame < 20; ++frame) {
      for (int write = 0; write < 40; ++write) {
        seed = seed * 1103515245u + 12345u;
        vga.WriteMemory((seed >> 8) % 0x10000, static_cast<std::uint8_t>(seed >> 24));
      }
      vga.RenderChanged(kept.data(), false, drawn);
      vga.Render(whole.data());
      ASSERT_EQ(kept, whole) << "frame " << frame;
    }
  }
}

TEST(VgaChangedRows, RowsThatWrapThePlaneAreAlwaysDrawn) {
  Clock clock;
  Vga vga{clock};
  BiosVideo bios{vga};
  bios.SetMode(0x12);
  // The picture starts 40 bytes before the plane's end: row 0 reads its
  // last 40 bytes and its first 40.
  Out(vga, 0x3D4, 0x0C, 0xFF);
  Out(vga, 0x3D4, 0x0D, 0xD8);
  std::vector<std::uint32_t> kept(640 * 480);
  std::vector<Vga::Columns> drawn;
  vga.RenderChanged(kept.data(), true, drawn);
  vga.WriteMemory(10, 0x81);  // row 0's right half
  vga.RenderChanged(kept.data(), false, drawn);
  EXPECT_EQ(drawn[0], (Vga::Columns{0, 640}));
  std::vector<std::uint32_t> whole(kept.size());
  vga.Render(whole.data());
  EXPECT_EQ(kept, whole);
}

}  // namespace
}  // namespace glassmag::platform
