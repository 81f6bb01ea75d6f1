#include "platform/pc.h"

#include <algorithm>
#include <cstdio>

namespace glassmag::platform {
namespace {

constexpr std::uint32_t kConventionalBytes = 0xA0000;
constexpr std::uint32_t kVectorTableBytes = 0x400;
constexpr Ticks kPortReadPs = 1'000'000;  // 1.0 µs
constexpr Ticks kPortWritePs = 750'000;   // 0.75 µs

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*Xh", digits, v);
  return buf;
}

}  // namespace

Pc::Pc(const PcConfig& config)
    : pit_(clock_, pic_),
      kbc_(clock_, pic_),
      keyboard_(clock_, kbc_),
      vga_(clock_),
      bios_video_(vga_),
      bios_(*this),
      date_(config.date),
      command_(config.command),
      ports_(0x10000),
      ram_(kConventionalBytes) {
  Map(Pic::kCommandPort, &pic_);
  Map(Pic::kMaskPort, &pic_);
  Map(Pit::kCounter0Port, &pit_);
  Map(Pit::kControlPort, &pit_);
  Map(KeyboardController::kDataPort, &kbc_);
  Map(KeyboardController::kControlPortB, &kbc_);
  Map(KeyboardController::kStatusPort, &kbc_);
  for (std::uint16_t port : Vga::Ports()) Map(port, &vga_);
  timed_ = {&vga_, &pit_, &kbc_, &keyboard_};
  if (config.card_port != 0) {
    gf1_ = std::make_unique<Gf1>(clock_, config.card_port);
    AttachCard(gf1_->Ports(), gf1_.get());
    timed_.push_back(gf1_.get());
  }
  vga_.SetRetraceSink([this] { OnRetrace(); });

  bios_.PowerOn();
  {
    SystemScope system(*this);
    bios_video_.SetMode(0x03);
    for (char c : std::string("C:\\>") + command_ + "\r\n") bios_video_.Teletype(static_cast<std::uint8_t>(c));
  }
  Reschedule();
}

void Pc::Map(std::uint16_t port, PortDevice* device) { ports_[port] = device; }

void Pc::AttachCard(std::span<const std::uint16_t> ports, PortDevice* card) {
  for (std::uint16_t port : ports) Map(port, card);
}

// ---------------------------------------------------------------- time

// After every port access: the devices of timed_ asked by their own types,
// without a virtual call each.
void Pc::Reschedule() {
  Ticks next = std::min({vga_.NextEventTime(), pit_.NextEventTime(), kbc_.NextEventTime(), keyboard_.NextEventTime()});
  if (gf1_) next = std::min(next, gf1_->Gf1::NextEventTime());
  next_event_ = next;
}

// A card access moves no other device's next event: unless the card's was
// the earliest and moved later, the earliest follows from the card's alone.
// The driver's sample uploads make three card accesses a byte.
void Pc::RescheduleAfterCard(Ticks card_before) {
  const Ticks card_now = gf1_->Gf1::NextEventTime();
  if (card_now <= next_event_) {
    next_event_ = card_now;
  } else if (card_before == next_event_) {
    Reschedule();
  }
}

// Makes `access` to `device` (not null) and brings the next event up to date
// after it: from the card's own where the card was accessed.
template <typename Access>
void Pc::AccessDevice(const PortDevice* device, Access access) {
  if (device == gf1_.get()) {
    const Ticks card_before = gf1_->Gf1::NextEventTime();
    access();
    RescheduleAfterCard(card_before);
  } else {
    access();
    Reschedule();
  }
}

void Pc::FireDueEvents() {
  for (TimedDevice* d : timed_) {
    if (d->NextEventTime() <= clock_.now) d->FireEvent();
  }
  Reschedule();
}

void Pc::AdvanceThroughEvents(Ticks target) {
  while (next_event_ <= target) {
    if (next_event_ > clock_.now) clock_.now = next_event_;
    FireDueEvents();
  }
  clock_.now = target;
}

void Pc::Idle() {
  if (next_event_ == kNever) return;  // nothing will ever happen: do not hang
  if (next_event_ > clock_.now)
    Advance(next_event_ - clock_.now);
  else
    FireDueEvents();
  DeliverInterrupts();
}

void Pc::OnRetrace() {
  if (host_ != nullptr && !host_->OnFrame(*this, vga_.RetraceCount())) power_off_requested_ = true;
  if (power_off_requested_ && running_) throw PowerOff{};
}

// ---------------------------------------------------------------- bus

std::uint8_t Pc::In(std::uint16_t port) {
  Advance(kPortReadPs);
  PortDevice* device = ports_[port];
  std::uint8_t value = 0xFF;
  if (device == &vga_) {
    value = vga_.ReadPort(port);  // a read moves none of the VGA's events
  } else if (device != nullptr) {
    AccessDevice(device, [&] { value = device->ReadPort(port); });
  }
  if (trace_) trace_(BusEvent{BusEvent::Kind::kIn, port, value, {}, clock_.now, system_depth_ > 0});
  DeliverInterrupts();
  return value;
}

std::uint8_t Pc::InUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  for (;;) {
    const Ticks read_at = clock_.now + kPortReadPs;
    const std::uint8_t value = In(port);
    if ((value & mask) == want) return value;
    PortDevice* device = ports_[port];
    if (device == nullptr || trace_) continue;  // a recording bus sees every read
    // An interrupt taken after the read moved time on: the device's answer
    // now may differ from the value read, so the next read is made.
    if (clock_.now != read_at) continue;
    // Reads before `steady` see the same bits, and no device event (hence no
    // new interrupt) falls before it: skip to the last such read.
    const Ticks steady = std::min(device->ReadSteadyUntil(port, mask), next_event_);
    if (steady == kNever || steady <= clock_.now) continue;
    const Ticks reads = (steady - 1 - clock_.now) / kPortReadPs;
    clock_.now += reads * kPortReadPs;
  }
}

void Pc::Out(std::uint16_t port, std::uint8_t value) {
  Advance(kPortWritePs);
  if (PortDevice* device = ports_[port]) AccessDevice(device, [&] { device->WritePort(port, value); });
  if (trace_) trace_(BusEvent{BusEvent::Kind::kOut, port, value, {}, clock_.now, system_depth_ > 0});
  DeliverInterrupts();
}

void Pc::OutWord(std::uint16_t port, std::uint16_t value) {
  Advance(kPortWritePs);
  if (PortDevice* device = ports_[port]) AccessDevice(device, [&] { device->WritePortWord(port, value); });
  if (trace_) trace_(BusEvent{BusEvent::Kind::kOutWord, port, value, {}, clock_.now, system_depth_ > 0});
  DeliverInterrupts();
}

void Pc::RecordCall(std::string call) {
  if (trace_) trace_(BusEvent{BusEvent::Kind::kCall, 0, 0, std::move(call), clock_.now, system_depth_ > 0});
}

// ---------------------------------------------------------------- memory

std::uint8_t* Pc::RamAt(std::uint32_t linear) { return linear < kConventionalBytes ? &ram_[linear] : nullptr; }

std::uint8_t Pc::Peek8(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t linear = ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
  if (std::uint8_t* p = RamAt(linear)) return *p;
  if (linear >= kVideoWindowStart && linear < kVideoWindowEnd) return vga_.ReadMemory(linear - kVideoWindowStart);
  return 0xFF;  // ROM and unmapped space read as open bus
}

void Pc::Poke8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint32_t linear = ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
  if (std::uint8_t* p = RamAt(linear)) {
    *p = value;
    if (trace_ && linear < kVectorTableBytes) {
      trace_(BusEvent{
          BusEvent::Kind::kVector, static_cast<std::uint16_t>(linear), value, {}, clock_.now, system_depth_ > 0});
    }
  } else if (linear >= kVideoWindowStart && linear < kVideoWindowEnd) {
    vga_.WriteMemory(linear - kVideoWindowStart, value);
  }
}

std::uint16_t Pc::Peek16(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(Peek8(segment, offset) | Peek8(segment, static_cast<std::uint16_t>(offset + 1))
                                                                 << 8);
}

void Pc::Poke16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Poke8(segment, offset, static_cast<std::uint8_t>(value));
  Poke8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint32_t Pc::Peek32(std::uint16_t segment, std::uint16_t offset) {
  return Peek16(segment, offset) | static_cast<std::uint32_t>(Peek16(segment, static_cast<std::uint16_t>(offset + 2)))
                                       << 16;
}

// RAM, ROM, a move that straddles the window's edge or wraps its segment.
void Pc::Poke32Elsewhere(std::uint16_t segment, std::uint16_t offset, std::uint32_t value) {
  Poke16(segment, offset, static_cast<std::uint16_t>(value));
  Poke16(segment, static_cast<std::uint16_t>(offset + 2), static_cast<std::uint16_t>(value >> 16));
}

// ---------------------------------------------------------------- CPU

void Pc::Cli() {
  interrupt_flag_ = false;
  if (trace_) RecordCall("cli");
}

void Pc::Sti() {
  interrupt_flag_ = true;
  if (trace_) RecordCall("sti");
  DeliverInterrupts();
}

std::uint32_t Pc::PlaceRoutine(Routine routine, std::uint16_t segment) {
  const std::uint32_t address = static_cast<std::uint32_t>(segment) << 16 | next_routine_offset_;
  next_routine_offset_ = static_cast<std::uint16_t>(next_routine_offset_ + 0x10);
  routines_[address] = std::move(routine);
  return address;
}

void Pc::CallFar(std::uint32_t far_address) {
  const auto it = routines_.find(far_address);
  if (it != routines_.end()) it->second();
  // A vector that points at no code would crash a real machine; here the
  // interrupt simply returns.
}

void Pc::JumpTo(std::uint32_t far_address) { CallFar(far_address); }

void Pc::Interrupt(std::uint8_t vector) {
  const bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  CallFar(Peek32(0, static_cast<std::uint16_t>(vector * 4)));
  interrupt_flag_ = saved;
}

void Pc::DeliverDueInterrupts() {
  while (interrupt_flag_ && pic_.HasDeliverable()) Interrupt(pic_.Acknowledge());
}

// ---------------------------------------------------------------- BIOS and DOS

void Pc::SetVideoMode(std::uint8_t mode) {
  if (trace_) RecordCall("int 10h/00h " + Hex(mode, 2));
  SystemScope system(*this);
  bios_video_.SetMode(mode);
  Reschedule();
}

void Pc::Teletype(std::uint8_t ch) {
  if (trace_) RecordCall("int 10h/0Eh " + Hex(ch, 2));
  SystemScope system(*this);
  bios_video_.Teletype(ch);
}

std::uint16_t Pc::WaitKey() {
  if (trace_) RecordCall("int 16h/00h");
  SystemScope system(*this);
  return bios_.WaitKey();
}

std::optional<std::uint16_t> Pc::PeekKey() {
  if (trace_) RecordCall("int 16h/01h");
  SystemScope system(*this);
  return bios_.PeekKey();
}

DosDate Pc::GetDate() {
  if (trace_) RecordCall("int 21h/2Ah");
  return date_;
}

void Pc::PrintString(std::span<const std::uint8_t> text) {
  const std::span<const std::uint8_t> shown = DollarString(text);
  if (trace_) RecordCall("int 21h/09h " + std::string(shown.begin(), shown.end()));
  SystemScope system(*this);
  for (std::uint8_t ch : shown) bios_video_.Teletype(ch);
  if (host_ != nullptr) {
    host_->OnStandardOutput(std::string_view(reinterpret_cast<const char*>(shown.data()), shown.size()));
  }
}

void Pc::Terminate(std::uint8_t code) {
  if (trace_) RecordCall("int 21h/4Ch " + Hex(code, 2));
  throw ProgramExit{code};
}

RunResult Pc::Run(const std::function<void()>& program) {
  running_ = true;
  RunResult result;
  try {
    program();
    result.exited = true;  // a plain return ends the program with code 0
  } catch (const ProgramExit& exit) {
    result.exited = true;
    result.exit_code = exit.code;
  } catch (const PowerOff&) {
    result.exited = false;
  }
  running_ = false;
  return result;
}

}  // namespace glassmag::platform
