/*
 * Runs the magazine from start-up to DOS exit. StartUp probes the card, starts the sound driver
 * and installs the keyboard filter. TitleScreen waits for a passed key, and Main then alternates
 * between the reader and the picture screen. DispatchKey maps keys to a text, the picture screen
 * or shutdown, and SelectText keeps state_.current_text and active_palette_ in step with the
 * palette on screen and the music position. Shutdown restores text mode and the keyboard vector
 * before terminating.
 */
#include "app/magazine.h"

#include "display/vga_ports.h"
#include "platform/pc_ports.h"

namespace glassmag::app {
namespace {

constexpr std::uint8_t kTitleBiosMode = 0x13;
constexpr std::uint8_t kTextBiosMode = 0x03;
constexpr int kTitleDacColours = 65;  // entries 0..64, 64 being the border
constexpr std::uint8_t kBorderEntry = 64;
// With all four planes enabled, 19,200 bytes clear 76,800 pixels, a 320 x 240 screen.
constexpr std::uint32_t kTitleClearBytes = 19'200;
constexpr int kReaderRows = 480;
constexpr int kReaderRowBytes = 80;
constexpr int kBandStripFirstByte = 68;  // pixels 544..639 start tinted
// Three dwords are 12 bytes, or 96 pixels, so the strip covers pixels 544 to 639 of each 80-byte
// row.
constexpr int kBandStripDwords = 3;
constexpr std::uint8_t kFirstFunctionKey = 0x3B;
constexpr std::uint8_t kFunctionKeyShift = 0x39;
constexpr std::uint8_t kDigitKeyShift = 2;

// The scan code is the high byte of the key word; the low byte is ignored.
std::uint8_t ScanCode(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }

}  // namespace

Magazine::Magazine(platform::Pc& pc, sound::SoundDriver* driver, const formats::AssetSet& assets)
    : pc_(pc),
      assets_(assets),
      video_(pc),
      palette_(pc, video_, assets.tables),
      title_(pc, palette_),
      reader_(pc, video_, state_, reader::ReaderContentOf(assets)),
      picture_(pc, video_, assets.picture),
      probe_(pc, video_),
      sound_(driver),
      filter_(pc),
      module_(assets.song) {}

void Magazine::Main() {
  StartUp();
  std::uint16_t key = TitleScreen();
  // Each pass enters the reader afresh, and the key that ended the picture screen is dispatched as
  // the reader's first key.
  for (;;) {
    EnterReader();
    Next next = DispatchKey(key);
    while (next == Next::kLoop) {
      if (state_.current_text != reader::kNoText) {
        reader_.TypeNextCharacter();
        reader_.ReaderFrame();
      } else {
        // Only a stray key from before the filter gets here: nothing to type
        // or wave until a text is chosen.
        video_.WaitRetrace();
      }
      if (pc_.PeekKey()) next = DispatchKey(pc_.WaitKey());
    }
    // Shutdown never returns, so from here on next is kPicture.
    if (next == Next::kShutdown) Shutdown(/*fade=*/true);
    key = PicturePath();
    // No fade is needed here, because PicturePath already faded the reader to black.
    if (ScanCode(key) == kEscScanCode) Shutdown(/*fade=*/false);
  }
}

void Magazine::StartUp() {
  const platform::DosDate date = pc_.GetDate();
  // The Christmas variant applies on 24 and 25 December only.
  if (date.month == 12 && (date.day == 24 || date.day == 25)) reader_.ApplyChristmasVariant();

  palette_.PrepareTextPalettes();

  std::uint16_t port = probe_.FindCard();
  // Port 0 means no card was found. NoCardNotice then gives the port that Init still receives, and
  // the gateway is disabled.
  if (port == 0) {
    port = probe_.NoCardNotice();
    sound_.Disable();
  }
  sound::SoundArgs init;
  init.device = kDeviceWaveTable;
  init.mixing_rate = kMixingRateIndex;
  init.port = port;
  sound_.SoundDriverCall(sound::SoundCommand::kInit, init);

  // The filter goes in before the title, so the title and reader see only passed keys from here
  // on.
  filter_.InstallKeyboardFilter();

  video_.WaitRetrace();
  palette_.SaveDesktopPalette();
  palette_.FadeOut(palette_.save_buffer());
}

std::uint16_t Magazine::TitleScreen() {
  video_.WaitRetrace();
  pc_.SetVideoMode(kTitleBiosMode);
  video_.BlankDisplay();
  video_.WaitRetrace();
  pc_.Out(display::vga::kDacWriteIndex, 0);
  // 65 entries of three bytes each blank the picture colours and the border entry 64.
  for (int i = 0; i < kTitleDacColours * 3; ++i) pc_.Out(display::vga::kDacData, 0);

  sound::SoundArgs load;
  load.module = module_.data();
  load.module_size = module_.size();
  sound_.SoundDriverCall(sound::SoundCommand::kLoadModule, load);
  sound_.SoundDriverCall(sound::SoundCommand::kResume);

  video_.WaitRetrace();
  video_.SetTitleMode();
  video_.SetMapMask(0x0F);
  for (std::uint32_t offset = 0; offset < kTitleClearBytes; offset += 4) {
    pc_.Poke32(display::vga::kVideoSegment, static_cast<std::uint16_t>(offset), 0);
  }
  title_.DecodeTitlePicture(assets_.title);

  // A key typed before the filter was installed may wait here with any scan
  // code; the title takes keys until one of the magazine's own.
  std::uint16_t key = pc_.WaitKey();
  while (!IsPassedKey(ScanCode(key))) key = pc_.WaitKey();

  palette_.FadeOut(title_.picture_palette());
  return key;
}

void Magazine::EnterReader() {
  // The reader starts black, and a text's palette comes in only through SelectText's cross-fade.
  active_palette_ = display::kBlackPalette;
  palette_.set_palette_length(display::PaletteEngine::kReaderLength);
  video_.SetReaderMode();

  const std::uint8_t* source = reader_.background();
  // Planes 0 to 2 take the background, and plane 3 takes only the tinted band strip.
  for (std::uint8_t plane_mask : {0x01, 0x02, 0x04}) {
    video_.SetMapMask(plane_mask);
    video_.CopyPlane(source);
  }
  video_.SetMapMask(0x08);
  for (int row = 0; row < kReaderRows; ++row) {
    for (int d = 0; d < kBandStripDwords; ++d) {
      const int offset = row * kReaderRowBytes + kBandStripFirstByte + 4 * d;
      pc_.Poke32(display::vga::kVideoSegment, static_cast<std::uint16_t>(offset), 0xFFFFFFFFu);
    }
  }

  // The text palette and the border entry are zeroed before the border is pointed at entry 64, so
  // the border also starts black.
  video_.WaitRetraceActive();
  pc_.Out(display::vga::kDacWriteIndex, 0);
  for (int i = 0; i < display::kTextPaletteBytes; ++i) pc_.Out(display::vga::kDacData, 0);
  pc_.Out(display::vga::kDacWriteIndex, kBorderEntry);
  for (int i = 0; i < 3; ++i) pc_.Out(display::vga::kDacData, 0);
  video_.SetBorderColour(kBorderEntry);
}

Magazine::Next Magazine::DispatchKey(std::uint16_t key) {
  std::uint8_t code = ScanCode(key);
  if (code == kEscScanCode) return Next::kShutdown;
  if (code == kTabScanCode) return Next::kPicture;
  // Only the six text keys may index the per-text tables; any other code
  // (typed before the filter was installed) changes nothing.
  if (!IsPassedKey(code)) return Next::kLoop;
  // Function keys are shifted onto the digit codes and then to an index. For example, F1 0x3B
  // minus 0x39 gives 0x02, the same code as key 1, and minus 2 gives text 0.
  if (code >= kFirstFunctionKey) code = static_cast<std::uint8_t>(code - kFunctionKeyShift);
  SelectText(code - kDigitKeyShift);
  return Next::kLoop;
}

void Magazine::SelectText(int index) {
  // The reader's frame is passed to each cross-fade.
  auto reader_frame = [this] { reader_.ReaderFrame(); };
  if (index == state_.current_text) {
    // Back from the picture screen with the key of the text being read: the
    // reader was set up black, so its palette comes back; nothing else.
    if (active_palette_ == display::kBlackPalette) {
      palette_.CrossFade(palette_.text_palette(display::kBlackPalette), palette_.text_palette(index), reader_frame);
      active_palette_ = index;
    }
    return;
  }
  // A new text restarts its cursor and fades from whatever palette is up, which is black after the
  // picture screen. It then moves the music to the text's start order and wipes the page.
  state_.current_text = static_cast<std::uint16_t>(index);
  state_.cursor = reader::ReaderCursor{};
  palette_.CrossFade(palette_.text_palette(active_palette_), palette_.text_palette(index), reader_frame);
  active_palette_ = index;
  MoveMusicTo(assets_.tables.music_start_orders[static_cast<std::size_t>(index)]);
  reader_.WipePage();
}

void Magazine::MoveMusicTo(std::uint8_t order_position) {
  sound::SoundArgs order;
  order.order = order_position;
  sound_.SoundDriverCall(sound::SoundCommand::kSetOrder, order);
  sound_.SoundDriverCall(sound::SoundCommand::kStart);
}

void Magazine::FadeReaderToBlack() {
  if (active_palette_ == display::kBlackPalette) return;
  palette_.CrossFade(palette_.text_palette(active_palette_), palette_.text_palette(display::kBlackPalette),
                     [this] { reader_.ReaderFrame(); });
}

std::uint16_t Magazine::PicturePath() {
  FadeReaderToBlack();  // ActivePalette itself stays: the next reader entry sets it
  MoveMusicTo(assets_.tables.picture_order);
  picture_.RunPictureScreen();
  // The key is peeked, not taken, so it stays in the buffer. An empty buffer gives 0, and scan
  // code 0 is none of the passed keys, so dispatching it changes nothing.
  return pc_.PeekKey().value_or(0);
}

void Magazine::Shutdown(bool fade) {
  if (fade) FadeReaderToBlack();
  // The music stops before the mode change, and the filter comes out only after text mode is back.
  // The interrupt controller's mask is then opened on every line before DOS terminates.
  sound_.SoundDriverCall(sound::SoundCommand::kStop);
  video_.WaitRetrace();
  pc_.SetVideoMode(kTextBiosMode);
  video_.WaitRetrace();
  filter_.RemoveKeyboardFilter();
  pc_.Out(platform::pc::kPicMask, platform::pc::kAllLinesUnmasked);
  pc_.Terminate(0);
}

}  // namespace glassmag::app
