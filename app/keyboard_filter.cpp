/*
 * Hooks the keyboard interrupt vector so that only the scan codes in kPassedKeys reach the handler
 * that was there before. The constructor places Handler as a routine and keeps its address.
 * InstallKeyboardFilter saves the old vector and writes that address into it, and
 * RemoveKeyboardFilter writes the saved vector back. Both run with interrupts off.
 */
#include "app/keyboard_filter.h"

#include "platform/pc_ports.h"

#include <algorithm>

namespace glassmag::app {
namespace {

constexpr std::uint8_t kAcknowledgeBit = 0x80;

}  // namespace

bool IsPassedKey(std::uint8_t scan_code) {
  return std::find(kPassedKeys.begin(), kPassedKeys.end(), scan_code) != kPassedKeys.end();
}

KeyboardFilter::KeyboardFilter(platform::Pc& pc) : pc_(pc), address_(pc.PlaceRoutine([this] { Handler(); })) {}

void KeyboardFilter::InstallKeyboardFilter() {
  pc_.Cli();
  saved_keyboard_vector_ = pc_.Peek32(0, kKeyboardVectorOffset);
  // The vector is written as two words, low word first. Interrupts stay off so that no key arrives
  // while the vector is half written.
  pc_.Poke16(0, kKeyboardVectorOffset, static_cast<std::uint16_t>(address_));
  pc_.Poke16(0, kKeyboardVectorOffset + 2, static_cast<std::uint16_t>(address_ >> 16));
  pc_.Sti();
}

void KeyboardFilter::RemoveKeyboardFilter() {
  pc_.Cli();
  pc_.Poke32(0, kKeyboardVectorOffset, saved_keyboard_vector_);
  pc_.Sti();
}

void KeyboardFilter::Handler() {
  const std::uint8_t byte = pc_.In(platform::pc::kKeyboardData);
  if (IsPassedKey(byte)) {
    // The BIOS handler reads the byte again, stores the key and ends the
    // interrupt itself.
    pc_.JumpTo(saved_keyboard_vector_);
    return;
  }
  const std::uint8_t control = pc_.In(platform::pc::kSystemControl);
  // Setting the acknowledge bit and then restoring the old value takes the byte off the keyboard.
  // The end-of-interrupt then frees the controller for the next key.
  pc_.Out(platform::pc::kSystemControl, control | kAcknowledgeBit);
  pc_.Out(platform::pc::kSystemControl, control);
  pc_.Out(platform::pc::kPicCommand, platform::pc::kEndOfInterrupt);
}

}  // namespace glassmag::app
