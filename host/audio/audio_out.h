// The card's sound to the desktop's audio device: resampled to the device's
// rate and queued a little ahead, padded with silence when the emulation falls
// behind and trimmed when it runs ahead, so the sound never drifts from the
// picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/resampler.h"
#include "platform/audio.h"

namespace glassmag::host {

struct SdlAudioLibrary;

// SDL is opened at the first Open (host/sdl_audio_library.h), so a program
// that never plays to the device never loads it.
class AudioOut : public platform::AudioSink {
 public:
  static constexpr int kWantedRateHz = 48'000;
  static constexpr std::uint32_t kQueueLowMs = 40;  // below this, pad with silence up to the target
  static constexpr std::uint32_t kQueueTargetMs = 80;
  static constexpr std::uint32_t kQueueHighMs = 120;  // above this, drop what comes in

  AudioOut() = default;
  ~AudioOut() override;
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Why SDL cannot be used for the device (its library missing or
  // incomplete); empty when it can. Opens the library.
  static std::string LibraryError();

  // Opens the default device; an empty string on success, else why not.
  // The audio libraries' own messages go to standard error only when
  // `library_messages` is set.
  std::string Open(bool library_messages = false);
  void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;

 private:
  std::uint32_t QueuedFrames() const;
  std::uint32_t Frames(std::uint32_t ms) const { return device_rate_hz_ * ms / 1000; }

  const SdlAudioLibrary* sdl_ = nullptr;  // SDL's functions, once Open has found them
  std::uint32_t device_ = 0;              // SDL_AudioDeviceID; 0 = none
  bool subsystem_started_ = false;
  bool playing_ = false;
  std::uint32_t device_rate_hz_ = 0;
  std::unique_ptr<Resampler> resampler_;
  std::vector<std::int16_t> converted_;
};

}  // namespace glassmag::host
