/*
 * Plays the card's sound through an SDL audio device fed from a queue. Open loads SDL, starts its
 * audio subsystem and opens the default device at whatever rate it grants. OnAudio then resamples
 * each block to that rate and queues it, keeping the queue between its low and high marks. The
 * device stays paused until the queue first reaches the target. The destructor undoes only the
 * steps Open completed.
 */
#include "host/audio/audio_out.h"

#include <SDL.h>

#include <algorithm>

#include "host/audio/internal/quiet_stderr.h"
#include "host/audio/sdl_audio_library.h"

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;
// Four bytes: two 16-bit samples a frame.
constexpr std::uint32_t kBytesPerFrame = kChannels * sizeof(std::int16_t);
constexpr Uint16 kDeviceBufferFrames = 1024;

}  // namespace

AudioOut::~AudioOut() {
  if (device_ != 0) sdl_->SDL_CloseAudioDevice(device_);
  if (subsystem_started_) sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioOut::LibraryError() {
  std::string error;
  LoadSdlAudioLibrary(error);
  return error;
}

std::string AudioOut::Open(bool library_messages) {
  std::string error;
  sdl_ = LoadSdlAudioLibrary(error);
  if (sdl_ == nullptr) return error;
  // Held until Open returns, so it covers both the subsystem start and the device open.
  const QuietStderr quiet(!library_messages);
  if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_->SDL_GetError();
  subsystem_started_ = true;
  SDL_AudioSpec want{};
  want.freq = kWantedRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kDeviceBufferFrames;
  want.callback = nullptr;  // we queue
  SDL_AudioSpec have{};
  // The device may pick another rate; have.freq gives it, and the resampler is built for it.
  device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) return sdl_->SDL_GetError();
  device_rate_hz_ = static_cast<std::uint32_t>(have.freq);
  resampler_ = std::make_unique<Resampler>(device_rate_hz_);
  return {};
}

std::uint32_t AudioOut::QueuedFrames() const { return sdl_->SDL_GetQueuedAudioSize(device_) / kBytesPerFrame; }

void AudioOut::OnAudio(std::span<const std::int16_t> samples, std::uint32_t sample_rate_hz) {
  if (device_ == 0) return;
  converted_.clear();
  resampler_->Process(samples, sample_rate_hz, converted_);
  std::uint32_t frames = static_cast<std::uint32_t>(converted_.size() / kChannels);
  const std::uint32_t queued = QueuedFrames();
  // At 48,000 Hz the marks are 1,920, 3,840 and 5,760 frames; with 1,000 queued and 800 new, 2,040
  // frames of silence make up the 3,840.
  if (playing_ && queued < Frames(kQueueLowMs)) {
    // The emulation fell behind the device (a stall): a gap of silence now
    // rather than a run of underruns.
    const std::uint32_t missing = Frames(kQueueTargetMs) - queued;
    const std::vector<std::int16_t> silence(missing > frames ? std::size_t{missing - frames} * kChannels : 0, 0);
    if (!silence.empty()) {
      sdl_->SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(std::int16_t)));
    }
  }
  // With 3,000 queued and 3,000 new (6,000 over 5,760), only 840 are queued and the rest of
  // converted_ is dropped.
  if (queued + frames > Frames(kQueueHighMs)) {
    // Ahead of the device: drop the excess instead of letting the delay grow.
    frames = queued >= Frames(kQueueTargetMs) ? 0 : Frames(kQueueTargetMs) - queued;
  }
  if (frames > 0) sdl_->SDL_QueueAudio(device_, converted_.data(), frames * kBytesPerFrame);
  // Playback starts only once the queue first holds the target.
  if (!playing_ && QueuedFrames() >= Frames(kQueueTargetMs)) {
    sdl_->SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
}

}  // namespace glassmag::host
