// CRT controller timing: beam position, input status 1 and retrace events.
//
// The beam runs on the dot clock chosen by the miscellaneous output. A line
// is (horizontal total + 5) cells of 8 or 9 dots (twice as many dots when the
// sequencer halves the dot clock), a frame is vertical total + 2 lines, and
// the vertical retrace runs from its start line until the low four bits of
// the line counter equal those of CRTC 11h.
#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/vga.h"

namespace glassmag::platform {
namespace {

constexpr std::uint64_t kDotClock25MHz = 25'175'000;  // misc bits 2-3 = 00
constexpr std::uint64_t kDotClock28MHz = 28'322'000;  // misc bits 2-3 = 01

constexpr std::uint8_t kStatusDisplayOff = 0x01;
constexpr std::uint8_t kStatusRetrace = 0x08;

}  // namespace

Vga::Timing Vga::ComputeTiming() const {
  Timing t;
  // Selections 2 and 3 are external clocks on the real card; the BIOS never
  // uses them, so they run at the 25 MHz rate here.
  t.dot_hz = ((misc_ >> 2) & 3) == 1 ? kDotClock28MHz : kDotClock25MHz;
  const std::uint64_t cell_dots = (seq_[0x01] & 0x01) ? 8 : 9;
  const std::uint64_t halved = (seq_[0x01] & 0x08) ? 2 : 1;
  t.dots_per_line = (crtc_[0x00] + 5u) * cell_dots * halved;
  t.display_dots = std::min<std::uint64_t>((crtc_[0x01] + 1u) * cell_dots * halved, t.dots_per_line);

  const unsigned overflow = crtc_[0x07];
  const unsigned total = crtc_[0x06] | (overflow & 0x01) << 8 | (overflow & 0x20) << 4;
  const unsigned display_end = crtc_[0x12] | (overflow & 0x02) << 7 | (overflow & 0x40) << 3;
  const unsigned retrace_start = crtc_[0x10] | (overflow & 0x04) << 6 | (overflow & 0x80) << 2;
  t.lines = total + 2u;
  t.dots_per_frame = t.dots_per_line * t.lines;
  t.display_lines = std::min<std::uint64_t>(display_end + 1u, t.lines);
  t.retrace_start = retrace_start;
  // A retrace start beyond the total is never reached: no retrace at all
  // (this happens briefly while a program rewrites the vertical registers).
  if (retrace_start < t.lines) {
    unsigned lines = ((crtc_[0x11] & 0x0F) - (retrace_start & 0x0F)) & 0x0F;
    if (lines == 0) lines = 16;
    t.retrace_lines = std::min<std::uint64_t>(lines, t.lines);
    t.retrace_end = (t.retrace_start + t.retrace_lines) % t.lines;
  }
  const std::uint64_t common = std::gcd(kTicksPerSecond, t.dot_hz);
  t.tick_num = kTicksPerSecond / common;
  t.tick_den = t.dot_hz / common;
  return t;
}

// Both conversions give exactly CyclesIn / TimeOfCycles; with the reduced
// fraction the product fits 64 bits for hours of emulated time, which spares
// the 128-bit division on the status read path.
std::uint64_t Vga::Elapsed(Ticks t) const {
  if (t <= base_time_) return 0;
  const std::uint64_t span = t - base_time_;
  if (span <= std::numeric_limits<std::uint64_t>::max() / timing_.tick_den) {
    return span * timing_.tick_den / timing_.tick_num;
  }
  return CyclesIn(span, timing_.dot_hz);
}

Ticks Vga::TimeOfElapsed(std::uint64_t dots) const {
  const std::uint64_t num = timing_.tick_num;
  const std::uint64_t den = timing_.tick_den;
  if (dots <= (std::numeric_limits<std::uint64_t>::max() - den) / num) {
    return base_time_ + (dots * num + den - 1) / den;
  }
  return base_time_ + TimeOfCycles(dots, timing_.dot_hz);
}

// Keeps the beam where it is (same line, same dot of the line, as far as the
// new frame has them) and carries on at the new rate from now.
//
// A beam below a newly written vertical total is put on the new frame's last
// line, so the frame ends within a line. A real CRTC compares its line counter
// for equality: past a total it has missed, the counter runs on until its ten
// bits wrap (up to 1,024 lines), then restarts. A BIOS mode set writes 06h
// before the overflow bits in 07h, so every mode change passes through such a
// total for a few microseconds. We keep the short frame: it is the timing
// every recorded run of the magazine was checked against (modelling the long
// frame moves the retraces after a mode change by up to a frame, which shifts
// the picture screen's frames and the length of every run's sound).
void Vga::RetimeIfChanged() {
  const Timing next = ComputeTiming();
  if (next == timing_) return;
  const Ticks now = clock_.now;
  const std::uint64_t pos = (base_pos_ + Elapsed(now)) % timing_.dots_per_frame;
  const std::uint64_t line = std::min(pos / timing_.dots_per_line, next.lines - 1);
  const std::uint64_t dot = std::min(pos % timing_.dots_per_line, next.dots_per_line - 1);
  timing_ = next;
  base_time_ = std::max(now, base_time_);
  base_pos_ = line * timing_.dots_per_line + dot;
  status_until_ = 0;
  ScheduleNextRetrace();
}

void Vga::ScheduleNextRetrace() {
  if (timing_.retrace_lines == 0) {
    next_retrace_time_ = kNever;
    return;
  }
  const std::uint64_t frame = timing_.dots_per_frame;
  const std::uint64_t now_dots = Elapsed(clock_.now);
  const std::uint64_t pos = (base_pos_ + now_dots) % frame;
  const std::uint64_t start = timing_.retrace_start * timing_.dots_per_line;
  std::uint64_t dots = now_dots + (start + frame - pos) % frame;
  Ticks t = TimeOfElapsed(dots);
  // The start dot may have begun just before now, or be the retrace that was
  // just fired: then it is the next frame's.
  if (t < clock_.now || (fired_any_ && t <= last_fired_time_)) t = TimeOfElapsed(dots += frame);
  next_retrace_time_ = t;
}

Ticks Vga::NextEventTime() const { return next_retrace_time_; }

void Vga::FireEvent() {
  ++retrace_count_;
  fired_any_ = true;
  last_fired_time_ = next_retrace_time_;
  ScheduleNextRetrace();
  if (sink_) sink_();
}

void Vga::BeamAt(std::uint64_t elapsed, std::uint64_t* line, std::uint64_t* dot) const {
  const std::uint64_t pos = (base_pos_ + elapsed) % timing_.dots_per_frame;
  *line = pos / timing_.dots_per_line;
  *dot = pos % timing_.dots_per_line;
}

// No division: this runs at every change of the status while a program polls.
std::uint8_t Vga::StatusAt(std::uint64_t line, std::uint64_t dot, std::uint64_t* until_change) const {
  const Timing& t = timing_;
  const bool retrace =
      t.retrace_lines != 0 &&
      (line >= t.retrace_start ? line - t.retrace_start : line + t.lines - t.retrace_start) < t.retrace_lines;
  const bool vertical_blank = line >= t.display_lines;
  const bool horizontal_blank = dot >= t.display_dots;

  // Dots to the next start of line `l`, a whole frame when on it now.
  auto to_line = [&](std::uint64_t l) {
    const std::uint64_t ahead = l > line ? l - line : l + t.lines - line;
    return ahead * t.dots_per_line - dot;
  };
  std::uint64_t next = to_line(0);
  if (t.display_lines < t.lines) next = std::min(next, to_line(t.display_lines));
  if (t.retrace_lines != 0) {
    next = std::min(next, to_line(t.retrace_start));
    next = std::min(next, to_line(t.retrace_end));
  }
  if (!vertical_blank) {
    next = std::min(next, horizontal_blank ? t.dots_per_line - dot : t.display_dots - dot);
  }
  *until_change = next;
  return static_cast<std::uint8_t>((retrace ? kStatusRetrace : 0) |
                                   (vertical_blank || horizontal_blank ? kStatusDisplayOff : 0));
}

// Past the cached moment of change the beam is usually between it and the
// change after it, found without locating the beam afresh.
std::uint8_t Vga::RefreshStatus() {
  const Ticks now = clock_.now;
  std::uint64_t until_change = 0;
  if (now >= status_until_ && status_until_ != 0 && now >= status_from_) {
    const std::uint8_t status = StatusAt(change_line_, change_x_, &until_change);
    const Ticks until = TimeOfElapsed(change_dot_ + until_change);
    if (now < until) {
      status_ = status;
      status_from_ = status_until_;
      status_until_ = until;
      change_dot_ += until_change;
      change_x_ += until_change;
      while (change_x_ >= timing_.dots_per_line) {
        change_x_ -= timing_.dots_per_line;
        if (++change_line_ == timing_.lines) change_line_ = 0;
      }
      return status_;
    }
  }

  const std::uint64_t elapsed = Elapsed(now);
  std::uint64_t line = 0, dot = 0;
  BeamAt(elapsed, &line, &dot);
  status_ = StatusAt(line, dot, &until_change);
  status_from_ = now;
  change_dot_ = elapsed + until_change;
  status_until_ = TimeOfElapsed(change_dot_);
  BeamAt(change_dot_, &change_line_, &change_x_);
  return status_;
}

Ticks Vga::ReadSteadyUntil(std::uint16_t port, std::uint8_t mask) const {
  if (port != kStatusPort) return 0;
  if (!ColourAddresses()) return kNever;  // reads FFh until the addresses change
  // The display-enable bit changes every line: polling it gains nothing.
  if ((mask & ~kStatusRetrace) != 0) return 0;
  const Timing& t = timing_;
  if (t.retrace_lines == 0 || t.retrace_lines >= t.lines) return kNever;  // the bit never changes
  const std::uint64_t elapsed = Elapsed(clock_.now);
  std::uint64_t line = 0, dot = 0;
  BeamAt(elapsed, &line, &dot);
  auto to_line = [&](std::uint64_t l) {
    const std::uint64_t ahead = l > line ? l - line : l + t.lines - line;
    return ahead * t.dots_per_line - dot;
  };
  return TimeOfElapsed(elapsed + std::min(to_line(t.retrace_start), to_line(t.retrace_end)));
}

bool Vga::InVerticalRetrace() const {
  std::uint64_t line = 0, dot = 0, ignored = 0;
  BeamAt(Elapsed(clock_.now), &line, &dot);
  return (StatusAt(line, dot, &ignored) & kStatusRetrace) != 0;
}

Ticks Vga::FramePeriod() const { return TimeOfCycles(timing_.dots_per_frame, timing_.dot_hz); }

double Vga::RefreshHz() const {
  return static_cast<double>(timing_.dot_hz) / static_cast<double>(timing_.dots_per_frame);
}

}  // namespace glassmag::platform
