// The probe gives every candidate port the whole sequence, in order, and
// stops at the first card that keeps a byte.
#include "sound/card_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gf1.h"

namespace glassmag::sound {
namespace {

struct ProbeCase {
  std::uint16_t card_port;  // 0: no card
  std::uint16_t found;
  std::vector<std::uint16_t> tried;
};

TEST(CardProbe, TriesThePortsInOrderUntilOneAnswers) {
  const std::vector<ProbeCase> cases = {
      {0x210, 0x210, {0x210}},
      {0x240, 0x240, {0x210, 0x220, 0x230, 0x240}},
      {0x260, 0x260, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
      {0, 0, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
  };
  for (const ProbeCase& c : cases) {
    platform::PcConfig config;
    config.card_port = c.card_port;
    platform::Pc pc(config);
    display::Video video(pc);
    CardProbe probe(pc, video);
    std::vector<std::uint16_t> tried;
    int delay_reads = 0;
    int dram_writes = 0;
    pc.SetTrace([&](const platform::BusEvent& e) {
      if (e.kind == platform::BusEvent::Kind::kIn && e.port == 0x300) ++delay_reads;
      if (e.kind == platform::BusEvent::Kind::kOut && (e.port & 0x0F) == 0x07 && e.port >= 0x317) ++dram_writes;
      if (e.kind == platform::BusEvent::Kind::kOut && (e.port & 0x0F) == 0x03 && e.value == 0x4C &&
          (tried.empty() || tried.back() != e.port - 0x103)) {
        tried.push_back(static_cast<std::uint16_t>(e.port - 0x103));
      }
    });
    EXPECT_EQ(probe.FindCard(), c.found) << c.card_port;
    EXPECT_EQ(tried, c.tried) << c.card_port;
    // Two delays of seven reads, and three DRAM writes (AAh, 55h, 00h), per port.
    EXPECT_EQ(delay_reads, 14 * static_cast<int>(c.tried.size())) << c.card_port;
    EXPECT_EQ(dram_writes, 3 * static_cast<int>(c.tried.size())) << c.card_port;
    if (c.card_port != 0) {
      EXPECT_EQ(pc.gf1()->Dram()[0], 0x00) << "the tested byte is cleared again";
      EXPECT_EQ(pc.gf1()->Dram()[0x10000], 0x55);
    }
  }
}

}  // namespace
}  // namespace glassmag::sound
