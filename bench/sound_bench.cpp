// One SequencerTick of the wave-table driver on the emulated PC, card
// included (the card mixes up to the present on every access).
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/assets.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace {

using glassmag::sound::SoundArgs;
using glassmag::sound::SoundCommand;

struct Player {
  explicit Player(std::vector<std::uint8_t> bytes) : module(std::move(bytes)) {
    SoundArgs init;
    init.device = 0x41;
    init.port = 0x240;
    driver.Command(SoundCommand::kInit, init);
    SoundArgs load;
    load.module = module.data();
    load.module_size = module.size();
    driver.Command(SoundCommand::kLoadModule, load);
  }
  void Start(std::uint8_t order) {
    SoundArgs args;
    args.order = order;
    driver.Command(SoundCommand::kSetOrder, args);
    driver.Command(SoundCommand::kStart, {});
    pc.Cli();  // the benchmark drives the ticks itself
  }
  std::vector<std::uint8_t> module;
  glassmag::platform::Pc pc;
  glassmag::sound::WaveTableDriver driver{pc};
};

// Our song at the second text's position: nine channels, rows every six ticks.
void BM_SequencerTickSong(benchmark::State& state) {
  const auto image = glassmag::assets::ModuleImage();
  Player player({image.begin(), image.end()});
  player.Start(10);
  for (auto _ : state) player.driver.sequencer().SequencerTick();
}
BENCHMARK(BM_SequencerTickSong)->Repetitions(9)->ReportAggregatesOnly(true);

// The worst case: every tick a row that restarts a note on all nine channels
// (each with its fade-and-stop wait) and slides the volume.
std::vector<std::uint8_t> NineNotesEveryRow() {
  std::vector<std::uint8_t> m(0x60, 0);
  m[0x20] = 2;    // orders
  m[0x22] = 1;    // instruments
  m[0x31] = 1;    // speed
  m[0x32] = 125;  // tempo
  for (int c = 0; c < 32; ++c)
    m[0x40 + static_cast<std::size_t>(c)] = c < 9 ? static_cast<std::uint8_t>(c % 2 ? 8 : 0) : 0xFF;
  m.push_back(0);
  m.push_back(0xFF);
  m.resize(0x70, 0);
  m[0x62] = 0x07;  // instrument at 70h
  m[0x64] = 0x0E;  // pattern at E0h
  m.resize(0xC0, 0);
  m[0x70 + 0x0E] = 0x0C;  // sample at C0h
  m[0x70 + 0x10] = 0x20;  // 32 bytes
  m[0x70 + 0x1C] = 48;    // default volume
  m[0x70 + 0x20] = 0xAB;  // C2SPD 8363
  m[0x70 + 0x21] = 0x20;
  m.resize(0xE0, 0x80);
  m.push_back(0);
  m.push_back(0);
  for (int row = 0; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      const std::uint8_t event[] = {static_cast<std::uint8_t>(0xA0 | c),
                                    static_cast<std::uint8_t>(0x40 + (row + c) % 12), 1, 4, 0x01};
      m.insert(m.end(), std::begin(event), std::end(event));
    }
    m.push_back(0);
  }
  return m;
}

void BM_SequencerTickNineNotes(benchmark::State& state) {
  Player player(NineNotesEveryRow());
  player.Start(0);
  for (auto _ : state) player.driver.sequencer().SequencerTick();
}
BENCHMARK(BM_SequencerTickNineNotes)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
