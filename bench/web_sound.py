#!/usr/bin/python3
"""What playing sound costs Chromium, whichever way a page plays it.

Usage: bench/web_sound.py [SECONDS [ROUNDS]]   (10 s, 5 rounds by default)

Opens small pages in headless Chromium (1280 x 1024, sound allowed without a
gesture), one browser each, and sums the CPU time of all of Chromium's
processes over SECONDS, the pages in turn round after round; prints each
page's median share of a core and its busiest threads'. A worker makes a
block of a 440 Hz tone at the card's rate (38,587.5 Hz, 16-bit stereo) every
33 ms, as the magazine's run does, and:
- "blocks only": nothing plays them (what making and sending them costs);
- "silent context": no blocks; an AudioContext plays a constant zero;
- "worklet": the blocks go straight from the worker to the page's own
  AudioWorklet (web/audio_worklet.js), as the page plays its sound;
- "buffer sources": the blocks go to the page's main thread, which makes an
  AudioBuffer at the card's rate of each and schedules it end to end with an
  AudioBufferSourceNode: no JavaScript on the audio thread.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from web_cpu import chromium_share, open_page, serve  # noqa: E402

PAGE = """<!doctype html>
<body style="margin:0;background:#000">
<script id="maker" type="text/plain">
const kRate = 38587.5, kFrames = Math.round(kRate / 30);
const tone = new Int16Array(2 * kFrames);
for (let i = 0; i < kFrames; i++) tone[2 * i] = tone[2 * i + 1] = Math.round(8000 * Math.sin(2 * Math.PI * 440 * i / kRate));
let out = null;
onmessage = (e) => {
  out = e.data.port || self;
  setInterval(() => {
    const samples = tone.slice();
    out.postMessage([{ rate: kRate, samples }], [samples.buffer]);
  }, 1000 / 30);
};
</script>
<script>
const mode = location.search.slice(1);
const worker = new Worker(URL.createObjectURL(new Blob([document.getElementById('maker').textContent],
                                                       { type: 'text/javascript' })));
const context = mode === 'blocks' ? null : new AudioContext({ latencyHint: 0.05 });
if (mode === 'blocks') {
  worker.onmessage = () => {};
  worker.postMessage({});
} else if (mode === 'silent') {
  const zero = new ConstantSourceNode(context, { offset: 0 });
  zero.connect(context.destination);
  zero.start();
} else if (mode === 'worklet') {
  context.audioWorklet.addModule('audio_worklet.js').then(() => {
    const node = new AudioWorkletNode(context, 'glassmag-card', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(context.destination);
    const channel = new MessageChannel();
    node.port.postMessage({ port: channel.port1 }, [channel.port1]);
    worker.postMessage({ port: channel.port2 }, [channel.port2]);
  });
} else if (mode === 'sources') {
  let next = 0;
  worker.onmessage = (e) => {
    for (const { rate, samples } of e.data) {
      const frames = samples.length >> 1;
      const buffer = new AudioBuffer({ length: frames, numberOfChannels: 2, sampleRate: rate });
      const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
      for (let i = 0; i < frames; i++) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
      const source = new AudioBufferSourceNode(context, { buffer });
      source.connect(context.destination);
      if (next < context.currentTime + 0.02) next = context.currentTime + 0.08;  // late: start again ahead
      source.start(next);
      next += frames / rate;
    }
  };
  worker.postMessage({});
}
</script>
</body>
"""

PAGES = (("blocks only", "blocks"), ("silent context", "silent"), ("worklet", "worklet"),
         ("buffer sources", "sources"))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    shares = {name: [] for name, _ in PAGES}
    threads = {name: {} for name, _ in PAGES}
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(PAGE)
        shutil.copy(os.path.join(os.path.dirname(__file__), "..", "web", "audio_worklet.js"), folder)
        port, server = serve(folder)
        try:
            for round_number in range(rounds):
                for name, query in PAGES:
                    browser = open_page(port, f"?{query}", ["--autoplay-policy=no-user-gesture-required"])
                    try:
                        time.sleep(2)
                        these = {}
                        shares[name].append(chromium_share(browser, seconds, these))
                        for thread, share in these.items():
                            threads[name].setdefault(thread, []).append(share)
                    finally:
                        browser.close()
                print(f"round {round_number + 1}: " +
                      ", ".join(f"{name} {values[-1]:.1f}" for name, values in shares.items()), flush=True)
        finally:
            server.terminate()
            server.wait(10)
    print(f"medians of {rounds} rounds of {seconds:g} s, % of a core (all of Chromium):")
    for name, _ in PAGES:
        print(f"  {name:<16} {statistics.median(shares[name]):5.2f}")
        busiest = sorted(threads[name].items(), key=lambda item: -statistics.median(item[1]))
        for thread, values in busiest:
            if statistics.median(values) >= 0.1:
                print(f"      {thread:<34} {statistics.median(values):5.2f}")


if __name__ == "__main__":
    main()
