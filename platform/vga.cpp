// VGA ports, registers and CPU access to the planes (write modes, latches).
#include "platform/vga.h"

#include <cstring>

#include <algorithm>

#include "platform/internal/vga_modes.h"

namespace glassmag::platform {
namespace {

// Sequencer register indices, and bits of the memory mode register (04h): bit 3 chains the four
// planes, and bit 2 disables odd/even addressing.
constexpr std::uint8_t kSeqClockingMode = 0x01;
constexpr std::uint8_t kSeqMapMask = 0x02;
constexpr std::uint8_t kSeqMemoryMode = 0x04;
constexpr std::uint8_t kSeqChain4 = 0x08;
constexpr std::uint8_t kSeqNoOddEven = 0x04;

constexpr std::uint8_t kGcSetReset = 0x00;
constexpr std::uint8_t kGcEnableSetReset = 0x01;
constexpr std::uint8_t kGcColourCompare = 0x02;
constexpr std::uint8_t kGcDataRotate = 0x03;
constexpr std::uint8_t kGcReadMap = 0x04;
constexpr std::uint8_t kGcMode = 0x05;
constexpr std::uint8_t kGcMisc = 0x06;
constexpr std::uint8_t kGcDontCare = 0x07;
constexpr std::uint8_t kGcBitMask = 0x08;

// CRTC registers run from 00h to 18h. Bit 7 of 11h write-protects 00h to 07h, except bit 4 of 07h
// (bit 8 of line compare).
constexpr std::uint8_t kCrtcLastRegister = 0x18;
constexpr std::uint8_t kCrtcOverflow = 0x07;
constexpr std::uint8_t kCrtcRetraceEnd = 0x11;
constexpr std::uint8_t kCrtcProtect = 0x80;       // 11h bit 7
constexpr std::uint8_t kCrtcLineCompare8 = 0x10;  // 07h bit 4, never protected

// Bit 5 of the attribute index selects the palette address source.
constexpr std::uint8_t kAttrPaletteSource = 0x20;
constexpr std::uint8_t kAttrLastRegister = 0x14;

// Multiplying a byte by this copies it into every plane's lane: 5Ah * 01010101h = 5A5A5A5Ah.
constexpr std::uint32_t kAllPlanes = 0x01010101u;  // one byte per plane

// Byte p is FFh where bit p of `bits` is set: a 4-bit plane value spread
// over the four planes, so that write logic works on all planes at once.
constexpr std::array<std::uint32_t, 16> MakePlaneExpand() {
  std::array<std::uint32_t, 16> t{};
  for (unsigned v = 0; v < 16; ++v) {
    for (unsigned p = 0; p < 4; ++p) {
      if (v & (1u << p)) t[v] |= 0xFFu << (8 * p);
    }
  }
  return t;
}
// kPlaneExpand[5] is 00FF00FFh, which sets planes 0 and 2.
constexpr auto kPlaneExpand = MakePlaneExpand();

constexpr std::uint8_t RotateRight(std::uint8_t v, unsigned n) {
  n &= 7;
  // The `& 7` keeps the left shift at 0 when n is 0, giving v | v = v. RotateRight(81h, 1) = C0h.
  return static_cast<std::uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}

// Writes to these CRTC indices call RetimeIfChanged.
constexpr bool IsTimingCrtcRegister(std::uint8_t index) {
  switch (index) {
    case 0x00:
    case 0x01:
    case 0x06:
    case 0x07:
    case 0x10:
    case 0x11:
    case 0x12:
      return true;
    default:
      return false;
  }
}

constexpr std::array<std::uint16_t, 15> kPorts = {0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8,
                                                  0x3C9, 0x3CC, 0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA};

// Native lines of the widest picture the registers can describe, plus one
// cell for pel panning: 256 cells of 9 dots.
constexpr std::size_t kMaxLinePixels = 257 * 9;

}  // namespace

// memory_ holds the four planes end to end, plane p starting at p * kPlaneBytes. ComputeTiming
// runs after LoadPowerOnState because it reads the registers that call loads.
Vga::Vga(const Clock& clock) : clock_(clock), memory_(4 * std::size_t{kPlaneBytes}), line_(kMaxLinePixels) {
  LoadPowerOnState();
  timing_ = ComputeTiming();
  base_time_ = clock_.now;
  base_pos_ = 0;
  ScheduleNextRetrace();
}

const std::array<std::uint16_t, 15>& Vga::Ports() { return kPorts; }

// The card's own ROM sets text mode at power-on; the DAC and the planes stay
// zero until the BIOS loads its tables (BiosVideo::SetMode).
void Vga::LoadPowerOnState() {
  const VgaModeRegisters& m = *FindVgaMode(0x03);
  misc_ = m.misc;
  seq_[0] = 0x03;
  std::copy(m.sequencer.begin(), m.sequencer.end(), seq_.begin() + 1);
  std::copy(m.crtc.begin(), m.crtc.end(), crtc_.begin());
  std::copy(m.graphics.begin(), m.graphics.end(), gc_.begin());
  std::copy(m.attribute.begin(), m.attribute.end(), attr_.begin());
  attr_[0x14] = 0;
  // The index starts with the palette source bit set, so writes to palette registers 00h to 0Fh
  // are ignored until an index without bit 5 is written.
  attr_index_ = kAttrPaletteSource;
  attr_data_next_ = false;
  colours_dirty_ = true;
  all_changed_ = true;
  // Every change to the sequencer, graphics controller or misc registers is followed by
  // UpdateCopyPlanes, because plain_copy_ and copy_offsets_ are derived from them.
  UpdateCopyPlanes();
}

std::uint8_t* Vga::Plane(int p) {
  // The writable pointer lets the caller change any plane, so the whole picture is marked changed.
  all_changed_ = true;
  return memory_.data() + (p & 3) * std::size_t{kPlaneBytes};
}
const std::uint8_t* Vga::Plane(int p) const { return memory_.data() + (p & 3) * std::size_t{kPlaneBytes}; }

void Vga::SetRetraceSink(std::function<void()> sink) { sink_ = std::move(sink); }
std::uint64_t Vga::RetraceCount() const { return retrace_count_; }

// ---------------------------------------------------------------- ports

std::uint8_t Vga::ReadPort(std::uint16_t port) {
  // The status port, like the CRTC ports, answers FFh unless ColourAddresses() holds.
  if (port == kStatusPort) [[likely]]
    return ColourAddresses() ? ReadStatus() : 0xFF;
  switch (port) {
    case 0x3C0:
      return attr_index_;
    case 0x3C1: {
      // Only the low five index bits select the register. Indices 15h to 1Fh read as 0.
      std::uint8_t index = attr_index_ & 0x1F;
      return index <= kAttrLastRegister ? attr_[index] : 0x00;
    }
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_[seq_index_];
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_state_;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9:
      return ReadDacData();
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_[gc_index_];
    case 0x3D4:
      return ColourAddresses() ? crtc_index_ : 0xFF;
    case 0x3D5:
      return ColourAddresses() ? ReadCrtc(crtc_index_) : 0xFF;
    default:
      return 0xFF;
  }
}

void Vga::WritePort(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      WriteAttribute(value);
      break;
    case 0x3C2:
      // Misc bit 1 enables CPU access to video RAM, which MapWindow and UpdateCopyPlanes both
      // read.
      all_changed_ = true;
      misc_ = value;
      UpdateCopyPlanes();
      RetimeIfChanged();
      break;
    case 0x3C4:
      // The index is masked to 0..7 so that seq_[seq_index_] stays in range. The graphics
      // controller index below is masked to 0..15 in the same way.
      seq_index_ = value & 0x07;
      break;
    case 0x3C5:
      seq_[seq_index_] = value;
      // The map mask and the memory mode steer CPU writes only; the rest
      // bears on the picture.
      if (seq_index_ != kSeqMapMask && seq_index_ != kSeqMemoryMode) all_changed_ = true;
      UpdateCopyPlanes();
      if (seq_index_ == kSeqClockingMode) RetimeIfChanged();
      break;
    case 0x3C6:
      pel_mask_ = value;
      colours_dirty_ = true;
      all_changed_ = true;
      break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_step_ = 0;
      // The state read back at 3C7h is 03h after a read-index write and 00h after a write-index
      // write.
      dac_state_ = 0x03;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_step_ = 0;
      dac_state_ = 0x00;
      break;
    case 0x3C9:
      WriteDacData(value);
      break;
    case 0x3CE:
      gc_index_ = value & 0x0F;
      break;
    case 0x3CF:
      gc_[gc_index_] = value;
      UpdateCopyPlanes();
      break;
    case 0x3D4:
      // The CRTC index is masked to 0..1Fh. ReadCrtc and WriteCrtc themselves reject indices above
      // 18h.
      if (ColourAddresses()) crtc_index_ = value & 0x1F;
      break;
    case 0x3D5:
      if (ColourAddresses()) WriteCrtc(crtc_index_, value);
      break;
    default:
      break;
  }
}

// Polled about once per microsecond by a retrace wait: answered from the
// cache until the next moment the status can change.
std::uint8_t Vga::ReadStatus() {
  // Any status read resets the attribute flip-flop, so the next 3C0h write is taken as an index.
  attr_data_next_ = false;
  const Ticks now = clock_.now;
  // The cached status_ is valid from status_from_ up to, but not including, status_until_. Outside
  // that range RefreshStatus recomputes it.
  if (now < status_until_ && now >= status_from_) [[likely]]
    return status_;
  return RefreshStatus();
}

void Vga::WriteAttribute(std::uint8_t value) {
  all_changed_ = true;  // the palette source bit comes with the index
  if (!attr_data_next_) {
    // The low five bits select the register, and bit 5 is the palette source.
    attr_index_ = value & 0x3F;
  } else {
    std::uint8_t index = attr_index_ & 0x1F;
    if (index < 0x10) {
      // The palette registers take CPU writes only while the display does
      // not use them (palette address source clear).
      if (!(attr_index_ & kAttrPaletteSource)) attr_[index] = value & 0x3F;
    } else if (index <= kAttrLastRegister) {
      attr_[index] = value;
    }
    colours_dirty_ = true;
  }
  // Each 3C0h write flips between an index write and a data write.
  attr_data_next_ = !attr_data_next_;
}

std::uint8_t Vga::ReadCrtc(std::uint8_t index) const { return index <= kCrtcLastRegister ? crtc_[index] : 0xFF; }

void Vga::WriteCrtc(std::uint8_t index, std::uint8_t value) {
  all_changed_ = true;
  if (index > kCrtcLastRegister) return;
  // With protection on, writes to 00h to 06h are dropped, and only bit 4 of 07h changes. For
  // example, writing 00h while 07h holds 1Fh leaves 0Fh.
  if (index <= kCrtcOverflow && (crtc_[kCrtcRetraceEnd] & kCrtcProtect)) {
    if (index != kCrtcOverflow) return;
    crtc_[index] = static_cast<std::uint8_t>((crtc_[index] & ~kCrtcLineCompare8) | (value & kCrtcLineCompare8));
  } else {
    crtc_[index] = value;
  }
  if (IsTimingCrtcRegister(index)) RetimeIfChanged();
}

// The DAC takes an entry whole after its third byte, so a half-written entry
// never shows.
void Vga::WriteDacData(std::uint8_t value) {
  // Each component keeps six bits.
  dac_staging_[dac_write_step_] = value & 0x3F;
  if (++dac_write_step_ == 3) {
    dac_[dac_write_index_] = dac_staging_;
    // The write index steps on, so consecutive byte triples fill consecutive entries after a
    // single index write.
    ++dac_write_index_;
    dac_write_step_ = 0;
    colours_dirty_ = true;
    all_changed_ = true;
  }
}

std::uint8_t Vga::ReadDacData() {
  // Reads step through the components and entries the same way, from the separate read index.
  std::uint8_t v = dac_[dac_read_index_][dac_read_step_];
  if (++dac_read_step_ == 3) {
    ++dac_read_index_;
    dac_read_step_ = 0;
  }
  return v;
}

// ---------------------------------------------------------------- memory

bool Vga::MapWindow(std::uint32_t offset, std::uint32_t* addr) const {
  // Misc bit 1 clear drops writes, and reads give FFh.
  if (!(misc_ & 0x02)) return false;  // video RAM disabled for the CPU
  // Bits 3-2 of the graphics controller's misc register place the window. offset counts from
  // A0000h, and *addr is relative to the window's start. With the B8000h window, offset 18010h
  // gives addr 10h, while offset 100h falls outside it.
  switch ((gc_[kGcMisc] >> 2) & 3) {
    case 0:  // A0000h, 128 KiB
      if (offset >= kWindowBytes) return false;
      *addr = offset;
      return true;
    case 1:  // A0000h, 64 KiB
      if (offset >= 0x10000) return false;
      *addr = offset;
      return true;
    case 2:  // B0000h, 32 KiB
      if (offset < 0x10000 || offset >= 0x18000) return false;
      *addr = offset - 0x10000;
      return true;
    default:  // B8000h, 32 KiB
      if (offset < 0x18000 || offset >= kWindowBytes) return false;
      *addr = offset - 0x18000;
      return true;
  }
}

std::uint32_t Vga::LoadLatches(std::uint32_t offset) {
  const std::uint8_t* m = memory_.data() + offset;
  // Plane p lands in bits 8p..8p+7, the same lane layout that kPlaneExpand and kAllPlanes use.
  latches_ = std::uint32_t{m[0]} | std::uint32_t{m[kPlaneBytes]} << 8 | std::uint32_t{m[2 * kPlaneBytes]} << 16 |
             std::uint32_t{m[3 * kPlaneBytes]} << 24;
  return latches_;
}

std::uint8_t Vga::ReadMemory(std::uint32_t offset) {
  std::uint32_t addr;
  if (!MapWindow(offset, &addr)) return 0xFF;
  std::uint32_t plane_offset;
  unsigned plane;
  // With chain 4, the low two address bits pick the plane. Address 1235h reads plane 1 at 1234h.
  if (seq_[kSeqMemoryMode] & kSeqChain4) {
    plane = addr & 3;
    plane_offset = addr & ~3u;
  } else if (gc_[kGcMode] & 0x10) {  // odd/even reads
    // Odd/even reads: bit 1 of the read map picks the plane pair, and address bit 0 picks odd or
    // even.
    plane = (gc_[kGcReadMap] & 2) | (addr & 1);
    plane_offset = addr & ~1u;
  } else {
    plane = gc_[kGcReadMap] & 3;
    plane_offset = addr;
  }
  // Every read loads all four latches, which write mode 1 and the logical operations use on later
  // writes.
  std::uint32_t latches = LoadLatches(plane_offset & (kPlaneBytes - 1));
  if (!(gc_[kGcMode] & 0x08)) return static_cast<std::uint8_t>(latches >> (8 * plane));

  // Read mode 1: a bit is set where every cared-for plane matches the colour.
  std::uint32_t care = kPlaneExpand[gc_[kGcDontCare] & 0x0F];
  // With colour compare 5 and don't care 0Fh, a result bit is 1 only where planes 0 to 3 hold 1,
  // 0, 1, 0.
  std::uint32_t diff = (latches ^ kPlaneExpand[gc_[kGcColourCompare] & 0x0F]) & care;
  std::uint8_t any = static_cast<std::uint8_t>(diff | diff >> 8 | diff >> 16 | diff >> 24);
  return static_cast<std::uint8_t>(~any);
}

void Vga::UpdateCopyPlanes() {
  // plain_copy_ marks the state where a write stores the CPU byte unchanged into each enabled
  // plane. That state needs planar addressing without chain 4 or odd/even, write mode 0, no
  // rotation or logic, set/reset off, bit mask FFh, RAM enabled, and the window at A0000h.
  // copy_offsets_ then holds the start of each plane in the map mask, so map mask 05h gives 0 and
  // 2 * kPlaneBytes.
  const bool plain = (seq_[kSeqMemoryMode] & (kSeqChain4 | kSeqNoOddEven)) == kSeqNoOddEven &&
                     (gc_[kGcMode] & 3) == 0 && gc_[kGcDataRotate] == 0 && (gc_[kGcEnableSetReset] & 0x0F) == 0 &&
                     gc_[kGcBitMask] == 0xFF && (misc_ & 0x02) && ((gc_[kGcMisc] >> 2) & 3) <= 1;
  plain_copy_ = plain;
  copy_count_ = 0;
  if (!plain) return;
  for (std::uint32_t p = 0; p < 4; ++p) {
    if (seq_[kSeqMapMask] & (1u << p)) copy_offsets_[copy_count_++] = p * kPlaneBytes;
  }
}

// Whatever the graphics controller does to them: four byte writes.
void Vga::WriteMemory32Slow(std::uint32_t offset, std::uint32_t value) {
  // Bytes go out little-endian, so the low byte lands at the lowest offset, and each passes
  // through the full write path.
  for (int i = 0; i < 4; ++i) {
    WriteMemory(offset + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void Vga::WriteMemory(std::uint32_t offset, std::uint8_t value) {
  std::uint32_t addr;
  if (!MapWindow(offset, &addr)) return;
  std::uint32_t plane_offset;
  unsigned planes;
  const std::uint8_t memory_mode = seq_[kSeqMemoryMode];
  if (memory_mode & kSeqChain4) {
    // A chained write touches the single plane chosen by the low two address bits.
    planes = 1u << (addr & 3);
    plane_offset = addr & ~3u;
  } else if (!(memory_mode & kSeqNoOddEven)) {
    // With odd/even addressing, both planes of the pair share the address with its bit 0 cleared.
    planes = (addr & 1) ? 0x0A : 0x05;  // even bytes to planes 0/2, odd to 1/3
    plane_offset = addr & ~1u;
  } else {
    planes = 0x0F;
    plane_offset = addr;
  }
  planes &= seq_[kSeqMapMask];
  // When no plane is enabled, the write is dropped entirely and nothing is marked.
  if (!(planes & 0x0F)) return;
  // The offset wraps within one plane, so the stores below stay inside memory_.
  plane_offset &= kPlaneBytes - 1;

  const std::uint32_t latches = latches_;
  // The bit mask is copied into each plane's lane.
  std::uint32_t bit_mask = gc_[kGcBitMask] * kAllPlanes;
  std::uint32_t data;
  bool logic = true;
  switch (gc_[kGcMode] & 3) {
    case 0: {
      // Mode 0 rotates the byte, then lets planes with set/reset enabled take the set/reset colour
      // instead. With enable 01h, set/reset 01h and value 00h, plane 0 gets FFh and the others get
      // 00h.
      std::uint32_t rotated = RotateRight(value, gc_[kGcDataRotate]) * kAllPlanes;
      std::uint32_t enable = kPlaneExpand[gc_[kGcEnableSetReset] & 0x0F];
      data = (rotated & ~enable) | (kPlaneExpand[gc_[kGcSetReset] & 0x0F] & enable);
      break;
    }
    // Mode 1 stores the latches unchanged, ignoring the bit mask and the logical operation, so one
    // read followed by one write copies all four planes.
    case 1:
      data = latches;
      logic = false;
      bit_mask = ~0u;
      break;
    case 2:
      // Mode 2 spreads the low nibble of the CPU byte over the planes as a colour.
      data = kPlaneExpand[value & 0x0F];
      break;
    default:
      // Mode 3 ANDs the rotated CPU byte into the bit mask and uses the set/reset colour as the
      // data.
      bit_mask &= RotateRight(value, gc_[kGcDataRotate]) * kAllPlanes;
      data = kPlaneExpand[gc_[kGcSetReset] & 0x0F];
      break;
  }
  if (logic) {
    // Bits 4-3 of the data rotate register choose how the data combines with the latches: replace,
    // AND, OR or XOR.
    switch ((gc_[kGcDataRotate] >> 3) & 3) {
      case 1:
        data &= latches;
        break;
      case 2:
        data |= latches;
        break;
      case 3:
        data ^= latches;
        break;
      default:
        break;
    }
  }
  // Bits the mask leaves clear keep the latched value. Mask 0Fh with data FFh and latches 00h
  // gives 0Fh.
  const std::uint32_t result = (data & bit_mask) | (latches & ~bit_mask);
  std::uint8_t* m = memory_.data() + plane_offset;
  bool changed = false;
  for (unsigned p = 0; p < 4; ++p) {
    if (!(planes & (1u << p))) continue;
    const auto byte = static_cast<std::uint8_t>(result >> (8 * p));
    // Rewriting a byte with its current value leaves changed false, so such writes are not
    // recorded.
    changed |= m[p * kPlaneBytes] != byte;
    m[p * kPlaneBytes] = byte;
  }
  // plane_offset is the same for all four planes, so one mark covers them.
  if (track_changes_ && changed) MarkWritten(plane_offset);  // once for all four planes
}

}  // namespace glassmag::platform
