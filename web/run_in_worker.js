'use strict';
// The page's side of the run's worker (web/run_worker.js): the worker gets
// the canvas and a module of its own, and the page's main thread is left
// with nothing to do at every frame. Where the browser cannot hand a canvas
// to a worker, start() answers null and the page runs the magazine itself.
const RunInWorker = (() => {
  // Resolves to the link, or null (no worker, no OffscreenCanvas, or the
  // worker's module did not start: the canvas is then still the page's).
  // `on` takes the worker's news: shown(data), counts(counts), failed(text);
  // heardFrom() at each message.
  async function start(canvas, wasm, on) {
    const source = document.getElementById('run-worker-source');
    if (source === null || typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function' ||
        typeof canvas.transferControlToOffscreen !== 'function') {
      return null;
    }
    let glue;
    try {
      const response = await fetch('glassmag.js');
      if (!response.ok) return null;
      glue = await response.text();
    } catch (error) {
      return null;
    }
    const url = URL.createObjectURL(new Blob([glue, '\n', source.textContent], { type: 'text/javascript' }));
    let worker;
    try {
      worker = new Worker(url);
    } catch (error) {
      URL.revokeObjectURL(url);
      return null;
    }
    const ready = await new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data.type === 'ready');
      worker.onerror = () => resolve(false);
      worker.postMessage({ type: 'start', wasm, timeOrigin: performance.timeOrigin });
    });
    URL.revokeObjectURL(url);
    if (!ready) {
      worker.terminate();
      return null;
    }
    const offscreen = canvas.transferControlToOffscreen();
    worker.postMessage({ type: 'canvas', canvas: offscreen }, [offscreen]);
    let ended = null;  // resolves the run going on
    let pictured = null;  // resolves a picture asked for
    worker.onmessage = (event) => {
      const data = event.data;
      on.heardFrom();
      if (data.type === 'shown') {
        on.shown(data);
      } else if (data.type === 'counts') {
        on.counts(data.counts);
      } else if (data.type === 'ended' && ended !== null) {
        on.counts(data.counts);
        const done = ended;
        ended = null;
        done(data);
      } else if (data.type === 'picture' && pictured !== null) {
        const done = pictured;
        pictured = null;
        done(data.rgba);
      } else if (data.type === 'failed') {
        on.failed(data.message);
      }
    };
    worker.onerror = (event) => on.failed(event.message || 'the run\'s worker stopped');
    const post = (message, transfer = []) => worker.postMessage(message, transfer);
    return {
      // `screen`: {kind, text} as glassmag_configure_screen takes them, or null.
      run: (date, screen) => new Promise((resolve) => {
        ended = resolve;
        post({ type: 'run', date, screen });
      }),
      // A test run ({date, card, keys, frames}), as fast as it goes; its
      // last frame stays on the canvas.
      test: (run) => new Promise((resolve) => {
        ended = resolve;
        post({ type: 'test', ...run });
      }),
      // The canvas's pixels (RGBA) as the worker drew them.
      picture: () => new Promise((resolve) => {
        pictured = resolve;
        post({ type: 'picture' });
      }),
      stop: () => post({ type: 'stop' }),
      key: (usage, press) => post({ type: 'key', usage, press }),
      set: (entries) => post({ type: 'set', entries }),
      audio: (port) => post({ type: 'audio', port }, [port]),
      heard: (heard) => post({ type: 'heard', heard }),
      hidden: (hidden) => post({ type: 'hidden', hidden }),
    };
  }

  return { start };
})();
