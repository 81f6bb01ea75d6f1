// The card's sound as a WAV file (--wav): 16-bit stereo PCM at 44,100 Hz,
// resampled from whatever rate the card runs at, the same bytes on every
// run, written by the WAV writer of sound_file.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/resampler.h"
#include "host/audio/sound_file.h"
#include "platform/audio.h"

namespace glassmag::host {

class WavWriter : public platform::AudioSink {
 public:
  static constexpr std::uint32_t kRateHz = 44'100;

  // `data_limit_bytes` is lower only in tests, which cannot write 4 GB.
  explicit WavWriter(std::uint64_t data_limit_bytes = kWavDataLimitBytes);

  // An empty string on success, else what went wrong with the file.
  std::string Open(const std::string& path);
  void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;
  // Writes what the resampler still holds, completes the file and puts it
  // in place. A file that reached the most a WAV holds is kept, and Close
  // says so; after any other failure the old file stands.
  std::string Close();
  // Drops the recording: the old file stands.
  void Abandon();
  double Seconds() const { return file_ ? file_->Seconds() : 0; }

 private:
  Resampler resampler_;
  std::vector<std::int16_t> converted_;
  std::unique_ptr<SoundFile> file_;
  const std::uint64_t data_limit_bytes_;
  std::string error_;
};

}  // namespace glassmag::host
