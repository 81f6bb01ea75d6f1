#include "host/capture/video_writer.h"

#include "host/capture/internal/av_library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

namespace glassmag::host {
namespace {

// Frame times in microseconds of emulated time: fine enough for every mode's
// refresh, and a whole number of ticks.
constexpr AVRational kVideoTimeBase{1, 1'000'000};
constexpr platform::Ticks kTicksPerMicrosecond = platform::kTicksPerSecond / 1'000'000;
// The encoder's guess at the frame rate (for its rate control only; the
// timestamps say the real one).
constexpr int kNominalFrameRate = 70;
constexpr int kAudioBitRate = 192'000;
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kX264Quality = "18";  // constant rate factor: visually lossless
constexpr int kIoBufferBytes = 1 << 16;

files::OutputFile& Out(void* opaque) { return *static_cast<files::OutputFile*>(opaque); }

// FFmpeg's bytes take the same way as every other output's.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WritePacket(void* opaque, const std::uint8_t* data, int size) {
#else
int WritePacket(void* opaque, std::uint8_t* data, int size) {
#endif
  const std::span<const std::uint8_t> bytes(data, static_cast<std::size_t>(size));
  return Out(opaque).Write(bytes).empty() ? size : AVERROR(EIO);
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
  files::OutputFile& out = Out(opaque);
  if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(out.Size());
  const auto here = static_cast<std::int64_t>(out.Position());
  const std::int64_t to = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? here + offset
                          : (whence & ~AVSEEK_FORCE) == SEEK_END ? static_cast<std::int64_t>(out.Size()) + offset
                                                                 : offset;
  if (to < 0 || !out.Seek(static_cast<std::uint64_t>(to)).empty()) return AVERROR(EIO);
  return to;
}

}  // namespace

std::string VideoWriter::AvError(int code) const {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_->av_strerror(code, text, sizeof text);
  return text;
}

VideoWriter::VideoWriter() : resampler_(kAudioRateHz) {}

VideoWriter::~VideoWriter() { FreeAll(); }

void VideoWriter::FreeAll() {
  if (av_ == nullptr) return;  // nothing was made
  if (format_ != nullptr) {
    if (format_->pb != nullptr) {
      av_->av_free(format_->pb->buffer);
      av_->avio_context_free(&format_->pb);
    }
    av_->avformat_free_context(format_);
    format_ = nullptr;
  }
  av_->avcodec_free_context(&video_codec_);
  av_->avcodec_free_context(&audio_codec_);
  av_->av_frame_free(&picture_);
  av_->av_frame_free(&sound_);
  av_->av_packet_free(&packet_);
  av_->sws_freeContext(sws_);
  sws_ = nullptr;
}

void VideoWriter::Fail(const std::string& what) {
  // The file's own words first: a full disk reaches FFmpeg only as "I/O error".
  if (error_.empty()) error_ = output_.error().empty() ? path_ + ": " + what : output_.error();
}

std::string VideoWriter::Open(const std::string& path, bool library_messages) {
  path_ = path;
  Encoders encoders;
  const bool ready = LoadLibraries(library_messages) && StartContainer() && ChooseEncoders(encoders) &&
                     OpenVideoEncoder(encoders.video) && OpenAudioEncoder(encoders.audio) && AddStreams() &&
                     WriteHeader() && PrepareFrames();
  return ready ? std::string() : error_;
}

bool VideoWriter::LoadLibraries(bool library_messages) {
  std::string load_error;
  av_ = LoadAvLibrary(load_error);
  if (av_ == nullptr) {
    Fail(load_error);
    return false;
  }
  av_->av_log_set_level(library_messages ? AV_LOG_INFO : AV_LOG_QUIET);
  return true;
}

// The container the file's name asks for.
bool VideoWriter::StartContainer() {
  const AVOutputFormat* container = av_->av_guess_format(nullptr, path_.c_str(), nullptr);
  if (container == nullptr) {
    Fail("the name does not say which kind of video file to write; end it in .mkv or .mp4");
    return false;
  }
  if (av_->avformat_alloc_output_context2(&format_, container, nullptr, path_.c_str()) < 0 || format_ == nullptr) {
    Fail("cannot start a " + std::string(container->name) + " file");
    return false;
  }
  return true;
}

// Video: H.264 where FFmpeg has it and the container takes it, else MPEG-4
// part 2; sound: AAC.
bool VideoWriter::ChooseEncoders(Encoders& encoders) {
  const AVOutputFormat* container = format_->oformat;
  const AVCodec* video = av_->avcodec_find_encoder_by_name("libx264");
  if (video == nullptr || av_->avformat_query_codec(container, video->id, FF_COMPLIANCE_NORMAL) != 1) {
    video = av_->avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  }
  const AVCodec* audio = av_->avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (video == nullptr || audio == nullptr ||
      av_->avformat_query_codec(container, video->id, FF_COMPLIANCE_NORMAL) != 1 ||
      av_->avformat_query_codec(container, audio->id, FF_COMPLIANCE_NORMAL) != 1) {
    Fail(std::string("a ") + container->name +
         " file cannot hold H.264 or MPEG-4 video with AAC sound; use .mkv or .mp4");
    return false;
  }
  encoders = {video, audio};
  return true;
}

bool VideoWriter::GlobalHeader() const { return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

bool VideoWriter::OpenVideoEncoder(const AVCodec* video) {
  video_codec_ = av_->avcodec_alloc_context3(video);
  video_codec_->width = kWidth;
  video_codec_->height = kHeight;
  video_codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  video_codec_->time_base = kVideoTimeBase;
  video_codec_->framerate = {kNominalFrameRate, 1};
  video_codec_->sample_aspect_ratio = {1, 1};
  if (video->id == AV_CODEC_ID_MPEG4) video_codec_->bit_rate = 8'000'000;
  if (GlobalHeader()) video_codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* video_options = nullptr;
  if (video->id == AV_CODEC_ID_H264) {
    av_->av_dict_set(&video_options, "preset", kX264Preset, 0);
    av_->av_dict_set(&video_options, "crf", kX264Quality, 0);
  }
  const int rc = av_->avcodec_open2(video_codec_, video, &video_options);
  av_->av_dict_free(&video_options);
  if (rc < 0) {
    Fail("cannot start the video encoder (" + AvError(rc) + ")");
    return false;
  }
  return true;
}

bool VideoWriter::OpenAudioEncoder(const AVCodec* audio) {
  audio_codec_ = av_->avcodec_alloc_context3(audio);
  audio_codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_codec_->sample_rate = static_cast<int>(kAudioRateHz);
  audio_codec_->bit_rate = kAudioBitRate;
  av_->av_channel_layout_default(&audio_codec_->ch_layout, 2);
  audio_codec_->time_base = {1, static_cast<int>(kAudioRateHz)};
  if (GlobalHeader()) audio_codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int rc = av_->avcodec_open2(audio_codec_, audio, nullptr); rc < 0) {
    Fail("cannot start the audio encoder (" + AvError(rc) + ")");
    return false;
  }
  return true;
}

bool VideoWriter::AddStreams() {
  video_stream_ = av_->avformat_new_stream(format_, nullptr);
  audio_stream_ = av_->avformat_new_stream(format_, nullptr);
  if (video_stream_ == nullptr || audio_stream_ == nullptr) {
    Fail("out of memory");
    return false;
  }
  av_->avcodec_parameters_from_context(video_stream_->codecpar, video_codec_);
  av_->avcodec_parameters_from_context(audio_stream_->codecpar, audio_codec_);
  video_stream_->time_base = kVideoTimeBase;
  audio_stream_->time_base = audio_codec_->time_base;
  return true;
}

// The file, with FFmpeg's output going through it.
bool VideoWriter::OpenOutput() {
  if (const std::string error = output_.Open(path_); !error.empty()) {
    error_ = error;
    return false;
  }
  auto* buffer = static_cast<std::uint8_t*>(av_->av_malloc(kIoBufferBytes));
  const bool seekable = output_.Seekable();
  format_->pb = buffer == nullptr ? nullptr
                                  : av_->avio_alloc_context(buffer, kIoBufferBytes, 1, &output_, nullptr, WritePacket,
                                                            seekable ? SeekPacket : nullptr);
  if (format_->pb == nullptr) {
    av_->av_free(buffer);
    Fail("out of memory");
    return false;
  }
  format_->pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

// Opens the file (unless the container writes none of its own) and writes
// the container's header.
bool VideoWriter::WriteHeader() {
  if (!(format_->oformat->flags & AVFMT_NOFILE) && !OpenOutput()) return false;
  // The audio encoder starts with a block of priming samples before zero;
  // shifting every stream to make room for it would move the pictures too.
  format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  if (const int rc = av_->avformat_write_header(format_, nullptr); rc < 0) {
    Fail("cannot write the file's header (" + AvError(rc) + ")");
    return false;
  }
  header_written_ = true;
  return true;
}

// The frames, packet and colour conversion that every picture and block of
// sound goes through.
bool VideoWriter::PrepareFrames() {
  picture_ = av_->av_frame_alloc();
  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = kWidth;
  picture_->height = kHeight;
  sound_ = av_->av_frame_alloc();
  packet_ = av_->av_packet_alloc();
  if (av_->av_frame_get_buffer(picture_, 0) < 0 || packet_ == nullptr) {
    Fail("out of memory");
    return false;
  }
  sws_ = av_->sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                             nullptr, nullptr);
  if (sws_ == nullptr) {
    Fail("cannot set up the colour conversion");
    return false;
  }
  canvas_.assign(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
  return true;
}

// The mode's picture at 4:3 (width x width * 3/4) times the largest whole
// number that fits, each source pixel a block of whole output pixels.
void VideoWriter::Scale(const std::uint32_t* source, int width, int height) {
  std::fill(canvas_.begin(), canvas_.end(), 0xFF000000u);
  if (width <= 0 || height <= 0) return;
  const int aspect_height = width * 3 / 4;
  const int scale = std::max(1, std::min(kWidth / width, kHeight / aspect_height));
  const int out_w = std::min(kWidth, width * scale);
  const int out_h = std::min(kHeight, aspect_height * scale);
  const int left = (kWidth - out_w) / 2;
  const int top = (kHeight - out_h) / 2;
  for (int y = 0; y < out_h; ++y) {
    const std::uint32_t* row = source + static_cast<std::size_t>(y * height / out_h) * width;
    std::uint32_t* out = &canvas_[static_cast<std::size_t>(top + y) * kWidth + left];
    for (int x = 0; x < out_w; ++x) out[x] = row[x / scale];
  }
}

void VideoWriter::EncodeVideo(std::int64_t start_us, std::int64_t duration_us) {
  if (!error_.empty() || duration_us <= 0) return;
  if (av_->av_frame_make_writable(picture_) < 0) return Fail("out of memory");
  const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(canvas_.data())};
  const int strides[1] = {kWidth * 4};
  av_->sws_scale(sws_, planes, strides, 0, kHeight, picture_->data, picture_->linesize);
  picture_->pts = start_us;
  durations_[start_us] = duration_us;
  if (const int rc = av_->avcodec_send_frame(video_codec_, picture_); rc < 0) {
    return Fail("the video encoder refused a frame (" + AvError(rc) + ")");
  }
  Drain(video_codec_, video_stream_);
}

bool VideoWriter::Drain(AVCodecContext* codec, AVStream* stream) {
  while (true) {
    const int rc = av_->avcodec_receive_packet(codec, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      Fail("encoding failed (" + AvError(rc) + ")");
      return false;
    }
    if (codec == video_codec_) {
      // The encoder keeps each frame's start; its length is ours.
      if (const auto it = durations_.find(packet_->pts); it != durations_.end()) {
        packet_->duration = it->second;
        durations_.erase(it);
      }
    }
    av_->av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    if (const int wrote = av_->av_interleaved_write_frame(format_, packet_); wrote < 0) {
      Fail("cannot write (" + AvError(wrote) + ")");
      return false;
    }
  }
}

void VideoWriter::AddFrame(const platform::Vga& vga, platform::Ticks now) {
  if (!error_.empty() || !header_written_) return;
  const platform::Vga::FrameSize size = vga.DisplaySize();
  source_.resize(static_cast<std::size_t>(std::max(0, size.width)) * std::max(0, size.height));
  if (!source_.empty()) vga.Render(source_.data());
  Scale(source_.data(), size.width, size.height);
  const auto now_us = static_cast<std::int64_t>(now / kTicksPerMicrosecond);
  EncodeVideo(last_frame_us_, now_us - last_frame_us_);
  last_frame_us_ = std::max(last_frame_us_, now_us);
}

void VideoWriter::OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) {
  if (!error_.empty() || !header_written_) return;
  resampler_.Process(interleaved_stereo, sample_rate_hz, pending_);
  EncodeAudio(false);
}

void VideoWriter::EncodeAudio(bool flush) {
  const int frame_size = audio_codec_->frame_size > 0 ? audio_codec_->frame_size : 1024;
  while (error_.empty() &&
         (pending_.size() >= static_cast<std::size_t>(frame_size) * 2 || (flush && !pending_.empty()))) {
    const int samples = std::min<int>(frame_size, static_cast<int>(pending_.size() / 2));
    av_->av_frame_unref(sound_);
    sound_->format = AV_SAMPLE_FMT_FLTP;
    sound_->sample_rate = static_cast<int>(kAudioRateHz);
    av_->av_channel_layout_copy(&sound_->ch_layout, &audio_codec_->ch_layout);
    // A short last block is padded with silence unless the encoder takes it.
    const bool small_ok = (audio_codec_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    sound_->nb_samples = small_ok ? samples : frame_size;
    if (av_->av_frame_get_buffer(sound_, 0) < 0) return Fail("out of memory");
    auto* left = reinterpret_cast<float*>(sound_->data[0]);
    auto* right = reinterpret_cast<float*>(sound_->data[1]);
    for (int i = 0; i < sound_->nb_samples; ++i) {
      left[i] = i < samples ? pending_[2 * i] / 32768.0f : 0.0f;
      right[i] = i < samples ? pending_[2 * i + 1] / 32768.0f : 0.0f;
    }
    pending_.erase(pending_.begin(), pending_.begin() + 2 * samples);
    sound_->pts = samples_sent_;
    samples_sent_ += samples;
    if (const int rc = av_->avcodec_send_frame(audio_codec_, sound_); rc < 0) {
      return Fail("the audio encoder refused a block (" + AvError(rc) + ")");
    }
    Drain(audio_codec_, audio_stream_);
  }
}

std::string VideoWriter::Close(const platform::Vga& vga, platform::Ticks end) {
  if (header_written_) {
    // The frame in progress when the run ended, up to the end.
    AddFrame(vga, end);
    // The sound to the same length: what the resampler holds, then silence
    // (all of it without a card), then no more than that.
    resampler_.Drain(pending_);
    const std::int64_t end_samples = static_cast<std::int64_t>(end / kTicksPerMicrosecond) * kAudioRateHz / 1'000'000;
    const std::int64_t have = samples_sent_ + static_cast<std::int64_t>(pending_.size() / 2);
    if (have < end_samples) {
      pending_.resize(pending_.size() + static_cast<std::size_t>(end_samples - have) * 2, 0);
    } else if (have > end_samples) {
      const std::int64_t keep = std::max<std::int64_t>(0, end_samples - samples_sent_);
      pending_.resize(static_cast<std::size_t>(keep) * 2);
    }
    EncodeAudio(true);
    if (error_.empty()) {
      av_->avcodec_send_frame(video_codec_, nullptr);
      Drain(video_codec_, video_stream_);
      av_->avcodec_send_frame(audio_codec_, nullptr);
      Drain(audio_codec_, audio_stream_);
    }
    if (const int rc = av_->av_write_trailer(format_); rc < 0) Fail("cannot complete the file (" + AvError(rc) + ")");
    header_written_ = false;
  }
  FreeAll();
  if (error_.empty()) error_ = output_.Commit();
  if (!error_.empty()) output_.Abandon();
  return error_;
}

}  // namespace glassmag::host
