#!/usr/bin/python3
"""What a page frame's run costs in Chromium, woken at every animation frame
or straight after the one before.

Usage: bench/web_wake.py SITE_DIR [PAGE_FRAMES]

Runs the page's WebAssembly module (SITE_DIR's glassmag.js and glassmag.wasm)
in a worker of headless Chromium, the reader typing text 1 with the card, as
bench/web_emulation.js does in node: nothing is drawn and no sound goes out.
Three ways, each in a fresh browser, PAGE_FRAMES (3,000 by default) page
frames each:
- back to back: each page frame's run starts as soon as the last one waited;
- one a wake: each starts at the worker's next animation frame, as the page's
  run does when it has a frame of its own at every wake;
- two a wake: at each animation frame the run makes one page frame, then
  at once the next (the page's run since it goes a frame ahead).
Prints the run's wall time a page frame (from the wake to its wait; on an
idle machine that is its CPU time). A run woken after the browser's other
work of a display frame finds its code and data out of the caches.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
sys.path.insert(0, os.path.dirname(__file__))
from page_test import Browser  # noqa: E402
import web_cpu  # noqa: E402

WORKER = """
importScripts('glassmag.js');
const kPageFrameMs = 1000 / 60, kKeyAt = 300, kMeasureFrom = 400;
const [mode, framesText] = self.location.search.slice(1).split(',');
const frames = Number(framesText);
let module = null, count = 0, resumed = 0, woken = 0, again = 0;
const page = {
  present() {}, audio() {},
  waitFrame(emulatedMs) {
    count++;
    if (count === kKeyAt) module._glassmag_key(0x1e, 1);
    if (count === kKeyAt + 3) module._glassmag_key(0x1e, 0);
    if (count > kMeasureFrom) {
      const ms = performance.now() - resumed;
      if (mode === 'two' && count % 2 === 0) again += ms; else woken += ms;
    }
    if (count === kMeasureFrom + frames) {
      postMessage({ all: (woken + again) / frames, woken, again });
      return new Promise(() => {});
    }
    const next = emulatedMs + kPageFrameMs;
    if (count < kMeasureFrom || mode === 'back' || (mode === 'two' && count % 2 === 1)) {
      resumed = performance.now();
      return Promise.resolve(next);
    }
    return new Promise((resolve) => requestAnimationFrame(() => { resumed = performance.now(); resolve(next); }));
  },
};
(async () => {
  const wasmBinary = await (await fetch('glassmag.wasm')).arrayBuffer();
  module = await createGlassmag({ glassmagPage: page, wasmBinary });
  module._glassmag_assets_begin();
  module._glassmag_assets_finish();
  module.ccall('glassmag_configure', 'string', ['number', 'number', 'number', 'number', 'string', 'number'],
               [2026, 6, 1, 1, '', 0]);
  await module.ccall('glassmag_run', 'number', [], [], { async: true });
})();
"""

PAGE = """<!doctype html><body><script>
const worker = new Worker('worker.js' + location.search);
worker.onmessage = (event) => { window.result = event.data; };
</script></body>"""

MODES = (("back to back", "back"), ("one a wake", "one"), ("two a wake", "two"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    site, frames = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    with tempfile.TemporaryDirectory() as served:
        for name in ("glassmag.js", "glassmag.wasm"):
            shutil.copy(os.path.join(site, name), served)
        with open(os.path.join(served, "worker.js"), "w") as f:
            f.write(WORKER)
        with open(os.path.join(served, "index.html"), "w") as f:
            f.write(PAGE)
        port, server = web_cpu.serve(served)
        try:
            for name, mode in MODES:
                browser = Browser(extra_args=["--window-size=1280,1024"])
                try:
                    browser.call("Page.navigate", url=f"http://127.0.0.1:{port}/index.html?{mode},{frames}")
                    result = browser.wait_for("window.result", 60 + frames / 20)
                finally:
                    browser.close()
                if not result:
                    sys.exit(f"web_wake.py: {name}: the run did not finish")
                line = f"{name:14s} {result['all']:.3f} ms a page frame"
                if mode == "two":
                    half = frames / 2
                    line += f" (the woken one {result['woken'] / half:.3f}, the next {result['again'] / half:.3f})"
                print(line, flush=True)
        finally:
            server.terminate()


if __name__ == "__main__":
    main()
