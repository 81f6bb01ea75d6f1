// A 32-bit write to video memory is four byte writes, whatever the graphics
// controller is set to; the fast path for plain copies must not change that.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc.h"

namespace {

struct WriteSetup {
  const char* name;
  std::uint8_t mode;
  std::uint8_t map_mask;
  std::uint8_t bit_mask;
  std::uint8_t rotate;  // GC 03h: rotate and logic function
  std::uint8_t set_reset_enable;
};

void Prepare(glassmag::platform::Pc& pc, const WriteSetup& s) {
  pc.SetVideoMode(s.mode);
  for (std::uint32_t i = 0; i < 0x400; ++i)
    pc.Poke8(0xA000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i * 7));
  pc.Peek8(0xA000, 0x123);  // loads the latches
  pc.OutWord(0x3C4, static_cast<std::uint16_t>(s.map_mask << 8 | 0x02));
  pc.OutWord(0x3CE, static_cast<std::uint16_t>(s.bit_mask << 8 | 0x08));
  pc.OutWord(0x3CE, static_cast<std::uint16_t>(s.rotate << 8 | 0x03));
  pc.OutWord(0x3CE, static_cast<std::uint16_t>(0x05 << 8 | 0x00));
  pc.OutWord(0x3CE, static_cast<std::uint16_t>(s.set_reset_enable << 8 | 0x01));
}

TEST(VgaWrite32, EqualsFourByteWrites) {
  const WriteSetup setups[] = {
      {"plain copy, three planes", 0x12, 0x07, 0xFF, 0x00, 0x00},
      {"plain copy, plane 3", 0x12, 0x08, 0xFF, 0x00, 0x00},
      {"bit mask", 0x12, 0x0F, 0x3C, 0x00, 0x00},
      {"xor", 0x12, 0x0F, 0xFF, 0x18, 0x00},
      {"rotate", 0x12, 0x0F, 0xFF, 0x03, 0x00},
      {"set/reset", 0x12, 0x0F, 0xFF, 0x00, 0x05},
      {"chain-4", 0x13, 0x0F, 0xFF, 0x00, 0x00},
      {"odd/even text", 0x03, 0x03, 0xFF, 0x00, 0x00},
  };
  for (const WriteSetup& s : setups) {
    glassmag::platform::Pc words;
    glassmag::platform::Pc bytes;
    Prepare(words, s);
    Prepare(bytes, s);
    const std::uint16_t segment = s.mode == 0x03 ? 0xB800 : 0xA000;
    for (std::uint16_t offset : {std::uint16_t{0x0100}, std::uint16_t{0x0203}, std::uint16_t{0xFFFC}}) {
      words.Poke32(segment, offset, 0xC3A55A3Cu);
      for (int i = 0; i < 4; ++i) {
        bytes.Poke8(segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(0xC3A55A3Cu >> (8 * i)));
      }
    }
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(std::memcmp(words.vga().Plane(p), bytes.vga().Plane(p), glassmag::platform::Vga::kPlaneBytes), 0)
          << s.name << ", plane " << p;
    }
  }
}

// The fast path is chosen from registers remembered as they are written: after
// random register writes of every kind that bears on a CPU write, through byte
// and word outs, each 32-bit write still equals four byte writes.
TEST(VgaWrite32, EqualsFourByteWritesAfterRandomRegisterWrites) {
  std::uint32_t seed = 1993;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  struct Register {
    std::uint16_t port;  // index port; the data port follows it
    std::uint8_t index;
    std::uint8_t plain;  // the value that leaves CPU writes plain copies
  };
  const Register registers[] = {
      {0x3C4, 0x02, 0x0F}, {0x3C4, 0x04, 0x06}, {0x3CE, 0x01, 0x00}, {0x3CE, 0x03, 0x00},
      {0x3CE, 0x05, 0x00}, {0x3CE, 0x06, 0x05}, {0x3CE, 0x08, 0xFF},
  };
  for (int round = 0; round < 40; ++round) {
    glassmag::platform::Pc words;
    glassmag::platform::Pc bytes;
    const std::uint8_t mode = round % 3 == 0 ? 0x13 : 0x12;
    for (glassmag::platform::Pc* pc : {&words, &bytes}) {
      pc->SetVideoMode(mode);
      for (std::uint32_t i = 0; i < 0x1000; ++i) {
        pc->Poke8(0xA000, static_cast<std::uint16_t>(0xF000 + i), static_cast<std::uint8_t>(i * 13 + round));
      }
    }
    for (int step = 0; step < 200; ++step) {
      const std::uint32_t what = next(10);
      if (what < 4) {
        // Mostly the plain value, so that plain stretches come and go.
        const Register& r = registers[next(std::size(registers))];
        const auto value = static_cast<std::uint8_t>(next(3) == 0 ? next(256) : r.plain);
        for (glassmag::platform::Pc* pc : {&words, &bytes}) {
          if (next(2) == 0) {
            pc->OutWord(r.port, static_cast<std::uint16_t>(value << 8 | r.index));
          } else {
            pc->Out(r.port, r.index);
            pc->Out(static_cast<std::uint16_t>(r.port + 1), value);
          }
        }
      } else if (what == 4) {
        const auto misc = static_cast<std::uint8_t>(next(4) == 0 ? 0xE1 : 0xE3);  // bit 1: memory enabled
        words.Out(0x3C2, misc);
        bytes.Out(0x3C2, misc);
      } else if (what == 5) {
        const auto offset = static_cast<std::uint16_t>(0xF000 + next(0x1000));
        EXPECT_EQ(words.Peek8(0xA000, offset), bytes.Peek8(0xA000, offset));  // loads the latches
      } else {
        const std::uint16_t segment = next(8) == 0 ? 0xB000 : 0xA000;
        const auto offset = static_cast<std::uint16_t>(next(4) == 0 ? 0xFFFC + next(4) : 0xF000 + next(0x1000));
        const std::uint32_t value = seed;
        words.Poke32(segment, offset, value);
        for (int i = 0; i < 4; ++i) {
          bytes.Poke8(segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(value >> (8 * i)));
        }
      }
    }
    for (int p = 0; p < 4; ++p) {
      ASSERT_EQ(std::memcmp(words.vga().Plane(p), bytes.vga().Plane(p), glassmag::platform::Vga::kPlaneBytes), 0)
          << "round " << round << ", plane " << p;
    }
  }
}

}  // namespace
