// Where rendered sound goes when it is not played: a file whose format
// follows its extension (libsndfile), or a WAV stream on standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace glassmag::host {

class SoundFile {
 public:
  virtual ~SoundFile() = default;
  // Interleaved 16-bit stereo. An empty string, or why it could not be written.
  virtual std::string Write(std::span<const std::int16_t> interleaved_stereo) = 0;
  virtual std::string Close() = 0;
};

// The most sound a plain WAV file holds: its RIFF size counts 36 header
// bytes and the data in 32 bits.
inline constexpr std::uint64_t kWavDataLimitBytes = 0xFFFFFFFFull - 36;

// "-" is standard output. On failure, null and `error` says why. A WAV file
// stops with an error past `wav_limit_bytes` of data (lower only in tests,
// which cannot write 4 GB).
std::unique_ptr<SoundFile> OpenSoundFile(const std::string& path, std::uint32_t rate_hz, std::string& error,
                                         std::uint64_t wav_limit_bytes = kWavDataLimitBytes);

}  // namespace glassmag::host
