// What the page's own run costs, without the browser: the WebAssembly module
// runs the reader (text 1, with the card) page frame by page frame at 60 page
// frames a second of emulated time, as the page paces it, but without waiting.
// Every frame is rendered, compared with the one shown and converted where it
// changed, exactly as on the page; nothing is drawn. Prints the CPU time per
// page frame and what that is at 60 frames a second.
//
// Usage: node --no-experimental-fetch bench/web_emulation.js SITE_DIR [PAGE_FRAMES]
'use strict';
const fs = require('fs');
const path = require('path');

const kPageFrameMs = 1000 / 60;
const kKeyAt = 300;      // page frames: the title takes keys by then
const kMeasureFrom = 400;  // the reader is in and typing

async function main() {
  const [site, framesArg] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node bench/web_emulation.js SITE_DIR [PAGE_FRAMES]');
    process.exit(2);
  }
  const frames = Number(framesArg || 3000);
  const createGlassmag = require(path.resolve(site, 'glassmag.js'));
  let module = null;
  let count = 0;
  let changedPixels = 0;
  let started = null;
  const kDigit1Usage = 0x1e;
  const key = (usage, down) => module._glassmag_key(usage, down);
  const page = {
    present(memory, at, width, height, left, top, right, bottom) {
      if (started) changedPixels += (right - left) * (bottom - top);
    },
    audio() {},
    waitFrame(emulatedMs) {
      count++;
      if (count === kKeyAt) key(kDigit1Usage, 1);
      if (count === kKeyAt + 3) key(kDigit1Usage, 0);
      if (count === kMeasureFrom) started = process.cpuUsage();
      if (count === kMeasureFrom + frames) {
        const used = process.cpuUsage(started);
        const perFrame_ms = (used.user + used.system) / 1000 / frames;
        console.log(`${frames} page frames of the reader: ${perFrame_ms.toFixed(3)} ms of CPU each, ` +
                    `${(perFrame_ms * 60 / 10).toFixed(2)} % of a core at 60 frames a second; ` +
                    `${Math.round(changedPixels / frames)} pixels changed a frame`);
        process.exit(0);
      }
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
