#include "host/audio/polyphase_table.h"

#include <cmath>
#include <cstddef>

#include "host/audio/polyphase.h"
#include "platform/host_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace glassmag::host {
namespace {

constexpr std::uint32_t kTapMultiple = 16;  // a row is whole 32-float blocks: four 8-lane sums
constexpr double kPi = 3.14159265358979323846;

// The zeroth-order modified Bessel function, by its power series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 200 && term > 1e-21 * sum; ++k) {
    const double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

// BesselI0 of each of `count` arguments (a multiple of 8).
void BesselI0Plain(const double* x, double* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = BesselI0(x[i]);
}

#if defined(__x86_64__) || defined(__i386__)
// The same, eight at a time: lane for lane BesselI0's operations in its
// order, each lane stopping where it stops, so the same bits. The series'
// divisions bound it, and the wide divider does eight at once; a table of
// many phases is built at every start, where a short render feels it.
[[gnu::target("avx512f")]] void BesselI0Avx512(const double* x, double* out, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 8) {
    const __m512d at = _mm512_loadu_pd(x + i);
    __m512d sum = _mm512_set1_pd(1.0);
    __m512d term = sum;
    __mmask8 going = 0xFF;
    for (int k = 1; k < 200; ++k) {
      going &= _mm512_cmp_pd_mask(term, _mm512_mul_pd(_mm512_set1_pd(1e-21), sum), _CMP_GT_OQ);
      if (going == 0) break;
      const __m512d half = _mm512_div_pd(at, _mm512_set1_pd(2.0 * k));
      term = _mm512_mask_mul_pd(term, going, term, _mm512_mul_pd(half, half));
      sum = _mm512_mask_add_pd(sum, going, sum, term);
    }
    _mm512_storeu_pd(out + i, sum);
  }
}
#endif

using BesselFunction = void (*)(const double*, double*, std::size_t);

// Kaiser's estimate of the window's shape for a stopband this deep.
double KaiserBeta(double stopband_dB) { return 0.1102 * (stopband_dB - 8.7); }

BesselFunction BesselFor(PolyphaseWindowPath path) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == PolyphaseWindowPath::kAvx512 && platform::HostHas(platform::HostCpuFeature::kAvx512f))
    return BesselI0Avx512;
#endif
  (void)path;
  return BesselI0Plain;
}

// One row of the table, from the output's distance to the frames.
void BuildRow(RateRatio ratio, std::uint32_t phase, std::uint32_t taps, BesselFunction bessel, float* out) {
  // Cut at the lower rate's Nyquist frequency, in cycles per input frame.
  const double cutoff = ratio.up >= ratio.down ? 0.5 : 0.5 * ratio.up / ratio.down;
  const double half = taps / 2.0;
  const double beta = KaiserBeta(PolyphaseResampler::kStopband_dB);
  const double window_scale = 1.0 / BesselI0(beta);
  std::vector<double> row(taps), arguments(taps), windows(taps);
  std::vector<bool> outside(taps);  // past the window's edge
  // Tap k multiplies input frame (the output's frame) - half + 1 + k; t is
  // the output's distance from that frame.
  const double fraction = static_cast<double>(phase) / ratio.up;
  for (std::uint32_t k = 0; k < taps; ++k) {
    const double edge = (fraction + half - 1 - k) / half;
    outside[k] = edge * edge >= 1;
    arguments[k] = outside[k] ? 0.0 : beta * std::sqrt(1 - edge * edge);
  }
  bessel(arguments.data(), windows.data(), taps);
  double sum = 0;
  for (std::uint32_t k = 0; k < taps; ++k) {
    const double t = fraction + half - 1 - k;
    const double x = 2.0 * cutoff * t;
    const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double window = outside[k] ? 0.0 : windows[k] * window_scale;
    row[k] = sinc * window;
    sum += row[k];
  }
  // Every phase passes a constant unchanged.
  for (std::uint32_t k = 0; k < taps; ++k) out[k] = static_cast<float>(row[k] / sum);
}

}  // namespace

std::uint32_t PolyphaseTaps(RateRatio ratio) {
  // A lower cut-off needs proportionally more input frames for the same slope.
  const double widen = ratio.up >= ratio.down ? 1.0 : static_cast<double>(ratio.down) / ratio.up;
  return static_cast<std::uint32_t>(std::ceil(PolyphaseResampler::kTapsAtNyquist * widen / kTapMultiple)) *
         kTapMultiple;
}

std::vector<float> BuildPolyphaseRows(RateRatio ratio, PolyphaseWindowPath path) {
  const std::uint32_t taps = PolyphaseTaps(ratio);
  std::vector<float> rows(std::size_t{ratio.up / 2 + 1} * taps);
  const BesselFunction bessel = BesselFor(path);
  for (std::uint32_t phase = 0; phase <= ratio.up / 2; ++phase) {
    BuildRow(ratio, phase, taps, bessel, &rows[std::size_t{phase} * taps]);
  }
  return rows;
}

}  // namespace glassmag::host
