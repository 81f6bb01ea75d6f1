/*
 * Emulates the BIOS's start-up, timer tick and keyboard services on the emulated PC, with all
 * shared state kept in the BIOS data area through Peek and Poke. PowerOn must run first: it fills
 * the interrupt table, empties the keyboard ring and programs the timer and interrupt mask. The
 * keyboard interrupt turns scancode bytes into (char, scan) words at the ring's tail, and PeekKey
 * and WaitKey read them from its head. Two members, extended_prefix_ and pause_bytes_left_, carry
 * prefix state from one keyboard interrupt to the next.
 */
#include "platform/internal/bios.h"

#include <array>

#include "platform/bios_data_area.h"
#include "platform/pc.h"

namespace glassmag::platform {
namespace {

constexpr std::uint8_t kTimerVector = 0x08;
constexpr std::uint8_t kKeyboardVector = 0x09;
constexpr std::uint8_t kShiftRight = 0x01;
constexpr std::uint8_t kShiftLeft = 0x02;
constexpr std::uint8_t kCtrl = 0x04;
constexpr std::uint8_t kAlt = 0x08;

// Characters of scan codes 00h..39h, without and with shift (0 = none).
constexpr std::array<char, 0x3A> kPlain = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
                                           9,   'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
                                           'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
                                           'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
constexpr std::array<char, 0x3A> kShifted = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
                                             0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
                                             'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
                                             'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

}  // namespace

void Bios::PowerOn() {
  // Every vector first gets this empty routine, so an interrupt with no handler of its own simply
  // returns; each vector is four bytes at v * 4 in segment 0.
  const std::uint32_t iret = pc_.PlaceRoutine([] {}, kSegment);
  for (int v = 0; v < 256; ++v) pc_.Poke32(0, static_cast<std::uint16_t>(v * 4), iret);
  // The timer and keyboard vectors are set after the fill, which would otherwise overwrite them.
  pc_.Poke32(0, kTimerVector * 4, pc_.PlaceRoutine([this] { TimerInterrupt(); }, kSegment));
  pc_.Poke32(0, kKeyboardVector * 4, pc_.PlaceRoutine([this] { KeyboardInterrupt(); }, kSegment));

  // Head equal to tail means the ring is empty.
  pc_.Poke16(bda::kSegment, bda::kKeyboardHead, bda::kKeyboardBufferStart);
  pc_.Poke16(bda::kSegment, bda::kKeyboardTail, bda::kKeyboardBufferStart);
  pc_.Poke8(bda::kSegment, bda::kShiftFlags, 0);
  pc_.Poke32(bda::kSegment, bda::kTimerTicks, 0);

  Pc::SystemScope system(pc_);
  pc_.Out(Pit::kControlPort, 0x36);  // counter 0, LSB then MSB, mode 3
  pc_.Out(Pit::kCounter0Port, 0x00);
  pc_.Out(Pit::kCounter0Port, 0x00);  // 65536: 18.2 ticks a second
  pc_.Out(Pic::kMaskPort, 0xB8);      // timer, keyboard, cascade and floppy open
}

void Bios::TimerInterrupt() {
  Pc::SystemScope system(pc_);
  std::uint32_t ticks = pc_.Peek32(bda::kSegment, bda::kTimerTicks) + 1;
  // At a full day the count restarts at 0 and the midnight flag is set to 1 rather than counted.
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    pc_.Poke8(bda::kSegment, bda::kMidnightFlag, 1);
  }
  pc_.Poke32(bda::kSegment, bda::kTimerTicks, ticks);
  pc_.Out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

bool Bios::StoreKey(std::uint8_t scan, std::uint8_t ch) {
  const std::uint16_t tail = pc_.Peek16(bda::kSegment, bda::kKeyboardTail);
  // Each slot is two bytes, char then scan code. The ring wraps at the end: a tail of 3Ch gives
  // 3Eh, which becomes 1Eh. One slot always stays free, so the ring holds at most 15 keys and full
  // never looks like empty.
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= bda::kKeyboardBufferEnd) next = bda::kKeyboardBufferStart;
  if (next == pc_.Peek16(bda::kSegment, bda::kKeyboardHead)) return false;  // full: the key is lost
  pc_.Poke8(bda::kSegment, tail, ch);
  pc_.Poke8(bda::kSegment, static_cast<std::uint16_t>(tail + 1), scan);
  pc_.Poke16(bda::kSegment, bda::kKeyboardTail, next);
  return true;
}

void Bios::KeyboardInterrupt() {
  Pc::SystemScope system(pc_);
  const std::uint8_t byte = pc_.In(KeyboardController::kDataPort);
  // The E0h prefix applies only to the very next byte, so it is cleared on every byte, Pause bytes
  // included.
  const bool extended = extended_prefix_;
  extended_prefix_ = false;
  if (pause_bytes_left_ > 0) {
    --pause_bytes_left_;  // the rest of the Pause sequence
  } else if (byte == 0xE1) {
    // E1h starts Pause; it and the five bytes after it are dropped.
    pause_bytes_left_ = 5;
  } else if (byte == 0xE0) {
    extended_prefix_ = true;
  } else {
    const std::uint8_t scan = byte & 0x7F;
    const bool release = byte & 0x80;
    std::uint8_t flags = pc_.Peek8(bda::kSegment, bda::kShiftFlags);
    std::uint8_t flag = 0;
    // With an E0h prefix, 2Ah and 36h leave the shift state alone, while 1Dh and 38h count as Ctrl
    // and Alt with or without it.
    if (scan == 0x2A && !extended) flag = kShiftLeft;
    if (scan == 0x36 && !extended) flag = kShiftRight;
    if (scan == 0x1D) flag = kCtrl;
    if (scan == 0x38) flag = kAlt;
    // Modifier keys only change the flags and never enter the ring, and the release of any other
    // key is dropped.
    if (flag != 0) {
      flags = release ? static_cast<std::uint8_t>(flags & ~flag) : static_cast<std::uint8_t>(flags | flag);
      pc_.Poke8(bda::kSegment, bda::kShiftFlags, flags);
    } else if (!release) {
      std::uint8_t ch = 0;
      // Scan codes from 3Ah up, such as function keys, are stored with char 0.
      if (!extended && scan < kPlain.size()) {
        const bool shift = flags & (kShiftLeft | kShiftRight);
        ch = static_cast<std::uint8_t>(shift ? kShifted[scan] : kPlain[scan]);
        // Only lowercase letters qualify, so Ctrl+C gives 3 but Ctrl+Shift+C keeps 'C'.
        if ((flags & kCtrl) && ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 1);
        if (flags & kAlt) ch = 0;
      } else if (extended) {
        ch = 0xE0;  // grey keys, as the enhanced keyboard services report them
      }
      // The result is ignored: when the ring is full the key is lost.
      StoreKey(scan, ch);
    }
  }
  pc_.Out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

// PeekKey leaves the head where it is, so the key stays for the next read.
std::optional<std::uint16_t> Bios::PeekKey() {
  const std::uint16_t head = pc_.Peek16(bda::kSegment, bda::kKeyboardHead);
  if (head == pc_.Peek16(bda::kSegment, bda::kKeyboardTail)) return std::nullopt;
  return pc_.Peek16(bda::kSegment, head);  // char in the low byte, scan code in the high
}

std::uint16_t Bios::WaitKey() {
  // The service enables interrupts while it waits; the caller's flag comes
  // back with the return from the interrupt.
  const bool saved = pc_.InterruptFlag();
  // Interrupts must be on while waiting, or no keyboard interrupt could ever fill the ring.
  pc_.Sti();
  std::optional<std::uint16_t> key;
  while (!(key = PeekKey())) pc_.Idle();
  // The head advances with the same wrap that StoreKey uses for the tail.
  std::uint16_t head = static_cast<std::uint16_t>(pc_.Peek16(bda::kSegment, bda::kKeyboardHead) + 2);
  if (head >= bda::kKeyboardBufferEnd) head = bda::kKeyboardBufferStart;
  pc_.Poke16(bda::kSegment, bda::kKeyboardHead, head);
  if (!saved) pc_.Cli();
  return *key;
}

}  // namespace glassmag::platform
