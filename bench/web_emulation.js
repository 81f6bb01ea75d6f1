// What the page's own run costs, without the browser: the WebAssembly module
// runs the reader (text 1, with the card) page frame by page frame at 60 page
// frames a second of emulated time, as the page paces it, but without waiting.
// Every frame is rendered, compared with the one shown and converted where it
// changed, exactly as on the page; nothing is drawn. Prints the CPU time per
// page frame and what that is at 60 frames a second.
//
// IDLE_MS lets the process sleep that long between page frames, as the page's
// run waits for the display; THRASH_MB writes through that much memory
// between them, as other work would evict the caches. The CPU time of the
// sleep and of the writing is not counted: the figure stays the run's own.
//
// Usage: node --no-experimental-fetch bench/web_emulation.js SITE_DIR [PAGE_FRAMES [IDLE_MS [THRASH_MB]]]
'use strict';
const fs = require('fs');
const path = require('path');

const kPageFrameMs = 1000 / 60;
const kKeyAt = 300;      // page frames: the title takes keys by then
const kMeasureFrom = 400;  // the reader is in and typing

async function main() {
  const [site, framesArg, idleArg, thrashArg] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node bench/web_emulation.js SITE_DIR [PAGE_FRAMES [IDLE_MS [THRASH_MB]]]');
    process.exit(2);
  }
  const frames = Number(framesArg || 3000);
  const idleMs = Number(idleArg || 0);
  const junk = new Int32Array(Number(thrashArg || 0) * (1 << 18));  // 4-byte elements: MB × 2^18
  const sleeper = new Int32Array(new SharedArrayBuffer(4));
  let runMicros = 0;   // CPU time between a frame's wait and the next
  let resumedAt = null;
  const createGlassmag = require(path.resolve(site, 'glassmag.js'));
  let module = null;
  let count = 0;
  let changedPixels = 0;
  let started = false;
  const cpuMicros = () => {
    const used = process.cpuUsage();
    return used.user + used.system;
  };
  const kDigit1Usage = 0x1e;
  const key = (usage, down) => module._glassmag_key(usage, down);
  const page = {
    present(memory, at, width, height, left, top, right, bottom) {
      if (started) changedPixels += (right - left) * (bottom - top);
    },
    audio() {},
    waitFrame(emulatedMs) {
      if (started && resumedAt !== null) runMicros += cpuMicros() - resumedAt;
      count++;
      if (count === kKeyAt) key(kDigit1Usage, 1);
      if (count === kKeyAt + 3) key(kDigit1Usage, 0);
      if (count === kMeasureFrom) started = true;
      if (count === kMeasureFrom + frames) {
        const perFrame_ms = runMicros / 1000 / frames;
        console.log(`${frames} page frames of the reader: ${perFrame_ms.toFixed(3)} ms of CPU each, ` +
                    `${(perFrame_ms * 60 / 10).toFixed(2)} % of a core at 60 frames a second; ` +
                    `${Math.round(changedPixels / frames)} pixels changed a frame`);
        process.exit(0);
      }
      for (let i = 0; i < junk.length; i += 16) junk[i]++;  // a 64-byte line each
      if (idleMs > 0) Atomics.wait(sleeper, 0, 0, idleMs);
      resumedAt = cpuMicros();
      return Promise.resolve(emulatedMs + kPageFrameMs);
    },
  };
  module = await createGlassmag({ glassmagPage: page, wasmBinary: fs.readFileSync(path.join(site, 'glassmag.wasm')) });
  module._glassmag_assets_begin();
  module._glassmag_assets_finish();  // the magazine's own set
  module.ccall('glassmag_configure', 'string', ['number', 'number', 'number', 'number', 'string', 'number'],
               [2026, 6, 1, 1, '', 0]);
  await module.ccall('glassmag_run', 'number', [], [], { async: true });
  console.error('the magazine ended before the frames were counted');
  process.exit(1);
}

main();
