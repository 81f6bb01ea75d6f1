// VGA adapter: registers, planar memory with latches, attribute controller,
// DAC, CRT controller timing, and the monitor's picture at each retrace.
//
// Ports
// | port  | dir | register                                                    |
// |-------|-----|-------------------------------------------------------------|
// | 3C0h  | rw  | attribute index / data (flip-flop, reset by reading 3DAh)   |
// | 3C1h  | r   | attribute data read                                         |
// | 3C2h  | w   | miscellaneous output                                        |
// | 3C4h  | rw  | sequencer index (a 16-bit write = index, then data)         |
// | 3C5h  | rw  | sequencer data                                              |
// | 3C6h  | rw  | DAC pixel mask (ANDed with every colour index, FFh at reset)|
// | 3C7h  | rw  | DAC read index (read: DAC state, 00h writing / 03h reading) |
// | 3C8h  | rw  | DAC write index                                             |
// | 3C9h  | rw  | DAC data, three 6-bit bytes per entry, auto-increment       |
// | 3CCh  | r   | miscellaneous output read                                   |
// | 3CEh  | rw  | graphics controller index                                   |
// | 3CFh  | rw  | graphics controller data                                    |
// | 3D4h  | rw  | CRT controller index                                        |
// | 3D5h  | rw  | CRT controller data (0..7 write-protected by 11h bit 7)     |
// | 3DAh  | r   | input status 1: bit 3 vertical retrace, bit 0 display off   |
//
// Memory: the CPU window A0000h..BFFFFh, mapped by graphics register 06h.
// The CRTC ports and 3DAh answer only while miscellaneous output bit 0
// selects the colour addresses, as on the real card.
//
// Sequencer (3C4h/3C5h)
// | reg | name           | bits used                                            |
// |-----|----------------|------------------------------------------------------|
// | 00h | reset          | stored                                               |
// | 01h | clocking mode  | 0: 8-dot cells; 3: dot clock / 2                     |
// | 02h | map mask       | 0..3: planes a CPU write reaches                     |
// | 03h | char map select| 0,1,4: map for attribute bit 3 clear; 2,3,5: set    |
// | 04h | memory mode    | 2: 0 = odd/even writes; 3: chain-4                   |
//
// Graphics controller (3CEh/3CFh)
// | reg | name            | bits used                                           |
// |-----|-----------------|-----------------------------------------------------|
// | 00h | set/reset       | 0..3                                                |
// | 01h | enable s/r      | 0..3                                                |
// | 02h | colour compare  | 0..3                                                |
// | 03h | data rotate     | 0..2 count; 3..4 function replace/AND/OR/XOR        |
// | 04h | read map select | 0..1                                                |
// | 05h | mode            | 0..1 write mode; 3 read mode; 4 odd/even reads;     |
// |     |                 | 6 256-colour shift                                  |
// | 06h | misc            | 0 graphics; 1 chain odd/even; 2..3 memory map       |
// | 07h | colour don't care| 0..3                                               |
// | 08h | bit mask        | 0..7                                                |
//
// Attribute controller (3C0h/3C1h): 00h..0Fh palette, 10h mode control (0
// graphics, 2 line graphics, 3 blink, 5 pan compatibility, 6 8-bit colour,
// 7 P54S), 11h overscan, 12h colour plane enable, 13h horizontal pel
// panning, 14h colour select. Index bit 5 is the palette address source:
// while it is clear the screen shows the overscan colour only, and the
// palette registers 00h..0Fh can be written only then.
//
// CRT controller (3D4h/3D5h), all of 00h..18h stored; the picture and the
// timing use 00h horizontal total, 01h display end, 06h/07h vertical total,
// 09h max scan line (bit 7 double scan), 0Ah/0Bh cursor shape, 0Ch/0Dh start
// address, 0Eh/0Fh cursor location, 10h/11h vertical retrace start/end,
// 12h vertical display end, 13h offset, 14h bit 6 doubleword, 17h bit 6
// byte mode and bit 5 address wrap.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/device.h"
#include "platform/internal/zeroed_array.h"

namespace glassmag::platform {

class Vga : public PortDevice, public TimedDevice {
 public:
  static constexpr std::uint32_t kPlaneBytes = 65536;
  static constexpr std::uint32_t kWindowBytes = 0x20000;  // A0000h..BFFFFh

  struct FrameSize {
    int width = 0;
    int height = 0;
  };
  // Pixels [left, right) of a row; empty when left >= right.
  struct Columns {
    int left = 0;
    int right = 0;
    bool Empty() const { return right <= left; }
    bool operator==(const Columns&) const = default;
  };

  explicit Vga(const Clock& clock);

  // The I/O ports this device answers (see the table above).
  static const std::array<std::uint16_t, 15>& Ports();
  static constexpr std::uint16_t kStatusPort = 0x3DA;

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;
  // Known for the retrace bit of the status port (its next edge).
  Ticks ReadSteadyUntil(std::uint16_t port, std::uint8_t mask) const override;

  // CPU access to the memory window; `offset` counts from A0000h.
  std::uint8_t ReadMemory(std::uint32_t offset);
  void WriteMemory(std::uint32_t offset, std::uint8_t value);
  // Four bytes at once, as a 32-bit move does them; the same result as four
  // WriteMemory calls, faster when the graphics controller only copies.
  // Inline: a program filling the planes makes tens of thousands a frame.
  void WriteMemory32(std::uint32_t offset, std::uint32_t value) {
    if (plain_copy_ && offset <= kPlaneBytes - 4) [[likely]] {
      // The bytes land as they are in every plane the map mask selects, and
      // the latches play no part.
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                     static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
      std::uint8_t* m = memory_.data() + offset;
      const unsigned count = copy_count_;
      if (!track_changes_) {
        for (unsigned i = 0; i < count; ++i) std::memcpy(m + copy_offsets_[i], bytes, sizeof bytes);
        return;
      }
      std::uint32_t after;  // the four bytes as a plane holds them
      std::memcpy(&after, bytes, sizeof after);
      std::uint32_t changed = 0;  // the bits of the four bytes that some plane had otherwise
      for (unsigned i = 0; i < count; ++i) {
        // A program that redraws what is there (the reader's band, every
        // line every frame) changes nothing on screen, and one that
        // rewrites four bytes to change one changes one.
        std::uint32_t before;
        std::memcpy(&before, m + copy_offsets_[i], sizeof before);
        std::memcpy(m + copy_offsets_[i], bytes, sizeof bytes);
        changed |= before ^ after;
      }
      for (unsigned b = 0; changed != 0; ++b, changed >>= 8) {
        if (changed & 0xFF) MarkWritten(offset + b);
      }
      return;
    }
    WriteMemory32Slow(offset, value);
  }

  // The next start of a vertical retrace (kNever while the retrace start
  // lies beyond the vertical total). It moves when a timing register is
  // written: the beam keeps its line and dot, and runs on at the new rate.
  // FireEvent counts the retrace and calls the retrace sink (the host takes
  // its frame there).
  Ticks NextEventTime() const override;
  void FireEvent() override;
  void SetRetraceSink(std::function<void()> sink);
  std::uint64_t RetraceCount() const;  // 1 at the first retrace after power-on

  // Timing of the current register set.
  Ticks FramePeriod() const;
  double RefreshHz() const;
  bool InVerticalRetrace() const;

  // The picture the monitor shows now, at the mode's native size
  // (text 720 x 400, 0Dh 320 x 200, 12h 640 x 480, 320 x 240 unchained,
  // 13h 320 x 200). Pixels are 0xFFRRGGBB; `out` holds width * height.
  // Render refreshes cached colour tables, so one Vga is rendered from one
  // thread at a time. Not shown: line compare (split screen) and the CGA
  // shift modes of graphics register 05h bit 5, which no mode here uses.
  FrameSize DisplaySize() const;
  void Render(std::uint32_t* out) const;
  // Render for a host that keeps the picture between frames: `out` holds what
  // the last RenderChanged drew (unless `whole`), and only the parts of rows
  // that may differ from it are drawn again, those whose memory a write
  // changed since (every row whole after a register or colour change, and
  // in text modes, whose cursor and blinking follow the frame count).
  // `drawn[y]` says which columns of row y were drawn (empty: none). A page
  // at rest is neither drawn nor, by the host, compared; the reader's band,
  // which writes a few bytes of every row, costs those bytes' pixels. The
  // first call draws every row and starts the noting of writes, which a VGA
  // never asked does not pay.
  void RenderChanged(std::uint32_t* out, bool whole, std::vector<Columns>& drawn);

  // Direct access for the BIOS (mode set, font load, memory clear) and tests.
  // The writable one counts as a change of the whole picture.
  std::uint8_t* Plane(int p);
  const std::uint8_t* Plane(int p) const;

 private:
  // Beam timing of the current register set, in dots of the dot clock.
  struct Timing {
    std::uint64_t dot_hz = 1;
    std::uint64_t dots_per_line = 1;
    std::uint64_t lines = 1;  // lines per frame
    std::uint64_t dots_per_frame = 1;
    std::uint64_t display_dots = 0;   // active dots of a line
    std::uint64_t display_lines = 0;  // active lines of a frame
    std::uint64_t retrace_start = 0;  // line
    std::uint64_t retrace_lines = 0;  // 0: the retrace never starts
    std::uint64_t retrace_end = 0;    // first line after the retrace
    // Ticks per dot as the reduced fraction tick_num / tick_den.
    std::uint64_t tick_num = 1;
    std::uint64_t tick_den = 1;
    bool operator==(const Timing&) const = default;
  };

  // vga.cpp: ports, registers, memory.
  void WriteAttribute(std::uint8_t value);
  void WriteCrtc(std::uint8_t index, std::uint8_t value);
  std::uint8_t ReadCrtc(std::uint8_t index) const;
  void WriteDacData(std::uint8_t value);
  std::uint8_t ReadDacData();
  bool ColourAddresses() const { return (misc_ & 1) != 0; }
  bool MapWindow(std::uint32_t offset, std::uint32_t* addr) const;
  std::uint32_t LoadLatches(std::uint32_t offset);
  void LoadPowerOnState();
  void WriteMemory32Slow(std::uint32_t offset, std::uint32_t value);
  // Recomputes plain_copy_ and the planes after a register that bears on CPU
  // writes changed.
  void UpdateCopyPlanes();

  // vga_timing.cpp: beam position, status and retrace events.
  Timing ComputeTiming() const;
  void RetimeIfChanged();
  std::uint64_t Elapsed(Ticks t) const;  // dots since base_time_
  Ticks TimeOfElapsed(std::uint64_t dots) const;
  void ScheduleNextRetrace();
  // Input status 1 with the beam at `line`, `dot`, and the dots until it
  // may change.
  std::uint8_t StatusAt(std::uint64_t line, std::uint64_t dot, std::uint64_t* until_change) const;
  void BeamAt(std::uint64_t elapsed, std::uint64_t* line, std::uint64_t* dot) const;
  std::uint8_t ReadStatus();  // the cached answer, or RefreshStatus()
  std::uint8_t RefreshStatus();

  // The byte at `offset` of the planes changed (in one plane or more).
  void MarkWritten(std::uint32_t offset) { written_[offset >> 6] |= std::uint64_t{1} << (offset & 63); }
  // The cells [0, cells) of the row whose fetches start at counter
  // `counter` that lie in or beside bytes written since the last
  // RenderChanged, as pixels of `pixels_per_cell` each (a little wide at
  // the ends: a word-mode fetch's low bit comes from the counter's top).
  Columns WrittenColumns(std::uint32_t counter, int cells, int pixels_per_cell) const;
  // The first and the last byte in [first, last] written since the last
  // RenderChanged (LastWritten: when FirstWritten found one).
  std::optional<std::uint32_t> FirstWritten(std::uint32_t first, std::uint32_t last) const;
  std::uint32_t LastWritten(std::uint32_t first, std::uint32_t last) const;
  // The written bits of word `word` of written_ that lie in [first, last].
  std::uint64_t WrittenBits(std::uint32_t word, std::uint32_t first, std::uint32_t last) const;

  // vga_render.cpp: colour tables and the picture.
  void RefreshColours() const;
  std::uint32_t DacArgb(std::uint8_t index) const;
  void RenderText(std::uint32_t* out, FrameSize size) const;
  // `only`: the columns of each row to draw (whole cells), or all if null.
  void RenderPlanar(std::uint32_t* out, FrameSize size, const Columns* only) const;
  void RenderPacked(std::uint32_t* out, FrameSize size, const Columns* only) const;
  int PanPixels() const;

  const Clock& clock_;
  ZeroedArray<std::uint8_t> memory_;  // plane p at p * kPlaneBytes
  std::uint32_t latches_ = 0;         // byte p = latch of plane p
  // While CPU writes are plain copies (planar addressing in the A0000h
  // window, write mode 0 without rotation, set/reset or logic, every bit
  // written), the starts of the planes the map mask selects. Kept up to date
  // by every register write, so the 32-bit write needs one test.
  bool plain_copy_ = false;
  std::uint8_t copy_count_ = 0;                  // planes the map mask selects
  std::array<std::uint32_t, 4> copy_offsets_{};  // where those planes start

  std::uint8_t misc_ = 0;
  std::uint8_t seq_index_ = 0;
  std::array<std::uint8_t, 8> seq_{};
  std::uint8_t gc_index_ = 0;
  std::array<std::uint8_t, 16> gc_{};
  std::uint8_t crtc_index_ = 0;
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t attr_index_ = 0;  // index bits 0..4 and the palette source bit 5
  bool attr_data_next_ = false;  // the flip-flop: next 3C0h write is data
  std::array<std::uint8_t, 32> attr_{};

  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::uint8_t dac_write_index_ = 0;
  std::uint8_t dac_write_step_ = 0;
  std::array<std::uint8_t, 3> dac_staging_{};
  std::uint8_t dac_read_index_ = 0;
  std::uint8_t dac_read_step_ = 0;
  std::uint8_t dac_state_ = 0;
  std::uint8_t pel_mask_ = 0xFF;

  // Timing: at time t the beam is at dot (base_pos_ + Elapsed(t)) mod
  // dots_per_frame of its frame, Elapsed(t) = CyclesIn(t - base_time_).
  Timing timing_{};
  Ticks base_time_ = 0;
  std::uint64_t base_pos_ = 0;
  Ticks next_retrace_time_ = kNever;
  Ticks last_fired_time_ = 0;
  bool fired_any_ = false;
  std::uint64_t retrace_count_ = 0;
  std::function<void()> sink_;

  // Status cache: status_ holds for status_from_ <= now < status_until_; at
  // status_until_ the beam reaches elapsed dot change_dot_, on change_line_
  // at change_x_, and the next read starts from there.
  std::uint8_t status_ = 0;
  Ticks status_from_ = 0;
  Ticks status_until_ = 0;
  std::uint64_t change_dot_ = 0;
  std::uint64_t change_line_ = 0;
  std::uint64_t change_x_ = 0;

  // What changed since the last RenderChanged: the plane offsets whose bytes
  // a write changed, a bit each (the reader's band changes a byte or two of
  // each line, and their cells are all that is drawn and compared again
  // beside them), and whether anything else the picture shows changed (a
  // register, the DAC, the planes through Plane()).
  std::array<std::uint64_t, kPlaneBytes / 64> written_{};
  bool all_changed_ = true;
  // Only once a host asks for changed rows: the band's writes are a hot
  // path of the headless run, which renders seldom or never.
  bool track_changes_ = false;

  // Colour tables, rebuilt by Render after a DAC or attribute change.
  mutable bool colours_dirty_ = true;
  mutable std::array<std::uint32_t, 256> dac_argb_{};
  mutable std::array<std::uint32_t, 16> argb16_{};    // 4-bit pixel -> ARGB
  mutable std::array<std::uint64_t, 256> pair16_{};   // two 4-bit pixels
  mutable std::array<std::uint32_t, 256> argb256_{};  // 8-bit pixel -> ARGB
  mutable std::uint32_t overscan_argb_ = 0;
  mutable std::vector<std::uint32_t> line_{};  // one panned line
};

}  // namespace glassmag::platform
