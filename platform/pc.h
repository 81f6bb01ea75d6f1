// The PC the magazine runs on: one clock, the I/O bus, the CPU's interrupt
// flag and vector table, the devices, and the BIOS and DOS services.
//
// Everything the program does to the machine goes through this object:
// port input and output (each access costs bus time and lets due interrupts
// in), memory (conventional RAM with the vector table and the BIOS data
// area, and the VGA window at A000h), cli/sti, and the BIOS and DOS calls.
//
// | bus cost        | time    |
// |-----------------|---------|
// | port read       | 1.0 µs  |
// | port write      | 0.75 µs |
// | memory access   | none    |
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bios_video.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/internal/bios.h"
#include "platform/internal/kbc.h"
#include "platform/internal/pic.h"
#include "platform/internal/zeroed_array.h"
#include "platform/keyboard.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace glassmag::platform {

class Pc;

// What a host does with the machine: it takes each frame and may feed keys.
class Host {
 public:
  virtual ~Host() = default;
  // At the start of every vertical retrace: frame `frame` (1 = the first
  // retrace after power-on) is what pc.vga() shows. Returning false powers
  // the machine off at once.
  virtual bool OnFrame(Pc& pc, std::uint64_t frame) = 0;
  // Bytes the program wrote to DOS standard output, unchanged.
  virtual void OnStandardOutput(std::string_view bytes) { (void)bytes; }
};

// One access as a recording bus sees it.
struct BusEvent {
  // kVector: a write to the interrupt vector table (port = its address).
  enum class Kind { kIn, kOut, kOutWord, kCall, kVector };
  Kind kind = Kind::kIn;
  std::uint16_t port = 0;
  std::uint16_t value = 0;
  std::string call;  // for kCall: "int 10h/00h 12h" and the like
  Ticks time = 0;
  bool system = false;  // made by the BIOS or DOS, not by the program
};

struct PcConfig {
  DosDate date{2026, 1, 1, 4};
  // Shown on the text screen at power-on, after the prompt.
  std::string command = "glassmag";
  // Base port of the wave-table card (210h..260h); 0 = no card.
  std::uint16_t card_port = 0x240;
};

struct RunResult {
  bool exited = false;  // the program ended through DOS
  int exit_code = 0;
};

class Pc {
 public:
  using Routine = std::function<void()>;

  explicit Pc(const PcConfig& config = PcConfig{});
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Runs the program until it terminates through DOS or the host powers the
  // machine off.
  RunResult Run(const std::function<void()>& program);
  void SetHost(Host* host) { host_ = host; }
  void SetTrace(std::function<void(const BusEvent&)> trace) { trace_ = std::move(trace); }
  // Puts an expansion card on the bus at the given ports.
  void AttachCard(std::span<const std::uint16_t> ports, PortDevice* card);

  // ---- I/O ports
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // One 16-bit OUT (one bus write): low byte to `port`, high to `port + 1`.
  void OutWord(std::uint16_t port, std::uint16_t value);

  // ---- memory (segment:offset)
  std::uint8_t Peek8(std::uint16_t segment, std::uint16_t offset);
  void Poke8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  std::uint16_t Peek16(std::uint16_t segment, std::uint16_t offset);
  void Poke16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  std::uint32_t Peek32(std::uint16_t segment, std::uint16_t offset);
  // Inline for the video window, where programs make most of their 32-bit
  // moves (a plane copy, the reader's band).
  void Poke32(std::uint16_t segment, std::uint16_t offset, std::uint32_t value) {
    const std::uint32_t linear = ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
    if (linear >= kVideoWindowStart && linear + 4 <= kVideoWindowEnd && offset <= 0xFFFC) {
      vga_.WriteMemory32(linear - kVideoWindowStart, value);
      return;
    }
    Poke32Elsewhere(segment, offset, value);
  }

  // ---- CPU
  void Cli();
  void Sti();
  bool InterruptFlag() const { return interrupt_flag_; }
  // Places a routine in memory and gives its far address (offset in the low
  // word, segment in the high word, as a vector holds it).
  static constexpr std::uint16_t kProgramSegment = 0x1000;
  std::uint32_t PlaceRoutine(Routine routine, std::uint16_t segment = kProgramSegment);
  // A far jump from an interrupt handler into another handler: the target
  // runs in the same interrupt, with the frame untouched, and ends it.
  void JumpTo(std::uint32_t far_address);
  // Lets time run to the next thing any device does (the CPU halted with
  // interrupts enabled), and takes the interrupts due.
  void Idle();
  // A polling loop (in, test, jump back): reads `port` until the bits under
  // `mask` equal `want` and gives that read's value. Every read happens at
  // the same moment as in the loop, interrupts come between reads as they
  // would; reads the device says cannot differ are counted, not made.
  std::uint8_t InUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want);

  // ---- BIOS and DOS services
  void SetVideoMode(std::uint8_t mode);                  // int 10h, AH=00h
  void Teletype(std::uint8_t ch);                        // int 10h, AH=0Eh
  std::uint16_t WaitKey();                               // int 16h, AH=00h: scan << 8 | char
  std::optional<std::uint16_t> PeekKey();                // int 16h, AH=01h
  DosDate GetDate();                                     // int 21h, AH=2Ah
  void PrintString(std::span<const std::uint8_t> text);  // int 21h, AH=09h, up to "$"
  [[noreturn]] void Terminate(std::uint8_t code);        // int 21h, AH=4Ch

  // ---- devices and time
  Clock& clock() { return clock_; }
  Ticks Now() const { return clock_.now; }
  // When the machine next wakes a device: the earliest of their next events.
  Ticks NextEventTime() const { return next_event_; }
  Vga& vga() { return vga_; }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  KeyboardController& kbc() { return kbc_; }
  Keyboard& keyboard() { return keyboard_; }
  BiosVideo& bios_video() { return bios_video_; }
  // The wave-table card, or null when the machine has none.
  Gf1* gf1() { return gf1_.get(); }
  // Where the card's sound goes (null: nowhere). Without a card, nothing.
  void SetAudioSink(AudioSink* sink) {
    if (gf1_) gf1_->SetSink(sink);
  }
  std::uint64_t Frames() const { return vga_.RetraceCount(); }

  // Called by the BIOS and DOS around their own work, so that a recording bus
  // can tell their accesses from the program's.
  class SystemScope {
   public:
    explicit SystemScope(Pc& pc) : pc_(pc) { ++pc_.system_depth_; }
    ~SystemScope() { --pc_.system_depth_; }
    SystemScope(const SystemScope&) = delete;
    SystemScope& operator=(const SystemScope&) = delete;

   private:
    Pc& pc_;
  };
  void RecordCall(std::string call);
  // Moves time on by `dt`, firing every device event due on the way.
  void Advance(Ticks dt) {
    const Ticks target = clock_.now + dt;
    if (target < next_event_) {
      clock_.now = target;  // the common case: nothing falls due
      return;
    }
    AdvanceThroughEvents(target);
  }

 private:
  friend class Bios;
  static constexpr std::uint32_t kVideoWindowStart = 0xA0000;
  static constexpr std::uint32_t kVideoWindowEnd = 0xC0000;
  struct PowerOff {};
  struct ProgramExit {
    int code;
  };

  void Map(std::uint16_t port, PortDevice* device);
  void Reschedule();
  void RescheduleAfterCard(Ticks card_before);
  template <typename Access>
  void AccessDevice(const PortDevice* device, Access access);
  void FireDueEvents();
  void OnRetrace();
  void AdvanceThroughEvents(Ticks target);
  void DeliverInterrupts() {
    if (interrupt_flag_ && pic_.HasDeliverable()) DeliverDueInterrupts();
  }
  void DeliverDueInterrupts();
  void Interrupt(std::uint8_t vector);
  void CallFar(std::uint32_t far_address);
  std::uint8_t* RamAt(std::uint32_t linear);
  void Poke32Elsewhere(std::uint16_t segment, std::uint16_t offset, std::uint32_t value);

  Clock clock_;
  Pic pic_;
  Pit pit_;
  KeyboardController kbc_;
  Keyboard keyboard_;
  Vga vga_;
  BiosVideo bios_video_;
  Bios bios_;
  std::unique_ptr<Gf1> gf1_;
  DosDate date_;
  std::string command_;

  ZeroedArray<PortDevice*> ports_;   // 65536 entries; null = nothing answers (reads FFh)
  std::vector<TimedDevice*> timed_;  // whose events FireDueEvents fires; Reschedule names the same ones
  Ticks next_event_ = kNever;
  ZeroedArray<std::uint8_t> ram_;  // conventional memory, 0 .. 9FFFFh
  std::unordered_map<std::uint32_t, Routine> routines_;
  std::uint16_t next_routine_offset_ = 0x0100;
  bool interrupt_flag_ = true;
  int system_depth_ = 0;
  bool power_off_requested_ = false;
  bool running_ = false;
  Host* host_ = nullptr;
  std::function<void(const BusEvent&)> trace_;
};

}  // namespace glassmag::platform
