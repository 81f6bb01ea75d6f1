// Where rendered sound goes when it is not played: a file whose format
// follows its extension (libsndfile), or WAV, written through files/ by its
// rules (a temporary put in place only when complete; FIFOs, devices and
// standard output as streams).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace glassmag::host {

// What a file says of its sound, in the formats that carry such words
// (FLAC's and Ogg's comments); UTF-8, empty ones left out.
struct SoundTags {
  std::string title;
  std::string comment;
};

class SoundFile {
 public:
  virtual ~SoundFile() = default;  // what was not closed is dropped: an old file stands
  // Interleaved 16-bit stereo. An empty string, or why not: after that
  // nothing more is taken.
  virtual std::string Write(std::span<const std::int16_t> interleaved_stereo) = 0;
  // Completes the file and puts it in place; an empty string, or why not
  // (then an old file at the name stands as it was).
  virtual std::string Close() = 0;
  // Drops what was written; an old file at the name stands as it was.
  virtual void Abandon() {}
  // Whether the last Write stopped at the most the format holds: what was
  // written is whole, and Close keeps it.
  virtual bool Full() const { return false; }
  // Seconds of sound written so far.
  virtual double Seconds() const { return 0; }
  // Before the first Write; a format without tags ignores them.
  virtual void SetTags(const SoundTags& tags) { (void)tags; }
};

// The most sound a plain WAV file holds: its RIFF size counts 36 header
// bytes and the data in 32 bits.
inline constexpr std::uint64_t kWavDataLimitBytes = 0xFFFFFFFFull - 36;

// "-" is standard output (WAV). On failure, null and `error` says why. A WAV
// file stops past `wav_limit_bytes` of data (lower only in tests, which
// cannot write 4 GB).
std::unique_ptr<SoundFile> OpenSoundFile(const std::string& path, std::uint32_t rate_hz, std::string& error,
                                         std::uint64_t wav_limit_bytes = kWavDataLimitBytes);

// WAV whatever the name's extension.
std::unique_ptr<SoundFile> OpenWavFile(const std::string& path, std::uint32_t rate_hz, std::string& error,
                                       std::uint64_t wav_limit_bytes = kWavDataLimitBytes);

}  // namespace glassmag::host
