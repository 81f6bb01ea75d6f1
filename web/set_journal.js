// The last keystrokes of the set being made, kept where a page going away
// cannot lose them. IndexedDB alone does not do: when a tab is closed (or
// its page crashes), Chromium aborts the page's transactions that have not
// finished, the save asked for as the page went away among them. The
// browser's localStorage is written at once, so every change is also noted
// there, synchronously: the files that differ from what IndexedDB is known
// to hold, and the list of names. Once a save of that very state has
// landed in IndexedDB the note is dropped; a page that finds one lays it
// over what IndexedDB gave.
//
// A note holds whole files as strings of one character per byte; files
// larger than kNotedFileBytes (a song, seldom changed and never by typing)
// are left to IndexedDB: until such a change has landed there, the page
// asks before it goes away (set_store.js).
'use strict';

const SetJournal = (() => {
  const kNotedFileBytes = 512 * 1024;
  const kChunkBytes = 0x8000;  // String.fromCharCode takes its bytes as arguments

  function toText(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += kChunkBytes) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + kChunkBytes));
    }
    return text;
  }
  function toBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  function storage() {
    try {
      return window.localStorage;
    } catch (error) {  // storage switched off for this site
      return null;
    }
  }

  return {
    // Notes `files` (name -> bytes) as change `seq`: each file that is not
    // the very one in `landed` (what IndexedDB holds). 'whole' when the note
    // holds the whole change, 'partly' when a file too large was left out,
    // 'none' when the browser would not keep it (no storage, or full).
    write(key, seq, files, landed) {
      const store = storage();
      if (store === null) return 'none';
      const changed = {};
      let whole = true;
      for (const [name, data] of files) {
        if (landed.get(name) === data) continue;
        if (data.length <= kNotedFileBytes) changed[name] = toText(data);
        else whole = false;
      }
      try {
        store.setItem(key, JSON.stringify({ seq, names: [...files.keys()], files: changed }));
        return whole ? 'whole' : 'partly';
      } catch (error) {
        console.warn('glassmag: the last changes could not be noted in the browser:', error);
        return 'none';
      }
    },
    // The note under `key`: { seq, names, files: Map } or null.
    read(key) {
      const store = storage();
      let note = null;
      try {
        note = store === null ? null : JSON.parse(store.getItem(key));
      } catch (error) {
        console.warn('glassmag: a damaged note of the last changes is ignored:', error);
      }
      if (note === null || typeof note !== 'object' || !Array.isArray(note.names)) return null;
      const files = new Map();
      for (const [name, text] of Object.entries(note.files || {})) {
        if (typeof text === 'string') files.set(name, toBytes(text));
      }
      return { seq: Number(note.seq) || 0, names: note.names.map(String), files };
    },
    drop(key) {
      const store = storage();
      if (store === null) return;
      try {
        store.removeItem(key);
      } catch (error) {
        console.warn('glassmag: the note of the last changes could not be dropped:', error);
      }
    },
    // The set `files` read from IndexedDB with the note laid over it.
    over(files, note) {
      const result = new Map();
      for (const name of note.names) {
        const data = note.files.has(name) ? note.files.get(name) : files.get(name);
        if (data !== undefined) result.set(name, data);
      }
      return result;
    },
  };
})();
