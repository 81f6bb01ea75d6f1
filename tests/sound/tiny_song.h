// A small S3M module built in a test: a few instruments, an order list and
// patterns given as rows of events.
#pragma once

#include <cstdint>
#include <vector>

namespace glassmag::testing {

struct SongEvent {
  int channel = 0;
  int note = -1;       // note byte; -1 = no note/instrument part (unless instrument given)
  int instrument = 0;  // 1-based, 0 = none
  int volume = -1;     // -1 = no volume byte
  int command = 0;     // 1 = A .. 26 = Z, 0 = none
  int info = 0;
};

using SongRow = std::vector<SongEvent>;
using SongPattern = std::vector<SongRow>;  // rows 0..; the rest up to 64 are empty

struct SongInstrument {
  std::uint16_t length = 32;
  std::uint16_t loop_begin = 0;
  std::uint16_t loop_end = 0;
  bool loop = false;
  std::uint8_t default_volume = 64;
  std::uint16_t c2spd = 8363;
  std::uint8_t fill = 0x80;  // every sample byte
};

inline int Cmd(char letter) { return letter - 'A' + 1; }
inline constexpr int kNoteC4 = 0x40;

struct TinySong {
  std::vector<std::uint8_t> orders = {0, 0xFF};
  std::vector<SongInstrument> instruments = {SongInstrument{}};
  std::vector<SongPattern> patterns;
  std::vector<std::uint8_t> channel_settings = {0x00, 0x08};  // two channels, left and right
  std::uint8_t speed = 6;
  std::uint8_t tempo = 125;
  // Sample data after the patterns, as large songs have it: patterns and
  // instrument headers must lie within reach of their 16-bit parapointers.
  bool samples_last = false;

  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> m(0x60, 0);
    auto put16 = [&m](std::size_t at, std::uint16_t v) {
      if (m.size() < at + 2) m.resize(at + 2, 0);
      m[at] = static_cast<std::uint8_t>(v);
      m[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto align = [&m] { m.resize((m.size() + 15) & ~std::size_t{15}, 0); };
    put16(0x20, static_cast<std::uint16_t>(orders.size()));
    put16(0x22, static_cast<std::uint16_t>(instruments.size()));
    put16(0x24, static_cast<std::uint16_t>(patterns.size()));
    m[0x1D] = 16;  // file type: a song
    for (int k = 0; k < 4; ++k) m[0x2C + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>("SCRM"[k]);
    m[0x30] = 64;    // global volume
    m[0x33] = 0xB0;  // master volume, stereo
    m[0x31] = speed;
    m[0x32] = tempo;
    for (std::size_t c = 0; c < 32; ++c) m[0x40 + c] = c < channel_settings.size() ? channel_settings[c] : 0xFF;
    m.insert(m.end(), orders.begin(), orders.end());
    const std::size_t instrument_pointers = m.size();
    m.resize(m.size() + 2 * instruments.size(), 0);
    const std::size_t pattern_pointers = m.size();
    m.resize(m.size() + 2 * patterns.size(), 0);
    for (std::size_t i = 0; i < instruments.size(); ++i) {
      align();
      const std::size_t header = m.size();
      put16(instrument_pointers + 2 * i, static_cast<std::uint16_t>(header / 16));
      m.resize(header + 0x50, 0);
      const SongInstrument& in = instruments[i];
      m[header] = 1;
      put16(header + 0x10, in.length);
      put16(header + 0x14, in.loop_begin);
      put16(header + 0x18, in.loop_end);
      m[header + 0x1C] = in.default_volume;
      m[header + 0x1F] = in.loop ? 1 : 0;
      put16(header + 0x20, in.c2spd);
      if (!samples_last) PutSample(m, header, in);
    }
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      align();
      const std::size_t start = m.size();
      put16(pattern_pointers + 2 * p, static_cast<std::uint16_t>(start / 16));
      m.resize(start + 2, 0);
      for (int r = 0; r < 64; ++r) {
        if (static_cast<std::size_t>(r) < patterns[p].size()) {
          for (const SongEvent& e : patterns[p][static_cast<std::size_t>(r)]) AppendEvent(m, e);
        }
        m.push_back(0);
      }
      put16(start, static_cast<std::uint16_t>(m.size() - start));
    }
    for (std::size_t i = 0; samples_last && i < instruments.size(); ++i) {
      const std::size_t header =
          16 * static_cast<std::size_t>(m[instrument_pointers + 2 * i] | m[instrument_pointers + 2 * i + 1] << 8);
      PutSample(m, header, instruments[i]);
    }
    align();
    return m;
  }

  // The sample's data at the next paragraph, and its 24-bit parapointer.
  static void PutSample(std::vector<std::uint8_t>& m, std::size_t header, const SongInstrument& in) {
    m.resize((m.size() + 15) & ~std::size_t{15}, 0);
    const std::size_t paragraph = m.size() / 16;
    m[header + 0x0D] = static_cast<std::uint8_t>(paragraph >> 16);
    m[header + 0x0E] = static_cast<std::uint8_t>(paragraph);
    m[header + 0x0F] = static_cast<std::uint8_t>(paragraph >> 8);
    m.resize(m.size() + in.length, in.fill);
  }

  static void AppendEvent(std::vector<std::uint8_t>& m, const SongEvent& e) {
    const bool note_part = e.note >= 0 || e.instrument > 0;
    std::uint8_t what = static_cast<std::uint8_t>(e.channel & 0x1F);
    if (note_part) what |= 0x20;
    if (e.volume >= 0) what |= 0x40;
    if (e.command > 0) what |= 0x80;
    m.push_back(what);
    if (note_part) {
      m.push_back(static_cast<std::uint8_t>(e.note >= 0 ? e.note : 0xFF));
      m.push_back(static_cast<std::uint8_t>(e.instrument));
    }
    if (e.volume >= 0) m.push_back(static_cast<std::uint8_t>(e.volume));
    if (e.command > 0) {
      m.push_back(static_cast<std::uint8_t>(e.command));
      m.push_back(static_cast<std::uint8_t>(e.info));
    }
  }
};

}  // namespace glassmag::testing
