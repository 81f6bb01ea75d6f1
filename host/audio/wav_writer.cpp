#include "host/audio/wav_writer.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace glassmag::host {
namespace {

constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::size_t kFileBufferBytes = 1 << 20;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

void Put16(std::array<std::uint8_t, kHeaderBytes>& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<std::uint8_t>(v);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::array<std::uint8_t, kHeaderBytes>& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::array<std::uint8_t, kHeaderBytes> Header(std::uint32_t data_bytes) {
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  Put32(h, 4, data_bytes + kHeaderBytes - 8);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h, 16, 16);  // size of the format chunk
  Put16(h, 20, 1);   // PCM
  Put16(h, 22, kChannels);
  Put32(h, 24, WavWriter::kRateHz);
  Put32(h, 28, WavWriter::kRateHz * kBlockAlign);
  Put16(h, 32, kBlockAlign);
  Put16(h, 34, kBitsPerSample);
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h, 40, data_bytes);
  return h;
}

}  // namespace

WavWriter::WavWriter(std::uint64_t data_limit_bytes) : resampler_(kRateHz), data_limit_bytes_(data_limit_bytes) {}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string WavWriter::Open(const std::string& path) {
  path_ = path;
  if (std::string error = output_.Open(path); !error.empty()) return error;
  file_ = output_.Release();
  std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes);  // few, large writes
  const auto header = Header(0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) write_failed_ = true;
  return {};
}

void WavWriter::OnAudio(std::span<const std::int16_t> samples, std::uint32_t sample_rate_hz) {
  if (file_ == nullptr) return;
  converted_.clear();
  resampler_.Process(samples, sample_rate_hz, converted_);
  Write(converted_);
}

void WavWriter::Write(std::span<const std::int16_t> samples) {
  const std::uint64_t room = (data_limit_bytes_ - data_bytes_) / 4 * 2;  // whole frames
  if (samples.size() > room) {
    samples = samples.first(static_cast<std::size_t>(room));
    cut_ = true;
  }
  if (samples.empty()) return;
  const std::size_t size = samples.size() * 2;
  const void* data = samples.data();
  if constexpr (std::endian::native != std::endian::little) {
    bytes_.clear();
    for (std::int16_t s : samples) {
      bytes_.push_back(static_cast<std::uint8_t>(s));  // the file is little-endian whatever the host's order
      bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    data = bytes_.data();
  }
  if (std::fwrite(data, 1, size, file_) != size) write_failed_ = true;
  data_bytes_ += size;
}

std::string WavWriter::Close() {
  if (file_ == nullptr) return {};
  converted_.clear();
  resampler_.Drain(converted_);
  Write(converted_);
  const auto header = Header(static_cast<std::uint32_t>(data_bytes_));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    write_failed_ = true;
  }
  if (std::fclose(file_) != 0) write_failed_ = true;
  file_ = nullptr;
  if (write_failed_) return path_ + ": could not write the sound";
  if (std::string error = output_.Commit(); !error.empty()) return error;
  if (cut_) {
    return path_ + ": the sound reached 4 GB, the most a WAV file holds; what came after is not in the file";
  }
  return {};
}

}  // namespace glassmag::host
