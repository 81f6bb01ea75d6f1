#include "host/audio/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/safe_files.h"

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;
constexpr std::uint32_t kWavHeaderBytes = 44;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;  // a stream's header: the length is not known yet

std::string Extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

class SndFile : public SoundFile {
 public:
  SndFile(SNDFILE* file, std::string path, std::unique_ptr<formats::ReplacingFile> output)
      : file_(file), path_(std::move(path)), output_(std::move(output)) {}
  ~SndFile() override {
    if (file_ != nullptr) sf_close(file_);
  }
  std::string Write(std::span<const std::int16_t> samples) override {
    const auto frames = static_cast<sf_count_t>(samples.size() / kChannels);
    if (sf_writef_short(file_, samples.data(), frames) != frames) return path_ + ": " + sf_strerror(file_);
    return {};
  }
  std::string Close() override {
    const int result = sf_close(file_);
    file_ = nullptr;
    return result == 0 ? output_->Commit() : path_ + ": could not finish the file";
  }

 private:
  SNDFILE* file_;
  std::string path_;
  std::unique_ptr<formats::ReplacingFile> output_;  // the temporary it is written into
};

void Put32(std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 16-bit PCM WAV with the plain 44-byte header every reader knows, written
// as it comes. Standard output may be a pipe that cannot be rewound: its
// header says "length unknown", as streaming tools expect. A file (or a
// standard output that is one) gets its header completed at the end. A WAV
// cannot hold 4 GB: writing stops there with an error, never silently.
class WavFile : public SoundFile {
 public:
  // `output`: the temporary a file is written into; null for standard output.
  WavFile(std::FILE* file, std::string name, std::uint32_t rate_hz, std::uint64_t limit_bytes,
          std::unique_ptr<formats::ReplacingFile> output = nullptr)
      : file_(file), name_(std::move(name)), rate_hz_(rate_hz), limit_bytes_(limit_bytes), output_(std::move(output)) {}
  ~WavFile() override {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  }
  std::string Write(std::span<const std::int16_t> samples) override {
    if (!header_written_) {
      header_written_ = true;
      if (const std::string e = Put(Header(kUnknownSize)); !e.empty()) return e;
    }
    const std::size_t size = samples.size() * 2;
    if (data_bytes_ + size > limit_bytes_) {
      return name_ +
             ": the sound reached 4 GB, the most a WAV file holds (write .w64, .rf64 or .flac, or give "
             "--seconds)";
    }
    data_bytes_ += size;
    if constexpr (std::endian::native == std::endian::little) {
      return Put({reinterpret_cast<const std::uint8_t*>(samples.data()), size});
    }
    bytes_.clear();
    for (std::int16_t s : samples) {
      bytes_.push_back(static_cast<std::uint8_t>(s));  // little-endian, whatever the host's order
      bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return Put(bytes_);
  }
  std::string Close() override {
    if (!header_written_) {
      header_written_ = true;
      if (const std::string e = Put(Header(0)); !e.empty()) return e;
    }
    std::string error;
    if (std::fflush(file_) != 0) error = name_ + ": " + std::strerror(errno);
    if (error.empty() && std::fseek(file_, 0, SEEK_SET) == 0) {  // not on a pipe
      error = Put(Header(static_cast<std::uint32_t>(data_bytes_)));
      if (error.empty() && std::fflush(file_) != 0) error = name_ + ": " + std::strerror(errno);
    }
    if (file_ != stdout && std::fclose(file_) != 0 && error.empty()) error = name_ + ": " + std::strerror(errno);
    file_ = nullptr;
    if (error.empty() && output_ != nullptr) error = output_->Commit();
    return error;
  }

 private:
  std::array<std::uint8_t, kWavHeaderBytes> Header(std::uint32_t data_bytes) const {
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    Put32(h, 4, data_bytes == kUnknownSize ? kUnknownSize : data_bytes + kWavHeaderBytes - 8);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    Put32(h, 16, 16);                   // the format chunk's size
    Put32(h, 20, 1 | kChannels << 16);  // PCM, two channels
    Put32(h, 24, rate_hz_);
    Put32(h, 28, rate_hz_ * kChannels * 2);    // bytes a second
    Put32(h, 32, (kChannels * 2) | 16 << 16);  // bytes a frame, bits a sample
    std::memcpy(h.data() + 36, "data", 4);
    Put32(h, 40, data_bytes);
    return h;
  }
  std::string Put(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return name_ + ": " + std::strerror(errno);
    return {};
  }

  std::FILE* file_;
  std::string name_;
  std::uint32_t rate_hz_;
  std::uint64_t limit_bytes_;
  std::unique_ptr<formats::ReplacingFile> output_;
  bool header_written_ = false;
  std::uint64_t data_bytes_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<SoundFile> OpenSoundFile(const std::string& path, std::uint32_t rate_hz, std::string& error,
                                         std::uint64_t wav_limit_bytes) {
  if (path == "-") return std::make_unique<WavFile>(stdout, "standard output", rate_hz, wav_limit_bytes);
  const std::string ext = Extension(path);
  if (ext == "wav") {
    auto output = std::make_unique<formats::ReplacingFile>();
    error = output->Open(path);
    if (!error.empty()) return nullptr;
    std::FILE* file = output->Release();
    return std::make_unique<WavFile>(file, path, rate_hz, wav_limit_bytes, std::move(output));
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = kChannels;
  if (ext == "rf64") {
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  } else if (ext == "w64") {
    info.format = SF_FORMAT_W64 | SF_FORMAT_PCM_16;
  } else if (ext == "flac") {
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  } else if (ext == "ogg" || ext == "oga") {
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  } else if (ext == "aiff" || ext == "aif") {
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  } else {
    error = path +
            ": the extension does not say a format we write (use .wav, .flac, .ogg, .w64, .rf64 or .aiff, "
            "or - for WAV on standard output)";
    return nullptr;
  }
  if (!sf_format_check(&info)) {
    error = path + ": this machine's libsndfile cannot write ." + ext + " files";
    return nullptr;
  }
  auto output = std::make_unique<formats::ReplacingFile>();
  error = output->Open(path, false);
  if (!error.empty()) return nullptr;
  SNDFILE* file = sf_open(output->WritePath().c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  return std::make_unique<SndFile>(file, path, std::move(output));
}

}  // namespace glassmag::host
