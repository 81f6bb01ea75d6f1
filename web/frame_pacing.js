'use strict';
// How a paced run waits: it goes on to the emulated time the page's clock
// has reached. Shared by the page's main thread (the fallback) and the run's
// worker (web/run_worker.js), which paces itself by its own animation frames.
//
// While the picture changes, the run wakes at every page frame. Once it has
// stood still for a few frames, nothing is drawn and an animation frame would
// only cost the browser a frame of its own, so a timer wakes the run instead:
// often enough to keep the worklet's sound topped up, seldom where nothing is
// heard. A key wakes it at once; a changed picture goes back to page frames.
const FramePacing = (() => {
  const kMaxLagMs = 100;          // further behind than this (a hidden tab, a stall): pace afresh
  const kStillAfterWaits = 3;     // waits in a row with nothing drawn: the picture is still
  const kStillWakeMs = 34;        // still, with sound: about 2 page frames; the worklet keeps 80 ms
  const kSilentStillWakeMs = 67;  // still and nothing heard (a key wakes it anyway); below kMaxLagMs

  // `counts` is where the run's figures go ({presented, drawn, emulated_ms,
  // emulation_ms}; the caller counts `drawn`); `frame(callback)` asks for the
  // next animation frame; `hidden()` and `heard()` say whether the page is
  // hidden (animation frames stop: the run rests) and whether sound is
  // heard; `beforeWait()` runs at each wait (the sound of the frame goes
  // out), `onTick()` at each frame the run is woken by.
  //
  // With `ahead` ({hold(on), drawHeld()}), a run woken by a page frame goes
  // on at once to the next page frame's time as well, and the picture it
  // hands over then is held (hold(true)) and drawn at that next page frame
  // (drawHeld(), true where there was one), where the run is not woken. A
  // run woken after 16 ms of the browser's other work finds its code and
  // data out of the caches and costs about three times what it costs woken
  // again at once, so two page frames a wake cost much less than two wakes.
  // Keys are answered a page frame later.
  function create({ counts, frame, hidden, heard, beforeWait, onTick, ahead = null }) {
    let wallBase = null;    // page time at emulated time 0
    let resumedMs = null;   // when the run last went on: the time to the next wait is the emulation's own
    let drawnAtWait = 0;
    let stillWaits = 0;
    let wakeStill = null;   // ends a still wait at once (a key)
    let aheadMs = null;     // woken by a page frame: the next page frame's emulated time
    let lastTickMs = null;
    let tickMs = 1000 / 60;  // the display's frame, as measured

    // The run goes on with `wakeUp(target)`, called within the animation
    // frame (or timer) that wakes it, so that what it draws belongs to that
    // frame; without `wakeUp`, the promise returned resolves to the target.
    function wait(emulatedMs, wakeUp = null) {
      let go = wakeUp;
      const promise = wakeUp === null ? new Promise((resolve) => { go = resolve; }) : null;
      if (resumedMs !== null) counts.emulation_ms += performance.now() - resumedMs;
      counts.emulated_ms = emulatedMs;
      counts.presented++;  // a frame was handed over (drawn only where it changed)
      beforeWait();
      stillWaits = counts.drawn === drawnAtWait ? stillWaits + 1 : 0;
      drawnAtWait = counts.drawn;
      if (ahead !== null) {
        ahead.hold(false);
        const next = aheadMs;
        aheadMs = null;
        // Only while the picture moves: a still one has nothing to hold.
        if (next !== null && next > emulatedMs && stillWaits === 0 && !hidden()) {
          ahead.hold(true);
          resumedMs = performance.now();
          go(next);
          return promise;
        }
      }
      const tick = (now) => {
        onTick();
        if (lastTickMs !== null && now - lastTickMs > 4 && now - lastTickMs < 25) tickMs = now - lastTickMs;
        lastTickMs = now;
        if (ahead !== null && ahead.drawHeld()) {
          frame(tick);  // this page frame's picture was made at the last wake
          return;
        }
        if (wallBase === null) wallBase = now - emulatedMs;
        let target = now - wallBase;
        if (target - emulatedMs > kMaxLagMs) {
          wallBase = now - emulatedMs;  // fell behind: start pacing afresh
          target = emulatedMs + 1;
        }
        // Ahead of the clock (a fast display): wait for a later page frame.
        if (target <= emulatedMs) {
          frame(tick);
          return;
        }
        resumedMs = performance.now();
        aheadMs = target + tickMs;
        go(target);
      };
      if (stillWaits < kStillAfterWaits || hidden()) {
        frame(tick);
        return promise;
      }
      const wake = () => {
        clearTimeout(timer);
        wakeStill = null;
        tick(performance.now());
      };
      const timer = setTimeout(wake, heard() ? kStillWakeMs : kSilentStillWakeMs);
      wakeStill = wake;
      return promise;
    }

    // A run starts: its clock starts afresh.
    function reset() {
      wallBase = null;
      resumedMs = null;
      aheadMs = null;
    }

    // A key: answered at the next emulated frame, not the next timer.
    function wake() {
      if (wakeStill !== null) wakeStill();
    }

    return { wait, reset, wake };
  }

  // The card's sound on its way to the worklet, for both runs: blocks are
  // gathered (copied: the module's memory moves on) and sent together, at
  // most every `everyMs` (0: at every send()). Blocks of one rate go into one
  // buffer, handed over with the message, instead of a copy and a buffer for
  // each block of about 12 ms. `post(blocks, transfer)` sends them, as
  // [{rate, samples}].
  function soundBatch({ everyMs, post }) {
    const kFirstRoom = 8192;  // samples, left and right: about 90 ms at the card's highest rate
    let done = [];      // runs of another rate before this one
    let run = null;     // the run being gathered, with room to spare
    let runRate = 0;
    let used = 0;
    let sentMs = 0;
    function close() {
      if (used > 0) done.push({ rate: runRate, samples: run.subarray(0, used) });
      run = null;
      used = 0;
    }
    return {
      take(samples, rate) {
        if (run !== null && rate !== runRate) close();
        if (run === null || used + samples.length > run.length) {
          const grown = new Int16Array(Math.max(kFirstRoom, 2 * (used + samples.length)));
          if (run !== null) grown.set(run.subarray(0, used));
          run = grown;
        }
        runRate = rate;
        run.set(samples, used);
        used += samples.length;
      },
      send() {
        if (used === 0 && done.length === 0) return;
        const now = performance.now();
        if (now - sentMs < everyMs) return;
        sentMs = now;
        close();
        const blocks = done;
        done = [];
        post(blocks, blocks.map((block) => block.samples.buffer));
      },
      drop() {
        done = [];
        run = null;
        used = 0;
      },
    };
  }

  return { create, soundBatch };
})();
