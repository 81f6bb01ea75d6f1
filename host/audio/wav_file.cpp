// The one WAV writer: 16-bit stereo PCM with the plain 44-byte header every
// reader knows. A stream that cannot be rewound (a pipe, a device) gets the
// "length unknown" header that streaming tools write and read (RIFF and data
// sizes 0xFFFFFFFF); a file gets its sizes filled in at the end. A WAV holds
// less than 4 GB: writing stops there, keeping whole frames, and says so.
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "files/output_file.h"
#include "host/audio/sound_file.h"

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;
constexpr std::uint32_t kFrameBytes = kChannels * 2;
constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::size_t kBufferBytes = 1 << 20;  // few, large writes
// Pieces at least this long go to the file as they are: copying them into
// the buffer first cost the player a copy of the whole file and the
// buffer's page faults (3 % of a render), for no fewer writes worth having.
constexpr std::size_t kDirectBytes = 64 << 10;

void Put32(std::array<std::uint8_t, kHeaderBytes>& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::array<std::uint8_t, kHeaderBytes> Header(std::uint32_t rate_hz, std::uint32_t data_bytes) {
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  Put32(h, 4, data_bytes == kUnknownSize ? kUnknownSize : data_bytes + kHeaderBytes - 8);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h, 16, 16);                   // the format chunk's size
  Put32(h, 20, 1 | kChannels << 16);  // PCM, two channels
  Put32(h, 24, rate_hz);
  Put32(h, 28, rate_hz * kFrameBytes);   // bytes a second
  Put32(h, 32, kFrameBytes | 16 << 16);  // bytes a frame, bits a sample
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h, 40, data_bytes);
  return h;
}

class WavFile : public SoundFile {
 public:
  WavFile(std::uint32_t rate_hz, std::uint64_t limit_bytes)
      : rate_hz_(rate_hz), limit_bytes_(limit_bytes / kFrameBytes * kFrameBytes) {}

  std::string Open(const std::string& path) {
    if (std::string error = out_.Open(path); !error.empty()) return error;
    start_ = out_.Position();  // standard output may already hold something
    return Buffer(Header(rate_hz_, out_.Seekable() ? 0 : kUnknownSize));
  }
  std::string Write(std::span<const std::int16_t> samples) override {
    if (!error_.empty()) return error_;
    std::size_t size = samples.size() * 2;
    if (data_bytes_ + size > limit_bytes_) {
      size = static_cast<std::size_t>(limit_bytes_ - data_bytes_);
      full_ = true;
    }
    data_bytes_ += size;
    const std::span<const std::int16_t> taken = samples.first(size / 2);
    if constexpr (std::endian::native == std::endian::little) {
      error_ = Buffer({reinterpret_cast<const std::uint8_t*>(taken.data()), size});
    } else {
      for (const std::int16_t s : taken) {
        const std::uint8_t le[2] = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s >> 8)};
        if (error_.empty()) error_ = Buffer(le);
      }
    }
    if (full_ && error_.empty()) {
      error_ = out_.path() + ": the sound reached 4 GB, the most a WAV file holds (write .w64, .rf64 or .flac, " +
               "or give a shorter length)";
    }
    return error_;
  }
  std::string Close() override {
    if (!error_.empty() && !full_) {
      out_.Abandon();
      return error_;
    }
    std::string error = Flush();
    if (error.empty() && out_.Seekable()) {
      error = out_.Seek(start_);
      if (error.empty()) error = out_.Write(Header(rate_hz_, static_cast<std::uint32_t>(data_bytes_)));
    }
    if (error.empty()) error = out_.Commit();
    if (!error.empty()) out_.Abandon();
    return error.empty() && full_ ? error_ : error;
  }
  void Abandon() override { out_.Abandon(); }
  bool Full() const override { return full_; }
  double Seconds() const override { return static_cast<double>(data_bytes_) / (rate_hz_ * kFrameBytes); }

 private:
  std::string Buffer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= kDirectBytes) {
      std::string error = Flush();
      return error.empty() ? out_.Write(bytes) : error;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return buffer_.size() >= kBufferBytes ? Flush() : std::string();
  }
  std::string Flush() {
    if (buffer_.empty()) return {};
    std::string error = out_.Write(buffer_);
    buffer_.clear();
    return error;
  }

  files::OutputFile out_;
  const std::uint32_t rate_hz_;
  const std::uint64_t limit_bytes_;
  std::uint64_t start_ = 0;
  std::uint64_t data_bytes_ = 0;
  bool full_ = false;
  std::string error_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<SoundFile> OpenWavFile(const std::string& path, std::uint32_t rate_hz, std::string& error,
                                       std::uint64_t wav_limit_bytes) {
  auto file = std::make_unique<WavFile>(rate_hz, wav_limit_bytes);
  error = file->Open(path);
  if (!error.empty()) return nullptr;
  return file;
}

}  // namespace glassmag::host
