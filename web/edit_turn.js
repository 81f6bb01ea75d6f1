// Whose turn it is to edit the kept set: one tab of the browser at a time.
// The turn is a Web Lock named after the set's record; the tab holding it
// saves, the others run the magazine and say that the set is being made in
// another tab. Taking over asks the holder (over a BroadcastChannel) to save
// its last keystrokes and let go; a holder that does not answer (frozen, or
// stuck) loses the turn anyway after a moment. A browser without Web Locks
// has one turn per tab, as before.
'use strict';

const EditTurn = (() => {
  const kAnswerWithinMs = 2000;
  // The page this one replaces in the same tab (a reload) lets go as it goes
  // away, just after asking for its last save: waiting for its turn a moment
  // orders this page's first read after that save.
  const kPageBeforeMs = 1500;
  let name = '';
  let channel = null;
  let holds = false;
  let letGo = null;     // ends the held lock
  let hooks = null;     // { flush(): Promise, lost() }
  const supported = typeof navigator !== 'undefined' && navigator.locks !== undefined &&
                    typeof BroadcastChannel !== 'undefined';

  // Holds the lock from `granted` until letGo(); lost() when another tab steals it.
  function hold(options) {
    return new Promise((resolve, reject) => {
      navigator.locks.request(name, options, (lock) => {
        if (lock === null) {  // ifAvailable, and another tab has it
          resolve(false);
          return null;
        }
        holds = true;
        resolve(true);
        return new Promise((release) => { letGo = release; });
      }).catch((error) => {
        const wasHolding = holds;
        holds = false;
        letGo = null;
        if (wasHolding && hooks) hooks.lost();
        else reject(error);
      });
    });
  }

  async function onMessage(event) {
    if (event.data !== 'hand-over' || !holds || hooks === null) return;
    await hooks.flush();
    if (!holds) return;
    holds = false;
    const release = letGo;
    letGo = null;
    hooks.lost();
    release();
  }

  return {
    get holds() { return holds; },
    // Tries to take the turn for the record `key`; true when this tab has it.
    async start(key) {
      if (!supported) {
        holds = true;
        return true;
      }
      name = `glassmag-edit:${key}`;
      channel = new BroadcastChannel(name);
      channel.onmessage = onMessage;
      if (await hold({ ifAvailable: true })) return true;
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), kPageBeforeMs);
      const got = await hold({ signal: abort.signal }).catch(() => false);
      clearTimeout(timer);
      return got;
    },
    // What the page does when asked to hand over (save) and when the turn is lost.
    set hooks(given) { hooks = given; },
    // The page goes away, its last save asked for: the turn is free for the
    // next page (in this tab or another) once that save has landed, or once
    // the browser has ended this page, whichever comes first; either way the
    // next page's first read comes after the save.
    leave(saving) {
      if (!holds || letGo === null) return;
      holds = false;
      const release = letGo;
      letGo = null;
      saving.finally(release);
    },
    // The page came back from the browser's cache: its turn, if it is free.
    rejoin() {
      return supported && !holds ? hold({ ifAvailable: true }) : Promise.resolve(holds);
    },
    // Takes the turn from the tab that has it, once that tab has saved.
    async takeOver() {
      if (holds) return;
      const abort = new AbortController();
      const asked = hold({ signal: abort.signal }).catch(() => false);
      channel.postMessage('hand-over');
      const answered = await Promise.race([asked, new Promise((ok) => setTimeout(() => ok(null), kAnswerWithinMs))]);
      if (answered === true) return;
      abort.abort();
      if (holds) return;  // granted as the wait ran out
      await hold({ steal: true });
    },
  };
})();
