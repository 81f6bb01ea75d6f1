// The page's audio worklet (web/audio_worklet.js) under node, with a stand-in
// for the browser's worklet scope: a sine at the card's rates must come out at
// the page's rate with its pitch and level, across a change of the card's
// rate, after running dry and after a pile-up.
// Usage: node worklet_test.js
'use strict';
const path = require('path');

const kPageRate = 48000;
const kQuantum = 128;  // frames per process() call, as browsers use
global.sampleRate = kPageRate;
let Processor = null;
global.AudioWorkletProcessor = class {
  constructor() { this.port = { postMessage: (m) => { this.report = m; }, onmessage: null }; }
};
global.registerProcessor = (name, cls) => { Processor = cls; };
require(path.join(__dirname, '../../web/audio_worklet.js'));

// A run: `segments` of [card rate, seconds] fed in 512-frame blocks as fast as
// the page's clock would produce them, a sine of `tone_hz` at amplitude 0.5.
function play(segments, tone_hz, { stallAt_s = -1, stall_s = 0, burst_s = 0 } = {}) {
  const worklet = new Processor();
  const out = [];
  let phase = 0;
  const feed = (rate, frames) => {
    const samples = new Int16Array(frames * 2);
    for (let i = 0; i < frames; i++) {
      const v = Math.round(16384 * Math.sin(phase));
      samples[2 * i] = v;
      samples[2 * i + 1] = -v;
      phase += 2 * Math.PI * tone_hz / rate;
    }
    worklet.take([{ rate, samples }]);
  };
  let time_s = 0;
  let owed = 0;  // input frames due but not yet fed
  for (const [rate, seconds] of segments) {
    if (burst_s > 0) feed(rate, Math.round(burst_s * rate));
    const end = time_s + seconds;
    while (time_s < end) {
      const stalled = time_s >= stallAt_s && time_s < stallAt_s + stall_s;
      if (!stalled) {
        owed += rate * kQuantum / kPageRate;
        while (owed >= 512) { feed(rate, 512); owed -= 512; }
      }
      const left = new Float32Array(kQuantum);
      const right = new Float32Array(kQuantum);
      worklet.process([], [[left, right]]);
      for (let i = 0; i < kQuantum; i++) out.push([left[i], right[i]]);
      time_s += kQuantum / kPageRate;
    }
  }
  return { out, report: worklet.report };
}

// Frequency from rising zero crossings, level as RMS, over a window of output.
function measure(out, from_s, to_s) {
  const a = Math.round(from_s * kPageRate);
  const b = Math.round(to_s * kPageRate);
  let first = -1, last = -1, count = 0, sum = 0, mirrored = true;
  for (let i = a + 1; i < b; i++) {
    const [l, r] = out[i];
    sum += l * l;
    if (Math.abs(l + r) > 1e-6) mirrored = false;
    const p = out[i - 1][0];
    if (p < 0 && l >= 0) {
      const at = i - 1 + p / (p - l);
      if (first < 0) first = at; else count++;
      last = at;
    }
  }
  return { hz: count > 0 ? count * kPageRate / (last - first) : 0, rms: Math.sqrt(sum / (b - a)), mirrored };
}

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok    ' : 'FAIL  ') + what);
  if (!ok) failures++;
}
const near = (value, expected, tolerance) => Math.abs(value - expected) <= tolerance * expected;
const kSineRms = 0.5 / Math.SQRT2;

// name, segments, window to measure, options, gaps heard (underruns)
const cases = [
  ['44.1 kHz card (14 voices)', [[44100, 2]], [1, 2], {}, 0],
  ['19.3 kHz card (32 voices)', [[19293, 2]], [1, 2], {}, 0],
  ['rate change 44.1 -> 19.3 kHz', [[44100, 1], [19293, 1.5]], [1.5, 2.5], {}, 0],
  ['after a 0.5 s stall (ran dry)', [[44100, 3]], [2, 3], { stallAt_s: 1, stall_s: 0.5 }, 1],
  ['after a 1 s pile-up (skipped)', [[44100, 2]], [1, 2], { burst_s: 1 }, 0],
];
for (const [name, segments, [from, to], options, underruns] of cases) {
  const { out, report } = play(segments, 1000, options);
  const m = measure(out, from, to);
  check(near(m.hz, 1000, 0.006) && near(m.rms, kSineRms, 0.02) && m.mirrored,
        `${name}: ${m.hz.toFixed(1)} Hz, rms ${m.rms.toFixed(4)} (1000 Hz, ${kSineRms.toFixed(4)}), right = -left`);
  check(report.buffered_s < 0.2, `${name}: ${report.buffered_s.toFixed(3)} s buffered at the end`);
  check(report.underruns === underruns, `${name}: ${report.underruns} underruns (${underruns})`);
}
const silent = play([[44100, 1]], 1000, { stallAt_s: 0, stall_s: 1 });
check(silent.out.every(([l, r]) => l === 0 && r === 0) && silent.report.frames === 0 && silent.report.underruns === 0,
      'no input: silence, no frames and no underruns counted (it never began)');
// The run in a worker sends its blocks on a port the page hands over: they
// play as those sent to the worklet's own port do.
{
  const worklet = new Processor();
  const handed = { onmessage: null };
  worklet.port.onmessage({ data: { port: handed } });
  const samples = new Int16Array(2 * 44100 * 0.2).fill(8192);
  handed.onmessage({ data: [{ rate: 44100, samples }] });
  const left = new Float32Array(kQuantum);
  const right = new Float32Array(kQuantum);
  worklet.process([], [[left, right]]);
  // The first frames lean on the empty ring before the sound: the rest is the level.
  const level = (channel) => channel.slice(4).every((v) => Math.abs(v - 0.25) < 1e-6);
  check(level(left) && level(right), `blocks on a handed-over port play: ${left[64]}, ${right[64]} (0.25)`);
}
process.exit(failures > 0 ? 1 : 0);
