#include "synth.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "formats/s3m.h"

namespace glassmag::tools::song {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCycleAtBaseBytes = 32;  // a 32-byte cycle played at the standard C2SPD sounds C4

// Our own generator so that noise is the same on every compiler and library.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// Reads the recipe's parameters and remembers which ones were used, so that a
// misspelt key is reported instead of silently ignored.
class Params {
 public:
  explicit Params(const InstrumentRecipe& recipe) : recipe_(recipe) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(recipe_.where + ": instrument '" + recipe_.name + "': " + what);
  }

  double Num(const std::string& key, double fallback) {
    used_.insert(key);
    auto it = recipe_.params.find(key);
    if (it == recipe_.params.end()) return fallback;
    return Parse(key, it->second);
  }

  double Range(const std::string& key, double fallback, double lo, double hi) {
    double v = Num(key, fallback);
    if (v < lo || v > hi) {
      std::ostringstream msg;
      msg << key << "=" << v << " is outside " << lo << ".." << hi;
      Fail(msg.str());
    }
    return v;
  }

  std::vector<double> List(const std::string& key) {
    used_.insert(key);
    std::vector<double> out;
    auto it = recipe_.params.find(key);
    if (it == recipe_.params.end()) return out;
    std::stringstream in(it->second);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(Parse(key, item));
    return out;
  }

  std::string Text(const std::string& key, const std::string& fallback) {
    used_.insert(key);
    auto it = recipe_.params.find(key);
    return it == recipe_.params.end() ? fallback : it->second;
  }

  void CheckAllUsed() const {
    for (const auto& [key, value] : recipe_.params)
      if (!used_.count(key)) Fail("unknown parameter '" + key + "' for kind " + recipe_.kind);
  }

 private:
  double Parse(const std::string& key, const std::string& value) const {
    try {
      std::size_t used = 0;
      double v = std::stod(value, &used);
      if (used != value.size()) throw std::invalid_argument("trailing");
      return v;
    } catch (const std::exception&) {
      Fail("parameter " + key + "='" + value + "' is not a number");
    }
  }

  const InstrumentRecipe& recipe_;
  std::set<std::string> used_;
};

// Cycle length in bytes, a power of two; its octave shift keeps the score's
// note names equal to the sounding pitch.
int CycleOctave(Params& p, int cycle) {
  for (int shift = -2; shift <= 3; ++shift) {
    double len = kCycleAtBaseBytes * std::pow(2.0, shift);
    if (static_cast<int>(len) == cycle) return shift;
  }
  p.Fail("cycle must be 8, 16, 32, 64, 128 or 256");
}

std::vector<std::uint8_t> ToUnsigned(const std::vector<double>& wave, double peak) {
  double top = 0.0;
  for (double v : wave) top = std::max(top, std::fabs(v));
  double scale = top > 0.0 ? peak / top : 0.0;
  std::vector<std::uint8_t> out(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) {
    long v = std::lround(128.0 + 127.0 * wave[i] * scale);
    out[i] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
  }
  return out;
}

// Harmonic amplitudes 1..count for a named spectrum, with an extra roll-off
// of n^-tilt so that the same recipe can be made darker or brighter.
std::vector<double> Spectrum(Params& p, const std::string& shape, int count, double tilt) {
  std::vector<double> explicit_amps = p.List("h");
  std::vector<double> amps(static_cast<std::size_t>(count), 0.0);
  for (int n = 1; n <= count; ++n) {
    double a = 0.0;
    if (!explicit_amps.empty()) {
      a = n <= static_cast<int>(explicit_amps.size()) ? explicit_amps[static_cast<std::size_t>(n - 1)] : 0.0;
    } else if (shape == "saw") {
      a = 1.0 / n;
    } else if (shape == "square") {
      a = n % 2 ? 1.0 / n : 0.0;
    } else if (shape == "tri") {
      a = n % 2 ? ((n / 2) % 2 ? -1.0 : 1.0) / (n * n) : 0.0;
    } else if (shape == "sine") {
      a = n == 1 ? 1.0 : 0.0;
    } else {
      p.Fail("spectrum must be saw, square, tri or sine (or give h=...)");
    }
    amps[static_cast<std::size_t>(n - 1)] = a * std::pow(static_cast<double>(n), -tilt);
  }
  return amps;
}

// The sample plays once to `end`, then repeats [begin, end) while the note holds.
void Loop(Sample& s, int begin, int end) {
  s.looped = true;
  s.loop_begin = static_cast<std::uint32_t>(begin);
  s.loop_end = static_cast<std::uint32_t>(end);
}

// Additive timbre: an optional attack of several cycles whose brightness and
// level settle into the looped last cycle.
Sample MakeWave(Params& p) {
  Sample s;
  int cycle = static_cast<int>(p.Num("cycle", 64));
  s.octave_shift = CycleOctave(p, cycle);
  int count = static_cast<int>(p.Range("n", 12, 1, cycle / 2 - 1));
  std::string shape = p.Text("spectrum", "saw");
  double tilt = p.Range("tilt", 0.0, -1.0, 4.0);
  double attack_tilt = p.Range("abright", tilt, -1.0, 4.0);
  int attack = static_cast<int>(p.Range("attack", 0, 0, 200));
  double punch = p.Range("punch", 1.0, 0.0, 4.0);
  double breath = p.Range("noise", 0.0, 0.0, 1.0);
  NoiseSource noise(static_cast<std::uint32_t>(p.Num("seed", 12345)));

  std::vector<double> steady = Spectrum(p, shape, count, tilt);
  std::vector<double> bright = Spectrum(p, shape, count, attack_tilt);
  int total = (attack + 1) * cycle;
  std::vector<double> wave(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) {
    double phase = 2.0 * kPi * (i % cycle) / cycle;
    // Attack progress 0 at the first byte, 1 from the looped cycle on.
    double t = attack ? std::min(1.0, static_cast<double>(i) / (attack * cycle)) : 1.0;
    double fade = (1.0 - t) * (1.0 - t);
    double v = 0.0;
    for (int n = 1; n <= count; ++n) {
      std::size_t k = static_cast<std::size_t>(n - 1);
      double a = steady[k] + (bright[k] - steady[k]) * fade;
      v += a * std::sin(n * phase);
    }
    v *= 1.0 + (punch - 1.0) * fade;
    v += breath * fade * noise.Next();
    wave[static_cast<std::size_t>(i)] = v;
  }
  s.data = ToUnsigned(wave, p.Range("gain", 0.9, 0.05, 1.0));
  Loop(s, attack * cycle, total);
  return s;
}

// Two-operator FM with whole-number ratios so that one cycle loops cleanly;
// the index glides from its attack value to its sustain value.
Sample MakeFm(Params& p) {
  Sample s;
  int cycle = static_cast<int>(p.Num("cycle", 64));
  s.octave_shift = CycleOctave(p, cycle);
  int carrier = static_cast<int>(p.Range("car", 1, 1, 8));
  int modulator = static_cast<int>(p.Range("mod", 2, 1, 16));
  double index = p.Range("index", 1.0, 0.0, 10.0);
  double attack_index = p.Range("aindex", index, 0.0, 12.0);
  int attack = static_cast<int>(p.Range("attack", 0, 0, 400));
  double punch = p.Range("punch", 1.0, 0.0, 4.0);
  double blend = p.Range("sine", 0.0, 0.0, 1.0);  // plain fundamental mixed in for body

  int total = (attack + 1) * cycle;
  std::vector<double> wave(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) {
    double phase = 2.0 * kPi * (i % cycle) / cycle;
    double t = attack ? std::min(1.0, static_cast<double>(i) / (attack * cycle)) : 1.0;
    double fade = (1.0 - t) * (1.0 - t);
    double idx = index + (attack_index - index) * fade;
    double v = std::sin(carrier * phase + idx * std::sin(modulator * phase));
    v = (1.0 - blend) * v + blend * std::sin(phase);
    wave[static_cast<std::size_t>(i)] = v * (1.0 + (punch - 1.0) * fade);
  }
  s.data = ToUnsigned(wave, p.Range("gain", 0.9, 0.05, 1.0));
  Loop(s, attack * cycle, total);
  return s;
}

// Plucked string: a noise burst circulating in a delay line of exactly one
// cycle with a symmetric smoothing filter (so the pitch stays true), then the
// quiet last cycle looped.
Sample MakePluck(Params& p) {
  Sample s;
  int cycle = static_cast<int>(p.Num("cycle", 32));
  s.octave_shift = CycleOctave(p, cycle);
  int cycles = static_cast<int>(p.Range("cycles", 40, 3, 2000));
  double damp = p.Range("damp", 0.995, 0.5, 1.0);
  double bright = p.Range("bright", 0.5, 0.0, 1.0);
  double body = p.Range("body", 0.0, 0.0, 1.0);  // fundamental added to the burst
  NoiseSource noise(static_cast<std::uint32_t>(p.Num("seed", 777)));

  int total = cycles * cycle;
  std::vector<double> y(static_cast<std::size_t>(total), 0.0);
  double smooth = 0.0;
  double mean = 0.0;
  for (int i = 0; i < cycle; ++i) {
    smooth += (noise.Next() - smooth) * (0.15 + 0.85 * bright);
    y[static_cast<std::size_t>(i)] = smooth + body * std::sin(2.0 * kPi * i / cycle);
    mean += y[static_cast<std::size_t>(i)];
  }
  mean /= cycle;
  for (int i = 0; i < cycle; ++i) y[static_cast<std::size_t>(i)] -= mean;
  for (int i = cycle; i < total; ++i) {
    std::size_t n = static_cast<std::size_t>(i);
    std::size_t c = static_cast<std::size_t>(cycle);
    double before = y[n - c - (i > cycle ? 1 : 0)];
    double after = y[n - c + 1];
    y[n] = damp * (0.25 * before + 0.5 * y[n - c] + 0.25 * after);
  }
  s.data = ToUnsigned(y, p.Range("gain", 0.9, 0.05, 1.0));
  if (p.Num("loop", 1) != 0) Loop(s, total - cycle, total);
  return s;
}

double RateOf(const Sample& s) { return formats::kS3mStandardC2SpdHz * std::pow(2.0, s.octave_shift); }

std::size_t LengthOf(Params& p, const Sample& s) {
  double ms = p.Range("ms", 200, 5, 2000);
  return static_cast<std::size_t>(ms * RateOf(s) / 1000.0);
}

// Kick drum: a sine whose pitch falls from f0 to f1, softly saturated.
Sample MakeKick(Params& p) {
  Sample s;
  s.octave_shift = static_cast<int>(p.Range("octave", 0, -1, 2));
  std::size_t len = LengthOf(p, s);
  double f0 = p.Range("f0", 160, 20, 2000);
  double f1 = p.Range("f1", 45, 20, 500);
  double sweep = p.Range("sweep", 30, 1, 500) / 1000.0;
  double decay = p.Range("decay", 120, 5, 2000) / 1000.0;
  double drive = p.Range("drive", 1.5, 0.5, 8.0);
  double click = p.Range("click", 0.3, 0.0, 1.0);
  NoiseSource noise(static_cast<std::uint32_t>(p.Num("seed", 4242)));
  std::vector<double> w(len);
  double phase = 0.0;
  double rate = RateOf(s);
  for (std::size_t i = 0; i < len; ++i) {
    double t = static_cast<double>(i) / rate;
    double f = f1 + (f0 - f1) * std::exp(-t / sweep);
    phase += 2.0 * kPi * f / rate;
    double env = std::exp(-t / decay);
    double tail = std::min(1.0, static_cast<double>(len - i) / (rate * 0.01));  // no click at the end
    double v = std::tanh(drive * std::sin(phase)) * env + click * noise.Next() * std::exp(-t / 0.004);
    w[i] = v * tail;
  }
  s.data = ToUnsigned(w, p.Range("gain", 0.95, 0.05, 1.0));
  return s;
}

// Snare: a short tone for the drum head and band-limited noise for the wires.
Sample MakeSnare(Params& p) {
  Sample s;
  s.octave_shift = static_cast<int>(p.Range("octave", 0, -1, 2));
  std::size_t len = LengthOf(p, s);
  double tone = p.Range("tone", 190, 50, 1000);
  double tone_decay = p.Range("tdecay", 40, 1, 500) / 1000.0;
  double noise_decay = p.Range("ndecay", 90, 1, 1000) / 1000.0;
  double mix = p.Range("mix", 0.6, 0.0, 1.0);         // share of noise
  double colour = p.Range("colour", 0.6, 0.05, 1.0);  // noise low-pass coefficient
  double highpass = p.Range("hp", 0.3, 0.0, 0.99);
  NoiseSource noise(static_cast<std::uint32_t>(p.Num("seed", 999)));
  std::vector<double> w(len);
  double rate = RateOf(s);
  double low = 0.0, slow = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    double t = static_cast<double>(i) / rate;
    low += (noise.Next() - low) * colour;
    slow += (low - slow) * (1.0 - highpass);
    double n = low - slow * highpass;
    double head = std::sin(2.0 * kPi * tone * t) + 0.5 * std::sin(2.0 * kPi * tone * 1.6 * t);
    double tail = std::min(1.0, static_cast<double>(len - i) / (rate * 0.01));
    w[i] = tail * ((1.0 - mix) * head * std::exp(-t / tone_decay) + mix * n * std::exp(-t / noise_decay));
  }
  s.data = ToUnsigned(w, p.Range("gain", 0.9, 0.05, 1.0));
  return s;
}

// Hi-hat and cymbal: high-passed noise mixed with a cluster of detuned square
// waves for the metallic ring.
Sample MakeHat(Params& p) {
  Sample s;
  s.octave_shift = static_cast<int>(p.Range("octave", 1, -1, 2));
  std::size_t len = LengthOf(p, s);
  double decay = p.Range("decay", 30, 1, 2000) / 1000.0;
  double metal = p.Range("metal", 0.3, 0.0, 1.0);
  NoiseSource noise(static_cast<std::uint32_t>(p.Num("seed", 31337)));
  const double partials_hz[] = {2050.0, 3040.0, 3700.0, 5230.0, 5400.0, 8000.0};
  std::vector<double> w(len);
  double rate = RateOf(s);
  double prev = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    double t = static_cast<double>(i) / rate;
    double n = noise.Next();
    double hp = n - prev;  // first difference: keeps the hiss, drops the rumble
    prev = n;
    double ring = 0.0;
    for (double f : partials_hz) ring += std::sin(2.0 * kPi * f * 0.5 * t) > 0 ? 1.0 : -1.0;
    double tail = std::min(1.0, static_cast<double>(len - i) / (rate * 0.005));
    w[i] = tail * std::exp(-t / decay) * ((1.0 - metal) * hp + metal * ring / 6.0);
  }
  s.data = ToUnsigned(w, p.Range("gain", 0.8, 0.05, 1.0));
  return s;
}

// Looped coloured noise (wind, breath): the tail is cross-faded into the
// head so that the loop point does not click.
Sample MakeNoise(Params& p) {
  Sample s;
  s.octave_shift = static_cast<int>(p.Range("octave", 0, -1, 2));
  std::size_t len = static_cast<std::size_t>(p.Range("len", 2048, 256, 16384));
  double colour = p.Range("colour", 0.2, 0.01, 1.0);
  NoiseSource noise(static_cast<std::uint32_t>(p.Num("seed", 2024)));
  std::size_t fade = len / 4;
  std::vector<double> raw(len + fade);
  double low = 0.0, lower = 0.0;
  for (double& v : raw) {
    low += (noise.Next() - low) * colour;
    lower += (low - lower) * colour;
    v = lower;
  }
  std::vector<double> w(len);
  for (std::size_t i = 0; i < len; ++i) {
    w[i] = raw[i];
    if (i < fade) {
      double mix = static_cast<double>(i) / static_cast<double>(fade);
      w[i] = raw[i] * mix + raw[len + i] * (1.0 - mix);
    }
  }
  s.data = ToUnsigned(w, p.Range("gain", 0.8, 0.05, 1.0));
  Loop(s, 0, len);
  return s;
}

}  // namespace

Sample Synthesize(const InstrumentRecipe& recipe) {
  Params p(recipe);
  Sample s;
  if (recipe.kind == "wave")
    s = MakeWave(p);
  else if (recipe.kind == "fm")
    s = MakeFm(p);
  else if (recipe.kind == "pluck")
    s = MakePluck(p);
  else if (recipe.kind == "kick")
    s = MakeKick(p);
  else if (recipe.kind == "snare")
    s = MakeSnare(p);
  else if (recipe.kind == "hat")
    s = MakeHat(p);
  else if (recipe.kind == "noise")
    s = MakeNoise(p);
  else
    p.Fail("unknown kind '" + recipe.kind + "' (wave, fm, pluck, kick, snare, hat, noise)");
  s.default_volume = static_cast<int>(p.Range("vol", 48, 0, 64));
  p.CheckAllUsed();
  if (s.data.empty()) p.Fail("synthesized no bytes");
  if (s.data.size() > formats::kS3mLongestSampleBytes) p.Fail("sample longer than 65023 bytes");
  return s;
}

}  // namespace glassmag::tools::song
