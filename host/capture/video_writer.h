// --video: the run as a video file with its sound, through FFmpeg's
// libraries. Every mode is shown at 4:3 in one picture size, at the largest
// whole multiple that fits (as the window does), centred on black; each
// frame lasts from one retrace to the next in emulated time, so every mode
// keeps its own frame rate and the file lasts as long as the run. The card's
// sound is the audio stream, resampled to 48 kHz.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "host/audio/resampler.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/vga.h"

struct AVCodec;
struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace glassmag::host {

struct AvLibrary;

class VideoWriter : public platform::AudioSink {
 public:
  static constexpr int kWidth = 1440;
  static constexpr int kHeight = 1080;
  static constexpr std::uint32_t kAudioRateHz = 48'000;

  VideoWriter();
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // The container follows the name (.mkv, .mp4, ...); an empty string on
  // success. `library_messages`: let FFmpeg's own log through.
  std::string Open(const std::string& path, bool library_messages);
  // At the retrace that ends a frame, at emulated time `now`: the picture
  // that `vga` showed since the previous retrace.
  void AddFrame(const platform::Vga& vga, platform::Ticks now);
  void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;
  // The picture on screen from the last retrace up to `end`, the sound up to
  // `end` (silence where the card gave none), then the file completed.
  std::string Close(const platform::Vga& vga, platform::Ticks end);
  // Drops the recording: an old file at the name stands.
  void Abandon() { output_.Abandon(); }

 private:
  struct Encoders {
    const AVCodec* video = nullptr;
    const AVCodec* audio = nullptr;
  };

  // The steps of Open, in order; each returns false after Fail.
  bool LoadLibraries(bool library_messages);
  bool StartContainer();
  bool ChooseEncoders(Encoders& encoders);
  bool OpenVideoEncoder(const AVCodec* video);
  bool OpenAudioEncoder(const AVCodec* audio);
  bool AddStreams();
  bool OpenOutput();
  bool WriteHeader();
  bool PrepareFrames();
  bool GlobalHeader() const;  // the container wants the encoders' headers once, up front

  void Fail(const std::string& what);
  std::string AvError(int code) const;
  void Scale(const std::uint32_t* source, int width, int height);
  void EncodeVideo(std::int64_t start_us, std::int64_t duration_us);
  void EncodeAudio(bool flush);
  bool Drain(AVCodecContext* codec, AVStream* stream);
  void FreeAll();

  std::string path_;
  files::OutputFile output_;  // FFmpeg writes through it (files/output_file.h)
  std::string error_;
  const AvLibrary* av_ = nullptr;  // FFmpeg, once Open has loaded it
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_codec_ = nullptr;
  AVCodecContext* audio_codec_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  bool header_written_ = false;

  std::vector<std::uint32_t> source_;               // the VGA's picture, 0xAARRGGBB
  std::vector<std::uint32_t> canvas_;               // kWidth x kHeight
  std::int64_t last_frame_us_ = 0;                  // emulated time of the last retrace
  std::map<std::int64_t, std::int64_t> durations_;  // frame start -> length, both in µs

  Resampler resampler_;
  std::vector<std::int16_t> pending_;  // resampled, not yet encoded
  std::int64_t samples_sent_ = 0;
};

}  // namespace glassmag::host
