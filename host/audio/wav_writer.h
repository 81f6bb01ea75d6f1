// Writes the card's sound to a WAV file: 16-bit stereo PCM at 44,100 Hz,
// resampled from whatever rate the card runs at, the same bytes on every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "formats/safe_files.h"
#include "host/audio/resampler.h"
#include "platform/audio.h"

namespace glassmag::host {

class WavWriter : public platform::AudioSink {
 public:
  static constexpr std::uint32_t kRateHz = 44'100;

  // The most sound a plain WAV file holds: its RIFF size field is 32 bits.
  static constexpr std::uint64_t kDataLimitBytes = 0xFFFFFFFFull - 44;

  // `data_limit_bytes` is lower only in tests, which cannot write 4 GB.
  explicit WavWriter(std::uint64_t data_limit_bytes = kDataLimitBytes);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // An empty string on success, else what went wrong with the file.
  std::string Open(const std::string& path);
  void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;
  // Writes what the resampler still holds, completes the header and closes.
  // Sound past the limit is not written, and Close says so.
  std::string Close();

 private:
  void Write(std::span<const std::int16_t> samples);

  Resampler resampler_;
  std::vector<std::int16_t> converted_;
  std::vector<std::uint8_t> bytes_;
  formats::ReplacingFile output_;  // the temporary the file is written into
  std::FILE* file_ = nullptr;
  std::string path_;
  const std::uint64_t data_limit_bytes_;
  std::uint64_t data_bytes_ = 0;
  bool write_failed_ = false;
  bool cut_ = false;  // sound past the limit was left out
};

}  // namespace glassmag::host
