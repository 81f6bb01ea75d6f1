// The magazine's main flow: start-up, the title, the reader and the picture
// screen, and shutdown. It is the program's only thread of control; the
// keyboard filter and, once music plays, the sequencer tick run beside it on
// their interrupts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/keyboard_filter.h"
#include "assets/assets.h"
#include "display/palette.h"
#include "display/title_picture.h"
#include "display/video.h"
#include "picture/picture_screen.h"
#include "platform/pc.h"
#include "reader/reader.h"
#include "reader/reader_state.h"
#include "sound/card_probe.h"
#include "sound/sound_command.h"

namespace glassmag::app {

class Magazine {
 public:
  // `driver` is the sound driver, or null when the machine has no card.
  // `assets` gives every picture, text, table and the song; it must outlive
  // the magazine. The embedded set by default.
  Magazine(platform::Pc& pc, sound::SoundDriver* driver = nullptr,
           const formats::AssetSet& assets = assets::EmbeddedSet());

  // The program: returns only through DOS's terminate.
  [[noreturn]] void Main();

  const reader::ReaderState& reader_state() const { return state_; }
  const reader::Reader& reader() const { return reader_; }
  int active_palette() const { return active_palette_; }
  std::uint16_t palette_length() const { return palette_.palette_length(); }

  static constexpr std::uint8_t kEscScanCode = 0x01;
  static constexpr std::uint8_t kTabScanCode = 0x0F;
  static constexpr std::uint8_t kDeviceWaveTable = 0x41;
  static constexpr std::uint8_t kMixingRateIndex = 5;

 private:
  enum class Next { kLoop, kPicture, kShutdown };

  void StartUp();
  std::uint16_t TitleScreen();
  void EnterReader();
  Next DispatchKey(std::uint16_t key);
  void SelectText(int index);
  // SetOrder, then Start: the music goes on from that order position.
  void MoveMusicTo(std::uint8_t order_position);
  // Cross-fade from the palette on screen to black, unless it is black.
  void FadeReaderToBlack();
  // Tab: returns the key that ended the picture screen.
  std::uint16_t PicturePath();
  [[noreturn]] void Shutdown(bool fade);

  platform::Pc& pc_;
  const formats::AssetSet& assets_;
  display::Video video_;
  display::PaletteEngine palette_;
  display::TitlePicture title_;
  reader::ReaderState state_;
  reader::Reader reader_;
  picture::PictureScreen picture_;
  sound::CardProbe probe_;
  sound::SoundGateway sound_;
  KeyboardFilter filter_;
  // The song in the program's own memory, as the DOS program reads its file;
  // the driver only reads it (its loop fix-ups go into its own tables).
  std::vector<std::uint8_t> module_;
  int active_palette_ = display::kBlackPalette;
};

}  // namespace glassmag::app
