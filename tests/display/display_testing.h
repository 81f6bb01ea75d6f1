// Helpers for the display tests: the DAC read back through its ports, the
// title screen set up as the main flow leaves it, the DAC bytes written in
// each frame, and a small PCX writer for hand-made title pictures.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "display/vga_ports.h"
#include "display/video.h"
#include "platform/pc.h"

namespace glassmag::testing {

inline constexpr int kDacEntries = 256;
inline constexpr int kBorderEntry = 64;

// Every DAC byte (entry * 3 + component), read through 3C7h / 3C9h.
inline std::vector<std::uint8_t> ReadDac(platform::Pc& pc) {
  std::vector<std::uint8_t> dac(kDacEntries * 3);
  pc.Out(display::vga::kDacReadIndex, 0);
  for (std::uint8_t& v : dac) v = pc.In(display::vga::kDacData);
  return dac;
}

// Writes `bytes` to the DAC from entry `first`, through 3C8h / 3C9h.
inline void WriteDac(platform::Pc& pc, int first, const std::vector<std::uint8_t>& bytes) {
  pc.Out(display::vga::kDacWriteIndex, static_cast<std::uint8_t>(first));
  for (std::uint8_t v : bytes) pc.Out(display::vga::kDacData, v);
}

// The title screen as the main flow hands it to the decoder: BIOS mode 13h
// turned unchained, the 19,200 bytes of every plane clear, DAC 0..64 black.
inline void SetUpTitleScreen(platform::Pc& pc) {
  pc.SetVideoMode(0x13);
  display::Video video(pc);
  video.SetTitleMode();
  for (int p = 0; p < 4; ++p) std::fill_n(pc.vga().Plane(p), 19'200, std::uint8_t{0});
  WriteDac(pc, 0, std::vector<std::uint8_t>(65 * 3, 0));
}

// The pixel n of the unchained title screen, straight from the planes.
inline std::uint8_t TitlePixel(platform::Pc& pc, std::uint32_t n) {
  return pc.vga().Plane(static_cast<int>(n % 4))[n / 4];
}

// Records the bytes the program writes to the DAC data port, keyed by the
// frame (retrace count) in which each was written.
class DacWriteLog {
 public:
  explicit DacWriteLog(platform::Pc& pc) : pc_(pc) {
    pc.SetTrace([this](const platform::BusEvent& e) {
      if (e.system || e.kind != platform::BusEvent::Kind::kOut || e.port != display::vga::kDacData) return;
      frames_[pc_.Frames()].push_back(static_cast<std::uint8_t>(e.value));
    });
  }
  ~DacWriteLog() { pc_.SetTrace(nullptr); }
  DacWriteLog(const DacWriteLog&) = delete;
  DacWriteLog& operator=(const DacWriteLog&) = delete;

  // The frames (retrace counts) that had writes, in order.
  std::vector<std::uint64_t> FrameNumbers() const {
    std::vector<std::uint64_t> out;
    for (const auto& entry : frames_) out.push_back(entry.first);
    return out;
  }
  // The writes of each frame that had any, in frame order.
  std::vector<std::vector<std::uint8_t>> Frames() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& [frame, bytes] : frames_) out.push_back(bytes);
    return out;
  }

 private:
  platform::Pc& pc_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> frames_;
};

// A title picture built by hand: the 128-byte header, the run-length items,
// then (optionally) the marker and a 768-byte palette.
class PcxWriter {
 public:
  PcxWriter() : bytes_(128, 0) {
    bytes_[0] = 0x0A;  // manufacturer
    bytes_[1] = 5;     // version
    bytes_[2] = 1;     // run-length
    bytes_[3] = 8;     // bits per pixel
    bytes_[8] = 319 & 0xFF, bytes_[9] = 319 >> 8;
    bytes_[10] = 239;
    bytes_[65] = 1;  // planes
    bytes_[66] = 320 & 0xFF, bytes_[67] = 320 >> 8;
  }

  PcxWriter& Byte(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  PcxWriter& Pixel(std::uint8_t v) {
    ++pixels_;
    return Byte(v);
  }
  PcxWriter& Run(std::uint8_t header, std::uint8_t v) {
    pixels_ += header & 0x3F;
    return Byte(header).Byte(v);
  }
  // Runs of `v` up to pixel `n` (exclusive).
  PcxWriter& FillTo(std::uint32_t n, std::uint8_t v) {
    while (pixels_ < n) {
      const auto count = static_cast<std::uint8_t>(std::min<std::uint32_t>(63, n - pixels_));
      if (count == 1) {
        Pixel(v);
      } else {
        Run(static_cast<std::uint8_t>(0xC0 | count), v);
      }
    }
    return *this;
  }
  // Marker 0Ch and a palette whose byte j is `palette[j]` (zero past its end).
  PcxWriter& Palette(const std::vector<std::uint8_t>& palette) {
    Byte(0x0C);
    for (std::size_t j = 0; j < 768; ++j) Byte(j < palette.size() ? palette[j] : 0);
    return *this;
  }

  std::uint32_t pixels() const { return pixels_; }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t pixels_ = 0;
};

}  // namespace glassmag::testing
