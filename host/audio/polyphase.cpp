#include "host/audio/polyphase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/host_cpu.h"

// The vector helpers below return vectors wider than the default target's
// registers; they are inlined within this file, so no call ever uses that ABI.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace glassmag::host {
namespace {

constexpr std::size_t kChannels = 2;

// Where the next output lies: an input frame and a phase (a row).
struct Position {
  std::int64_t frame;
  std::uint32_t phase;
};

// Each output is the dot product of one row with the frames it covers, in
// four running 8-lane sums s0 to s3 (left and right alternate in the lanes)
// over the row's 32-float blocks' four quarters, each starting at its first
// block's products (adding those to zero would cost an eighth of the loop
// and change no output: only a zero's sign), added up as (s0 + s2) +
// (s1 + s3), then left = (lane 0 + lane 4) + (lane 2 + lane 6) and right
// likewise from lane 1. Every step is a separate multiply and add, never
// fused, so every vector unit and the plain loop give the same bits. Four
// sums keep the additions' latency off the critical path.
using Lanes = float __attribute__((vector_size(32)));
using HalfLanes = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes Load(const float* from) {
  Lanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void RowSum(const float* x, const float* c, std::size_t blocks, Lanes& sum) {
  Lanes s0 = Load(x) * Load(c);
  Lanes s1 = Load(x + 8) * Load(c + 8);
  Lanes s2 = Load(x + 16) * Load(c + 16);
  Lanes s3 = Load(x + 24) * Load(c + 24);
  for (std::size_t i = 32; i < 32 * blocks; i += 32) {
    s0 += Load(x + i) * Load(c + i);
    s1 += Load(x + i + 8) * Load(c + i + 8);
    s2 += Load(x + i + 16) * Load(c + i + 16);
    s3 += Load(x + i + 24) * Load(c + i + 24);
  }
  sum = (s0 + s2) + (s1 + s3);
}

// Two outputs' sums, as RowSum each, sharing the row's loads: where the row
// does not stay in registers, loading it twice made loads, not arithmetic,
// the loop's bound.
[[gnu::always_inline]] inline void RowSums(const float* x, const float* y, const float* c, std::size_t blocks,
                                           Lanes& sum_x, Lanes& sum_y) {
  Lanes c0 = Load(c), c1 = Load(c + 8), c2 = Load(c + 16), c3 = Load(c + 24);
  Lanes s0 = Load(x) * c0, s1 = Load(x + 8) * c1, s2 = Load(x + 16) * c2, s3 = Load(x + 24) * c3;
  Lanes t0 = Load(y) * c0, t1 = Load(y + 8) * c1, t2 = Load(y + 16) * c2, t3 = Load(y + 24) * c3;
  for (std::size_t i = 32; i < 32 * blocks; i += 32) {
    c0 = Load(c + i);
    c1 = Load(c + i + 8);
    c2 = Load(c + i + 16);
    c3 = Load(c + i + 24);
    s0 += Load(x + i) * c0;
    t0 += Load(y + i) * c0;
    s1 += Load(x + i + 8) * c1;
    t1 += Load(y + i + 8) * c1;
    s2 += Load(x + i + 16) * c2;
    t2 += Load(y + i + 16) * c2;
    s3 += Load(x + i + 24) * c3;
    t3 += Load(y + i + 24) * c3;
  }
  sum_x = (s0 + s2) + (s1 + s3);
  sum_y = (t0 + t2) + (t1 + t3);
}

// One output's sum to its left and right samples.
[[gnu::always_inline]] inline void StoreOne(const Lanes& sum, float* out) {
  const HalfLanes quarter =
      __builtin_shufflevector(sum, sum, 0, 1, 2, 3) + __builtin_shufflevector(sum, sum, 4, 5, 6, 7);
  out[0] = quarter[0] + quarter[2];
  out[1] = quarter[1] + quarter[3];
}

// Two outputs' sums to their left and right samples, sharing the shuffles.

[[gnu::always_inline]] inline void StoreTwo(const Lanes& a, const Lanes& b, float* out_a, float* out_b) {
  const Lanes halves = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
                       __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
  const HalfLanes pairs =
      __builtin_shufflevector(halves, halves, 0, 1, 4, 5) + __builtin_shufflevector(halves, halves, 2, 3, 6, 7);
  out_a[0] = pairs[0];
  out_a[1] = pairs[1];
  out_b[0] = pairs[2];
  out_b[1] = pairs[3];
}

// The table keeps each coefficient once, and only the rows of phases up to
// half the ratio's (a phase's row is its mirror's backwards: the sinc and
// the window are even), a quarter of the memory a whole table with left and
// right coefficients side by side takes. A row runs with its coefficients
// laid out for the frames, each twice (left, right), backwards for a mirror.
struct RowAt {
  const float* coefficients;  // taps of them
  bool backwards;
};

[[gnu::always_inline]] inline void Store(float* to, const Lanes& v) { std::memcpy(to, &v, sizeof v); }

// The row laid out for the frames into `both` (2 × taps floats).
[[gnu::always_inline]] inline void Expand(RowAt row, std::uint32_t taps, float* both) {
  const float* c = row.coefficients;
  for (std::uint32_t k = 0; k < taps; k += 8) {
    if (row.backwards) {
      const Lanes v = Load(c + taps - 8 - k);
      Store(both + 2 * k, __builtin_shufflevector(v, v, 7, 7, 6, 6, 5, 5, 4, 4));
      Store(both + 2 * k + 8, __builtin_shufflevector(v, v, 3, 3, 2, 2, 1, 1, 0, 0));
    } else {
      const Lanes v = Load(c + k);
      Store(both + 2 * k, __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
      Store(both + 2 * k + 8, __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
    }
  }
}

// One row's outputs: `outputs` of them, from frames `x` on, `x_step` floats
// apart, written `out_step` floats apart from `to`.
[[gnu::always_inline]] inline void RunRow(const float* x, const float* c, std::size_t blocks, std::uint64_t outputs,
                                          std::size_t x_step, std::size_t out_step, float* to) {
  for (; outputs >= 2; outputs -= 2) {
    Lanes a, b;
    RowSums(x, x + x_step, c, blocks, a, b);
    StoreTwo(a, b, to, to + out_step);
    x += 2 * x_step;
    to += 2 * out_step;
  }
  if (outputs == 1) {
    Lanes a;
    RowSum(x, c, blocks, a);
    StoreOne(a, to);
  }
}

// The rows in the order of their first outputs: output g of a call uses the
// row of phase (at.phase + g × down) mod up, at the frame that carries over,
// and so do its outputs up, 2 × up, ... after it, `down` frames apart.
struct RowWalk {
  const float* frames;
  std::int64_t first;
  const float* rows;
  std::uint32_t taps;
  RateRatio ratio;
  std::uint64_t count;
  std::int64_t frame;
  std::uint32_t phase;

  [[gnu::always_inline]] RowAt Row(std::uint32_t p) const {
    const bool backwards = p > ratio.up - p;
    return RowAt{rows + std::size_t{backwards ? ratio.up - p : p} * taps, backwards};
  }
  [[gnu::always_inline]] RowAt Row() const { return Row(phase); }
  // The first frame row g's first output covers.
  [[gnu::always_inline]] const float* Frames() const {
    return frames + static_cast<std::size_t>(frame - (taps / 2 - 1) - first) * 2;
  }
  [[gnu::always_inline]] std::uint64_t OutputsOf(std::uint64_t g) const {
    return (count - g + ratio.up - 1) / ratio.up;
  }
  std::uint64_t RowsUsed() const { return std::min<std::uint64_t>(ratio.up, count); }
  // The next row: its outputs are those next to this row's.
  [[gnu::always_inline]] static void Next(RateRatio ratio, std::int64_t& f, std::uint32_t& p) {
    f += ratio.down / ratio.up;
    p += ratio.down % ratio.up;
    if (p >= ratio.up) {
      p -= ratio.up;
      ++f;
    }
  }
  [[gnu::always_inline]] void Next() { Next(ratio, frame, phase); }
};

// Moves `at` past `count` outputs.
void Pass(RateRatio ratio, std::uint64_t count, Position& at) {
  const std::uint64_t phases = at.phase + count * ratio.down;
  at.frame += static_cast<std::int64_t>(phases / ratio.up);
  at.phase = static_cast<std::uint32_t>(phases % ratio.up);
}

// `frames` is the input from frame `first`; writes `count` stereo outputs
// from the output at `at`, and moves `at` past them. Each row runs over all
// of its outputs in turn.
template <typename Rows>
[[gnu::always_inline]] inline void RunBody(const float* frames, std::int64_t first, const float* rows,
                                           std::uint32_t taps, RateRatio ratio, Position& at, std::uint64_t count,
                                           float* out) {
  const std::size_t blocks = std::size_t{2} * taps / 32;
  const std::size_t x_step = std::size_t{2} * ratio.down;
  const std::size_t out_step = std::size_t{2} * ratio.up;
  RowWalk walk{frames, first, rows, taps, ratio, count, at.frame, at.phase};
  const std::uint64_t rows_used = walk.RowsUsed();
  for (std::uint64_t g = 0; g < rows_used; ++g) {
    const float* x = walk.Frames();
    const std::uint64_t outputs = walk.OutputsOf(g);
    std::int64_t next_frame = walk.frame;
    std::uint32_t next_phase = walk.phase;
    RowWalk::Next(ratio, next_frame, next_phase);
    bool paired_run = false;
    if constexpr (Rows::kPairs) {
      if (blocks == 4 && next_frame == walk.frame && g + 1 < rows_used) {
        // The next row's outputs lie at the same frames (going up in rate,
        // most rows do): both rows run together over one set of loads.
        const std::uint64_t paired = walk.OutputsOf(g + 1);
        Rows::RunPair(x, walk.Row(), walk.Row(next_phase), paired, x_step, out_step, out + 2 * g);
        if (outputs > paired) {
          Rows::Run(x + paired * x_step, walk.Row(), taps, blocks, outputs - paired, x_step, out_step,
                    out + 2 * g + paired * out_step);
        }
        ++g;
        RowWalk::Next(ratio, next_frame, next_phase);
        paired_run = true;
      }
    }
    if (!paired_run) Rows::Run(x, walk.Row(), taps, blocks, outputs, x_step, out_step, out + 2 * g);
    walk.frame = next_frame;
    walk.phase = next_phase;
  }
  Pass(ratio, count, at);
}

using RunFunction = void (*)(const float*, std::int64_t, const float*, std::uint32_t, RateRatio, Position&,
                             std::uint64_t, float*);

constexpr std::uint32_t kMaxTaps = PolyphaseResampler::kTapsAtNyquist * PolyphaseResampler::kMaxDown;

struct PlainRows {
  static constexpr bool kPairs = false;  // rows run one by one
  [[gnu::always_inline]] static void Run(const float* x, RowAt row, std::uint32_t taps, std::size_t blocks,
                                         std::uint64_t outputs, std::size_t x_step, std::size_t out_step, float* to) {
    alignas(32) float both[2 * kMaxTaps];
    Expand(row, taps, both);
    RunRow(x, both, blocks, outputs, x_step, out_step, to);
  }
};

void RunPlain(const float* frames, std::int64_t first, const float* rows, std::uint32_t taps, RateRatio ratio,
              Position& at, std::uint64_t count, float* out) {
  RunBody<PlainRows>(frames, first, rows, taps, ratio, at, count, out);
}

#if defined(__x86_64__) || defined(__i386__)
// AVX has sixteen registers: the usual row of 64 taps laid out for the frames
// (sixteen of them) does not stay in registers beside the sums, but half of
// it does. A row's outputs run in pieces, twice: first with the coefficients
// of s0 and s2, keeping s0 + s2 of each output, then with those of s1 and s3,
// and the two added: the same operations in the same order as RowSum, with
// the coefficients loaded once a piece instead of once every two outputs. A
// piece's frames stay in the first-level cache for the second pass.
struct HalfRows {
  static constexpr bool kPairs = false;
  static constexpr std::uint64_t kPieceOutputs = 8;

  // (s_q + s_q+2) of `n` outputs, q = 0 or 1 (`offset` 0 or 8).
  [[gnu::always_inline]] static void Halves(const float* x, const float* both, std::size_t offset, std::uint64_t n,
                                            std::size_t x_step, Lanes* sums) {
    const float* c = both + offset;
    const Lanes a0 = Load(c), a1 = Load(c + 32), a2 = Load(c + 64), a3 = Load(c + 96);
    const Lanes b0 = Load(c + 16), b1 = Load(c + 48), b2 = Load(c + 80), b3 = Load(c + 112);
    x += offset;
    for (std::uint64_t k = 0; k < n; ++k, x += x_step) {
      Lanes s = Load(x) * a0;
      Lanes t = Load(x + 16) * b0;
      s += Load(x + 32) * a1;
      t += Load(x + 48) * b1;
      s += Load(x + 64) * a2;
      t += Load(x + 80) * b2;
      s += Load(x + 96) * a3;
      t += Load(x + 112) * b3;
      sums[k] = s + t;
    }
  }

  [[gnu::target("avx")]] static void Run(const float* x, RowAt row, std::uint32_t taps, std::size_t blocks,
                                         std::uint64_t outputs, std::size_t x_step, std::size_t out_step, float* to) {
    alignas(32) float both[2 * kMaxTaps];
    Expand(row, taps, both);
    if (blocks != 4) {
      RunRow(x, both, blocks, outputs, x_step, out_step, to);
      return;
    }
    while (outputs > 0) {
      const std::uint64_t n = std::min(outputs, kPieceOutputs);
      RunPiece(x, both, n, x_step, out_step, to);
      x += n * x_step;
      to += n * out_step;
      outputs -= n;
    }
  }

  // `n` outputs (at most kPieceOutputs) of the row laid out in `both`.
  [[gnu::target("avx")]] static void RunPiece(const float* x, const float* both, std::uint64_t n, std::size_t x_step,
                                              std::size_t out_step, float* to) {
    Lanes even[kPieceOutputs];
    Lanes odd[kPieceOutputs];
    Halves(x, both, 0, n, x_step, even);
    Halves(x, both, 8, n, x_step, odd);
    std::uint64_t k = 0;
    for (; k + 2 <= n; k += 2)
      StoreTwo(even[k] + odd[k], even[k + 1] + odd[k + 1], to + k * out_step, to + (k + 1) * out_step);
    if (k < n) StoreOne(even[k] + odd[k], to + k * out_step);
  }
};

// Ratios of many phases (48,000 and 96,000 Hz from the card's rate) give
// each row only a few outputs a piece, `down` frames apart. Run row by row,
// the frames of one row's outputs crowd a few sets of the first-level cache
// and come from the second level again for the next row. Here the rows go in
// groups, each row laid out once, and the group's outputs in order, a piece
// of each row's at a time (as HalfRows runs them): the next row's outputs lie
// a frame or so from the last's, on lines just read.
constexpr std::uint64_t kGroupRows = 32;
constexpr std::uint32_t kGroupTaps = PolyphaseResampler::kTapsAtNyquist;

// Whether the rows of `ratio` run in groups: the usual rows of many phases.
bool ManyPhases(std::uint32_t taps, RateRatio ratio) { return taps == kGroupTaps && ratio.up >= 4 * kGroupRows; }

struct RowGroup {
  alignas(64) float both[kGroupRows][2 * kGroupTaps];
  const float* frames[kGroupRows];
  std::uint64_t outputs[kGroupRows];
  float* out[kGroupRows];
  std::uint64_t rows = 0;
};

// The rows in groups, each group's outputs a piece of each row's at a time,
// as `Piece` runs them.
template <typename Piece>
[[gnu::always_inline]] inline void RunGrouped(const float* frames, std::int64_t first, const float* rows,
                                              RateRatio ratio, Position& at, std::uint64_t count, float* out) {
  const std::size_t x_step = std::size_t{2} * ratio.down;
  const std::size_t out_step = std::size_t{2} * ratio.up;
  RowWalk walk{frames, first, rows, kGroupTaps, ratio, count, at.frame, at.phase};
  const std::uint64_t rows_used = walk.RowsUsed();
  RowGroup group;
  for (std::uint64_t g = 0; g < rows_used; g += group.rows) {
    group.rows = std::min(kGroupRows, rows_used - g);
    for (std::uint64_t r = 0; r < group.rows; ++r, walk.Next()) {
      Expand(walk.Row(), kGroupTaps, group.both[r]);
      group.frames[r] = walk.Frames();
      group.outputs[r] = walk.OutputsOf(g + r);  // the first row's the most
      group.out[r] = out + 2 * (g + r);
    }
    for (std::uint64_t k = 0; k < group.outputs[0]; k += Piece::kPieceOutputs) {
      for (std::uint64_t r = 0; r < group.rows && group.outputs[r] > k; ++r) {
        Piece::RunPiece(group.frames[r] + k * x_step, group.both[r],
                        std::min(group.outputs[r] - k, Piece::kPieceOutputs), x_step, out_step,
                        group.out[r] + k * out_step);
      }
    }
  }
  Pass(ratio, count, at);
}

[[gnu::target("avx")]] void RunAvx(const float* frames, std::int64_t first, const float* rows, std::uint32_t taps,
                                   RateRatio ratio, Position& at, std::uint64_t count, float* out) {
  if (ManyPhases(taps, ratio)) {
    RunGrouped<HalfRows>(frames, first, rows, ratio, at, count, out);
  } else {
    RunBody<HalfRows>(frames, first, rows, taps, ratio, at, count, out);
  }
}

// With AVX-512 the usual row of 64 taps (four blocks) stays in eight 16-lane
// registers while it serves all of its outputs: the loads, not the
// arithmetic, bound the loop above. One register holds s0 and s1, another s2
// and s3: lane for lane the same operations in the same order.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 WideSum(const float* x, const __m512 (&c)[8]) {
  __m512 a = _mm512_mul_ps(_mm512_loadu_ps(x), c[0]);
  __m512 b = _mm512_mul_ps(_mm512_loadu_ps(x + 16), c[1]);
  a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_loadu_ps(x + 32), c[2]));
  b = _mm512_add_ps(b, _mm512_mul_ps(_mm512_loadu_ps(x + 48), c[3]));
  a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_loadu_ps(x + 64), c[4]));
  b = _mm512_add_ps(b, _mm512_mul_ps(_mm512_loadu_ps(x + 80), c[5]));
  a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_loadu_ps(x + 96), c[6]));
  b = _mm512_add_ps(b, _mm512_mul_ps(_mm512_loadu_ps(x + 112), c[7]));
  return _mm512_add_ps(a, b);  // (s0 + s2 | s1 + s3)
}

// Two rows' sums over the same frames, each as WideSum makes it, with each
// load serving both.
[[gnu::target("avx512f"), gnu::always_inline]] inline void WideSums(const float* x, const __m512 (&c)[8],
                                                                    const __m512 (&d)[8], __m512& sum_c,
                                                                    __m512& sum_d) {
  __m512 v = _mm512_loadu_ps(x);
  __m512 a = _mm512_mul_ps(v, c[0]);
  __m512 e = _mm512_mul_ps(v, d[0]);
  v = _mm512_loadu_ps(x + 16);
  __m512 b = _mm512_mul_ps(v, c[1]);
  __m512 f = _mm512_mul_ps(v, d[1]);
#pragma GCC unroll 3
  for (int j = 2; j < 8; j += 2) {
    v = _mm512_loadu_ps(x + 16 * j);
    a = _mm512_add_ps(a, _mm512_mul_ps(v, c[j]));
    e = _mm512_add_ps(e, _mm512_mul_ps(v, d[j]));
    v = _mm512_loadu_ps(x + 16 * j + 16);
    b = _mm512_add_ps(b, _mm512_mul_ps(v, c[j + 1]));
    f = _mm512_add_ps(f, _mm512_mul_ps(v, d[j + 1]));
  }
  sum_c = _mm512_add_ps(a, b);
  sum_d = _mm512_add_ps(e, f);
}

// Four outputs' sums to their left and right samples: the additions
// StoreOne makes, lane for lane, with the shuffles shared by four.
[[gnu::target("avx512f"), gnu::always_inline]] inline void StoreFourAt(__m512 s0, __m512 s1, __m512 s2, __m512 s3,
                                                                       float* to0, float* to1, float* to2, float* to3) {
  using Wide = float __attribute__((vector_size(64)));
  const Wide a = s0, b = s1, c = s2, d = s3;
  // Each output's 8 lanes: (s0 + s2) + (s1 + s3); two outputs a register.
  const Wide eights01 = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23) +
                        __builtin_shufflevector(a, b, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
  const Wide eights23 = __builtin_shufflevector(c, d, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23) +
                        __builtin_shufflevector(c, d, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
  // Each output's quarter (lanes 0..3 + lanes 4..7), one output a 128-bit part.
  const Wide quarters =
      __builtin_shufflevector(eights01, eights23, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27) +
      __builtin_shufflevector(eights01, eights23, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
  // Left = lane 0 + lane 2, right = lane 1 + lane 3.
  const Wide pairs =
      quarters + __builtin_shufflevector(quarters, quarters, 2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  to0[0] = pairs[0];
  to0[1] = pairs[1];
  to1[0] = pairs[4];
  to1[1] = pairs[5];
  to2[0] = pairs[8];
  to2[1] = pairs[9];
  to3[0] = pairs[12];
  to3[1] = pairs[13];
}

[[gnu::target("avx512f"), gnu::always_inline]] inline void StoreFour(__m512 s0, __m512 s1, __m512 s2, __m512 s3,
                                                                     float* to, std::size_t out_step) {
  StoreFourAt(s0, s1, s2, s3, to, to + out_step, to + 2 * out_step, to + 3 * out_step);
}

// One output's sum (s0 + s2 | s1 + s3) to its left and right samples.
[[gnu::target("avx512f"), gnu::always_inline]] inline void StoreOneWide(__m512 both, float* to) {
  StoreOne(__builtin_shufflevector(both, both, 0, 1, 2, 3, 4, 5, 6, 7) +
               __builtin_shufflevector(both, both, 8, 9, 10, 11, 12, 13, 14, 15),
           to);
}

// The usual row of 64 taps laid out for the frames (as Expand) in eight
// registers: each 16 coefficients loaded once and spread over two.
[[gnu::target("avx512f"), gnu::always_inline]] inline void ExpandWide(RowAt at, __m512 (&row)[8]) {
  using Wide = float __attribute__((vector_size(64)));
  for (int j = 0; j < 4; ++j) {
    if (at.backwards) {
      const Wide v = _mm512_loadu_ps(at.coefficients + 48 - 16 * j);
      row[2 * j] = __builtin_shufflevector(v, v, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
      row[2 * j + 1] = __builtin_shufflevector(v, v, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    } else {
      const Wide v = _mm512_loadu_ps(at.coefficients + 16 * j);
      row[2 * j] = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
      row[2 * j + 1] = __builtin_shufflevector(v, v, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    }
  }
}

struct WideRows {
  static constexpr bool kPairs = true;

  // Two rows whose outputs lie at the same frames: `outputs` of each, the
  // second row's each the output after the first's.
  [[gnu::target("avx512f")]] static void RunPair(const float* x, RowAt at, RowAt next, std::uint64_t outputs,
                                                 std::size_t x_step, std::size_t out_step, float* to) {
    __m512 row[8];
    __m512 next_row[8];
    ExpandWide(at, row);
    ExpandWide(next, next_row);
    for (; outputs >= 2; outputs -= 2) {
      __m512 s0, t0, s1, t1;
      WideSums(x, row, next_row, s0, t0);
      WideSums(x + x_step, row, next_row, s1, t1);
      StoreFourAt(s0, t0, s1, t1, to, to + 2, to + out_step, to + out_step + 2);
      x += 2 * x_step;
      to += 2 * out_step;
    }
    if (outputs == 1) {
      __m512 s, t;
      WideSums(x, row, next_row, s, t);
      StoreOneWide(s, to);
      StoreOneWide(t, to + 2);
    }
  }

  [[gnu::target("avx512f")]] static void Run(const float* x, RowAt at, std::uint32_t taps, std::size_t blocks,
                                             std::uint64_t outputs, std::size_t x_step, std::size_t out_step,
                                             float* to) {
    if (blocks != 4) {
      PlainRows::Run(x, at, taps, blocks, outputs, x_step, out_step, to);
      return;
    }
    __m512 row[8];
    ExpandWide(at, row);
    RunOutputs(x, row, outputs, x_step, out_step, to);
  }

  // Outputs a piece in groups of rows: four share the row's registers.
  static constexpr std::uint64_t kPieceOutputs = 4;

  // `outputs` outputs (at most kPieceOutputs) of the row laid out in `both`.
  [[gnu::target("avx512f")]] static void RunPiece(const float* x, const float* both, std::uint64_t outputs,
                                                  std::size_t x_step, std::size_t out_step, float* to) {
    __m512 row[8];
    for (int j = 0; j < 8; ++j) row[j] = _mm512_load_ps(both + 16 * j);
    RunOutputs(x, row, outputs, x_step, out_step, to);
  }

  // `outputs` outputs of the row in `row`, four at a time where they can.
  [[gnu::target("avx512f"), gnu::always_inline]] static void RunOutputs(const float* x, const __m512 (&row)[8],
                                                                        std::uint64_t outputs, std::size_t x_step,
                                                                        std::size_t out_step, float* to) {
    for (; outputs >= 4; outputs -= 4) {
      StoreFour(WideSum(x, row), WideSum(x + x_step, row), WideSum(x + 2 * x_step, row), WideSum(x + 3 * x_step, row),
                to, out_step);
      x += 4 * x_step;
      to += 4 * out_step;
    }
    for (; outputs > 0; --outputs) {
      StoreOneWide(WideSum(x, row), to);
      x += x_step;
      to += out_step;
    }
  }
};

[[gnu::target("avx512f")]] void RunAvx512(const float* frames, std::int64_t first, const float* rows,
                                          std::uint32_t taps, RateRatio ratio, Position& at, std::uint64_t count,
                                          float* out) {
  // Grouped where most rows share no frame with the next (pairs need the row
  // order: 96,000 Hz from the card's rate pairs most rows, 48,000 Hz few).
  if (ManyPhases(taps, ratio) && 2 * std::uint64_t{ratio.down} > ratio.up) {
    RunGrouped<WideRows>(frames, first, rows, ratio, at, count, out);
  } else {
    RunBody<WideRows>(frames, first, rows, taps, ratio, at, count, out);
  }
}
#endif

// The loop for `path`, or none where the host lacks it.
RunFunction RunFor(PolyphaseResampler::Path path) {
  switch (path) {
    case PolyphaseResampler::Path::kPlain:
      return RunPlain;
#if defined(__x86_64__) || defined(__i386__)
    case PolyphaseResampler::Path::kAvx:
      return platform::HostHas(platform::HostCpuFeature::kAvx) ? RunAvx : nullptr;
    case PolyphaseResampler::Path::kAvx512:
      return platform::HostHas(platform::HostCpuFeature::kAvx512f) ? RunAvx512 : nullptr;
#else
    default:
      return nullptr;
#endif
  }
  return nullptr;
}

// The environment's choice, where the host has it.
RunFunction ChosenRun() {
  const char* name = std::getenv("GLASSMAG_RESAMPLER_PATH");
  if (name == nullptr) return nullptr;
  const std::string_view chosen(name);
  if (chosen == "plain") return RunFor(PolyphaseResampler::Path::kPlain);
  if (chosen == "avx") return RunFor(PolyphaseResampler::Path::kAvx);
  if (chosen == "avx512") return RunFor(PolyphaseResampler::Path::kAvx512);
  return nullptr;
}

RunFunction BestRun() {
  if (RunFunction run = ChosenRun()) return run;
  for (const auto path : {PolyphaseResampler::Path::kAvx512, PolyphaseResampler::Path::kAvx}) {
    if (RunFunction run = RunFor(path)) return run;
  }
  return RunPlain;
}

RunFunction run_outputs = BestRun();

// The table's window is built with the vector unit the outputs' loop uses, so
// that forcing a loop also measures what such a host builds.
PolyphaseWindowPath WindowPathFor(RunFunction run) {
#if defined(__x86_64__) || defined(__i386__)
  if (run == RunAvx512) return PolyphaseWindowPath::kAvx512;
#endif
  (void)run;
  return PolyphaseWindowPath::kPlain;
}

}  // namespace

bool PolyphaseResampler::UsePath(std::optional<Path> path) {
  RunFunction run = path ? RunFor(*path) : BestRun();
  if (run == nullptr) return false;
  run_outputs = run;
  return true;
}

std::optional<RateRatio> PolyphaseResampler::SmallRatio(std::uint64_t input_num, std::uint64_t input_den,
                                                        std::uint32_t output_hz) {
  if (input_num == 0 || input_den == 0 || output_hz == 0 || input_num > (1ULL << 32) || input_den > (1ULL << 16)) {
    return std::nullopt;
  }
  std::uint64_t up = std::uint64_t{output_hz} * input_den;
  std::uint64_t down = input_num;
  const std::uint64_t common = std::gcd(up, down);
  up /= common;
  down /= common;
  // Down by more than kMaxDown would need rows of over 1,024 taps.
  if (up > kMaxPhases || down > up * kMaxDown) return std::nullopt;
  return RateRatio{static_cast<std::uint32_t>(up), static_cast<std::uint32_t>(down)};
}

PolyphaseResampler::PolyphaseResampler(RateRatio ratio) : ratio_(ratio) {
  if (ratio.up == 0 || ratio.down == 0 || ratio.up > kMaxPhases) throw std::invalid_argument("polyphase: bad ratio");
  taps_ = PolyphaseTaps(ratio);
  rows_ = BuiltInPolyphaseRows(ratio);
  if (rows_.empty()) {
    built_rows_ = BuildPolyphaseRows(ratio, WindowPathFor(run_outputs));
    rows_ = built_rows_;
  }
  Reset();
}

void PolyphaseResampler::Reset() {
  // Silence before the first frame: the first output looks back half a row.
  const std::uint32_t before = taps_ / 2 - 1;
  frames_.assign(std::size_t{before} * kChannels, 0.0F);
  first_ = -static_cast<std::int64_t>(before);
  next_frame_ = 0;
  next_phase_ = 0;
  frames_in_ = 0;
  frames_out_ = 0;
  held_frames_ = 0;
}

void PolyphaseResampler::Produce(std::uint64_t limit, std::vector<float>& out) {
  const std::int64_t half = taps_ / 2;
  const std::int64_t end = first_ + static_cast<std::int64_t>(frames_.size() / kChannels);
  const std::size_t at = out.size();
  // How many outputs the frames at hand complete, to size `out` once.
  std::uint64_t count = 0;
  if (next_frame_ + half < end) {
    // The last frame an output can lie at has half a row after it.
    const auto last_frame = static_cast<std::uint64_t>(end - half - 1 - next_frame_);
    count = ((last_frame + 1) * ratio_.up - next_phase_ + ratio_.down - 1) / ratio_.down;
  }
  if (frames_out_ + count > limit) count = limit - frames_out_;
  out.resize(at + count * kChannels);
  Position position{next_frame_, next_phase_};
  run_outputs(frames_.data(), first_, rows_.data(), taps_, ratio_, position, count, out.data() + at);
  next_frame_ = position.frame;
  next_phase_ = position.phase;
  frames_out_ += count;
  // Keep from the first frame the next output needs.
  const std::int64_t keep_from = next_frame_ - half + 1;
  if (keep_from > first_) {
    const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(keep_from, end) - first_);
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop * kChannels));
    first_ += static_cast<std::int64_t>(drop);
  }
}

void PolyphaseResampler::Process(std::span<const float> in, std::vector<float>& out) {
  const std::size_t frames = in.size() / kChannels;
  frames_.insert(frames_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(frames * kChannels));
  frames_in_ += frames;
  held_frames_ += frames;
  if (held_frames_ < hold_frames_) return;
  held_frames_ = 0;
  Produce(UINT64_MAX, out);
}

void PolyphaseResampler::Drain(std::vector<float>& out) {
  const std::uint64_t total = (frames_in_ * ratio_.up + ratio_.down - 1) / ratio_.down;
  // Silence after the last frame: the last output looks ahead half a row.
  frames_.insert(frames_.end(), std::size_t{taps_ / 2} * kChannels, 0.0F);
  Produce(total, out);
  Reset();
}

}  // namespace glassmag::host
