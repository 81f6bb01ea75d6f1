'use strict';
// The magazine's run in a worker of its own, drawing on the canvas the page
// handed over (transferControlToOffscreen) and paced by the worker's own
// animation frames, so that the page's main thread has nothing to do at
// every frame: it sends keys, sets and runs here, and hears back only what
// it shows itself (the screen and the reader's place, when they change;
// the run's counts a few times a second). The card's sound goes straight
// to the worklet through a port of its own. The page puts this script after
// glassmag.js and frame_pacing.js into one (web/run_in_worker.js).
//
// From the page: start {wasm, timeOrigin}, canvas {canvas}, set {entries},
// run {date, screen}, test {date, card, keys, frames}, picture, stop, key
// {usage, press}, audio {port}, heard {heard}, hidden {hidden}. To the page:
// ready, failed {message}, shown {width, height, at_ms, reader}, counts
// {...}, ended {exit, counts, ...}, picture {rgba}.
(() => {
  const kCountsEveryMs = 250;  // how often the page hears the run's counts
  // How often the page hears how far the reader has typed within a page: each
  // telling changes the text layer, which costs the page's main thread a
  // rendering pass (four a second were 3 % of all of Chromium's cost). The
  // layer is for assistive technology, which hears a page when it is whole;
  // a new screen, text or page is told at once.
  const kTypingEveryMs = 1000;
  // How often the sound goes to the worklet, which keeps 80 ms: a message
  // costs Chromium about as much as the whole run's frame, so not at every
  // page frame (every third at 60 Hz).
  const kAudioEveryMs = 40;

  let module = null;
  let canvas = null;
  let context = null;
  let image = null;      // ImageData over the module's frame, rebuilt when it moves
  let audioPort = null;  // to the worklet
  let heard = false;
  let hidden = false;
  let timeShift = 0;     // this worker's clock to the page's
  let told = null;    // the screen and reader's place the page was told last
  let untold = null;  // a later one, told with the counts once kTypingEveryMs has passed
  let countsSentMs = 0;
  let typingToldMs = 0;
  const counts = { presented: 0, drawn: 0, emulated_ms: 0, emulation_ms: 0, at_ms: 0 };

  const nextFrame = typeof requestAnimationFrame === 'function'
    ? (callback) => requestAnimationFrame(callback)
    : (callback) => setTimeout(() => callback(performance.now()), 16);
  // While the page is hidden the run rests, as on the page's main thread
  // (whose animation frames stop): its frame waits for the page to show.
  let parked = null;
  const frame = (callback) => {
    if (hidden) parked = callback;
    else nextFrame(callback);
  };
  // The picture of a frame run a page frame ahead (web/frame_pacing.js): it
  // stays in the module's memory, which nothing changes until the next run.
  let holding = false;
  let held = null;
  const ahead = {
    hold: (on) => { holding = on; },
    drawHeld: () => {
      if (held === null) return false;
      const [at, width, height, left, top, right, bottom] = held;
      held = null;
      draw(module.HEAPU8.buffer, at, width, height, left, top, right, bottom);
      return true;
    },
  };
  const pacer = FramePacing.create({
    counts, frame, hidden: () => hidden, heard: () => heard && audioPort !== null,
    beforeWait: () => sound.send(), onTick: sendCounts, ahead,
  });

  function pageNow() {
    return performance.now() + timeShift;
  }

  function tell(shown) {
    postMessage({ type: 'shown', ...shown });
    told = shown;
    untold = null;
  }

  function sendCounts() {
    const now = performance.now();
    if (now - countsSentMs < kCountsEveryMs) return;
    countsSentMs = now;
    if (untold !== null && now - typingToldMs >= kTypingEveryMs) {
      typingToldMs = now;
      tell(untold);
    }
    counts.at_ms = pageNow();
    postMessage({ type: 'counts', counts });
  }

  function present(memory, at, width, height, left, top, right, bottom) {
    if (holding && canvas.width === width && canvas.height === height) {
      held = [at, width, height, left, top, right, bottom];
      return;
    }
    draw(memory, at, width, height, left, top, right, bottom);
  }

  function draw(memory, at, width, height, left, top, right, bottom) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (image === null || image.data.buffer !== memory || image.data.byteOffset !== at || image.width !== width ||
        image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(memory, at, width * height * 4), width, height);
    }
    context.putImageData(image, 0, 0, left, top, right - left, bottom - top);
    counts.drawn++;
    noteShown({ width, height, at_ms: pageNow(), reader: [0, 1, 2, 3, 4].map((f) => module._glassmag_reader(f)) });
  }

  // The text layer follows the screen and where the reader types. The
  // reader types a character a frame, which the layer need not hear of at
  // every frame: the typing goes with the counts, once a second. A
  // new screen, text or page is told at once, after the last place before
  // it (so that a finished page is still seen finished).
  function noteShown(shown) {
    const [text, , row] = shown.reader;
    if (told !== null && shown.width === told.width && shown.height === told.height && text === told.reader[0]) {
      if (row >= told.reader[2]) {
        untold = `${shown.reader}` !== `${told.reader}` ? shown : null;
        return;
      }
    }
    if (untold !== null) tell(untold);
    tell(shown);
  }

  const sound = FramePacing.soundBatch({
    everyMs: kAudioEveryMs,
    post: (blocks, transfer) => {
      if (audioPort !== null) audioPort.postMessage(blocks, transfer);
    },
  });
  function takeAudio(samples, rate) {
    if (!heard || audioPort === null) return;  // not heard: dropped
    sound.take(samples, rate);
  }

  function withText(text, call) {
    const bytes = text.length * 3 + 1;
    const stack = module.stackSave();
    const pointer = module.stackAlloc(bytes);
    module.stringToUTF8(text, pointer, bytes);
    try {
      return call(pointer);
    } finally {
      module.stackRestore(stack);
    }
  }

  // The set the page's own module took, given to this one the same way, so
  // that both hold the same set (the page's checks, exports and texts; the
  // runs here).
  function takeSet(entries) {
    module._glassmag_assets_begin();
    for (const { name, size, data } of entries) {
      const pointer = withText(name, (text) => module._glassmag_assets_add(text, size));
      if (pointer !== 0 && data !== null) module.HEAPU8.set(data, pointer);
    }
    module._glassmag_assets_finish();
  }

  // A test run: as the headless runner, no waits; the last frame is drawn.
  function test({ date, card, keys, frames }) {
    const error = module.ccall('glassmag_configure', 'string', ['number', 'number', 'number', 'number', 'string',
                                                                'number'], [...date, card ? 1 : 0, keys, frames]);
    const exit = error ? -1 : module.ccall('glassmag_run', 'number', [], []);
    postMessage({ type: 'ended', exit, error, counts, frames: module._glassmag_frames(), width: canvas.width,
                  height: canvas.height });
  }

  async function run(date, screen) {
    let error = module.ccall('glassmag_configure', 'string', ['number', 'number', 'number', 'number', 'string',
                                                              'number'], [date[0], date[1], date[2], 1, '', 0]);
    if (!error && screen) {
      error = module.ccall('glassmag_configure_screen', 'string', ['number', 'number'], [screen.kind, screen.text]);
    }
    if (error) {
      postMessage({ type: 'ended', exit: -1, error, counts });
      return;
    }
    counts.emulated_ms = 0;
    told = null;
    untold = null;
    pacer.reset();
    const exit = await module.ccall('glassmag_run', 'number', [], [], { async: true });
    ahead.drawHeld();  // a frame run ahead before the run ended
    ahead.hold(false);
    sound.drop();
    if (untold !== null) tell(untold);
    counts.at_ms = pageNow();
    postMessage({ type: 'ended', exit, counts });
  }

  async function start(data) {
    timeShift = performance.timeOrigin - data.timeOrigin;
    module = await createGlassmag({
      glassmagPage: { present, audio: takeAudio, waitFrame: pacer.wait },
      wasmBinary: data.wasm,
    });
    postMessage({ type: 'ready' });
  }

  const handlers = {
    start: (data) => start(data).catch((error) => postMessage({ type: 'failed', message: String(error) })),
    canvas: (data) => {
      canvas = data.canvas;
      // Not desynchronized: the low-latency canvas cost Chromium 1.6 points
      // of a core more in the reader, for a latency nobody types against.
      context = canvas.getContext('2d', { alpha: false });
    },
    set: (data) => takeSet(data.entries),
    run: (data) => run(data.date, data.screen),
    test,
    picture: () => {
      const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
      postMessage({ type: 'picture', rgba }, [rgba.buffer]);
    },
    stop: () => module._glassmag_stop(),
    key: (data) => {
      module._glassmag_key(data.usage, data.press ? 1 : 0);
      if (data.press) pacer.wake();
    },
    audio: (data) => { audioPort = data.port; },
    heard: (data) => { heard = data.heard; },
    hidden: (data) => {
      hidden = data.hidden;
      if (!hidden && parked !== null) {
        nextFrame(parked);
        parked = null;
      }
    },
  };
  onmessage = (event) => handlers[event.data.type](event.data);
})();
