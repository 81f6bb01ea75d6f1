// The card's sound on the page's audio thread. Blocks arrive from the run at
// the card's own rate (it changes with the card's active voices) and are
// resampled here to the page's rate with 4-point Hermite interpolation.
//
// The run is paced by the page's frames and this thread by the audio clock;
// the two drift apart slowly. A buffer of about kTargetSeconds absorbs the bursts
// of the frames, and the read speed leans by at most kMaxLean towards that
// fill, so the sound stays with the picture and never runs dry or piles up.
const kTargetSeconds = 0.08;
const kMaxLean = 0.005;       // 0.5 %: under a tenth of a semitone
const kTooMuchSeconds = 0.3;       // more than this (after a stall): skip to kTargetSeconds
const kReportSeconds = 0.5;  // the page keeps the figures for its tests and benchmarks: each report wakes its main thread
const kRingFrames = 1 << 17;  // about 3 s at the card's highest rate

class CardOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.left = new Float32Array(kRingFrames);
    this.right = new Float32Array(kRingFrames);
    this.rate = new Float32Array(kRingFrames);  // the input rate of each frame
    this.written = 0;    // frames ever written
    this.position = 0;   // read position in frames ever written (fractional)
    this.playing = false;
    this.frames = 0;     // output frames made from the card's sound
    this.underruns = 0;  // times the sound ran dry while playing: a gap heard
    this.peak = 0;
    this.sumSquares = 0;
    this.sinceReport = 0;
    // The blocks come on this port, or (the run in a worker of its own) on a
    // port the page hands over, straight from the run.
    this.port.onmessage = (event) => {
      if (event.data && event.data.port) {
        event.data.port.onmessage = (blocks) => this.take(blocks.data);
        return;
      }
      this.take(event.data);
    };
  }

  take(blocks) {
    const mask = kRingFrames - 1;
    const { left, right, rate } = this;
    let written = this.written;
    const room = Math.floor(this.position) + kRingFrames - 4;  // full beyond: the rest is lost
    for (const { rate: blockRate, samples } of blocks) {
      const frames = Math.min(samples.length >> 1, room - written);
      for (let i = 0; i < frames; i++) {
        const at = (written + i) & mask;
        left[at] = samples[2 * i] / 32768;
        right[at] = samples[2 * i + 1] / 32768;
        rate[at] = blockRate;
      }
      written += Math.max(frames, 0);
    }
    this.written = written;
  }

  // The loop runs at every frame of the page's output: its state is kept in
  // locals and written back once a quantum.
  process(inputs, outputs) {
    const [outLeft, outRight] = outputs[0];
    const mask = kRingFrames - 1;
    const { left, right, rate } = this;
    const written = this.written;
    let position = this.position;
    const inputRate = rate[Math.floor(position) & mask] || sampleRate;
    let buffered_s = (written - position) / inputRate;
    if (buffered_s > kTooMuchSeconds) {
      position = written - kTargetSeconds * inputRate;
      buffered_s = kTargetSeconds;
    }
    if (!this.playing && buffered_s >= kTargetSeconds) this.playing = true;
    const lean = 1 + Math.max(-1, Math.min(1, (buffered_s - kTargetSeconds) / kTargetSeconds)) * kMaxLean;
    const perOutput = lean / sampleRate;
    let playing = this.playing;
    let frames = 0;
    let peak = this.peak;
    let sumSquares = this.sumSquares;
    for (let n = 0; n < outLeft.length; n++) {
      if (!playing || written - position < 3) {
        if (playing) this.underruns++;
        playing = false;  // ran dry: fill up to the target again
        outLeft[n] = 0;
        if (outRight) outRight[n] = 0;
        continue;
      }
      const whole = Math.floor(position);
      const t = position - whole;
      const l = hermite(left, whole, t, mask);
      const r = hermite(right, whole, t, mask);
      outLeft[n] = l;
      if (outRight) outRight[n] = r;
      frames++;
      const loudest = Math.max(Math.abs(l), Math.abs(r));
      if (loudest > peak) peak = loudest;
      sumSquares += l * l + r * r;
      position += rate[whole & mask] * perOutput;
    }
    this.position = position;
    this.playing = playing;
    this.frames += frames;
    this.peak = peak;
    this.sumSquares = sumSquares;
    this.sinceReport += outLeft.length;
    if (this.sinceReport >= kReportSeconds * sampleRate) {
      this.sinceReport = 0;
      this.port.postMessage({
        frames: this.frames,
        underruns: this.underruns,
        peak: this.peak,
        rms: this.frames > 0 ? Math.sqrt(this.sumSquares / (2 * this.frames)) : 0,
        buffered_s: buffered_s,
        rate: sampleRate,
      });
    }
    return true;
  }
}

// Interpolates between frame i and i+1 of a ring, from frames i-1 .. i+2.
function hermite(ring, i, t, mask) {
  const y0 = ring[(i - 1) & mask];
  const y1 = ring[i & mask];
  const y2 = ring[(i + 1) & mask];
  const y3 = ring[(i + 2) & mask];
  const c1 = 0.5 * (y2 - y0);
  const c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3;
  const c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
  return ((c3 * t + c2) * t + c1) * t + y1;
}

registerProcessor('glassmag-card', CardOutput);
