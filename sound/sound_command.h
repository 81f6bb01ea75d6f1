// The one gateway from the main flow to the sound driver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glassmag::sound {

enum class SoundCommand : std::uint8_t {
  kNone = 0,
  kInit = 1,
  kStart = 2,
  kStop = 3,
  kPoll = 4,
  kHold = 5,
  kResume = 6,
  kLoadModule = 7,
  kSetOrder = 8,
};

// What a command carries; each command reads only its own fields.
struct SoundArgs {
  std::uint8_t device = 0;               // Init: device code with option bits
  std::uint8_t mixing_rate = 0;          // Init: mixing-rate index
  std::uint16_t port = 0;                // Init: the card's base port
  const std::uint8_t* module = nullptr;  // LoadModule: the module image
  std::size_t module_size = 0;           // LoadModule: its length; nothing past it is read
  std::uint8_t order = 0;                // SetOrder
};

// The sound driver as the gateway sees it.
class SoundDriver {
 public:
  virtual ~SoundDriver() = default;
  // Returns success; the main flow never looks at it.
  virtual bool Command(SoundCommand command, const SoundArgs& args) = 0;
};

// `SoundDriverCall`: passes each command on unchanged, or, once disabled
// (no card), returns at once without effect.
class SoundGateway {
 public:
  explicit SoundGateway(SoundDriver* driver) : driver_(driver) {}
  bool SoundDriverCall(SoundCommand command, const SoundArgs& args = {}) {
    if (disabled_ || driver_ == nullptr) return false;
    return driver_->Command(command, args);
  }
  void Disable() { disabled_ = true; }
  bool disabled() const { return disabled_; }

 private:
  SoundDriver* driver_;
  bool disabled_ = false;
};

}  // namespace glassmag::sound
