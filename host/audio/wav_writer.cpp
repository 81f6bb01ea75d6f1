/*
 * Resamples the card's stereo samples to 44,100 Hz into a sound file that Open creates. The first
 * write error is kept and stops any further writing. Close drains the resampler before it
 * completes or abandons the file.
 */
#include "host/audio/wav_writer.h"

namespace glassmag::host {

WavWriter::WavWriter(std::uint64_t data_limit_bytes) : resampler_(kRateHz), data_limit_bytes_(data_limit_bytes) {}

std::string WavWriter::Open(const std::string& path) {
  std::string error;
  file_ = OpenWavFile(path, kRateHz, error, data_limit_bytes_);
  return error;
}

void WavWriter::OnAudio(std::span<const std::int16_t> samples, std::uint32_t sample_rate_hz) {
  if (!file_ || !error_.empty()) return;
  converted_.clear();
  resampler_.Process(samples, sample_rate_hz, converted_);
  error_ = file_->Write(converted_);
}

std::string WavWriter::Close() {
  if (!file_) return {};
  if (error_.empty()) {
    converted_.clear();
    resampler_.Drain(converted_);
    error_ = file_->Write(converted_);
  }
  // A file that filled up is completed and kept even after its error; any other error abandons it.
  std::string error = error_.empty() || file_->Full() ? file_->Close() : error_;
  if (!error_.empty() && !file_->Full()) file_->Abandon();
  file_.reset();
  return error;
}

void WavWriter::Abandon() {
  if (file_) file_->Abandon();
  file_.reset();
}

}  // namespace glassmag::host
