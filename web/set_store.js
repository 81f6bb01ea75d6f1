// The set being made, kept in the browser's own storage (IndexedDB) as it
// changes, so that a reload, a closed tab or a crash gives it back. Each
// site folder of an origin (a published site in its own folder) keeps its
// own: a list of names, { names, saved_ms }, under `making:FOLDER`, and each
// file's bytes under `making:FOLDER/file/NAME`.
//
// A file a record of its own: a save writes only the files that changed
// since the last one. That keeps the save as the page goes away small, and
// Chromium sends a small value at once, where a large one (over 64 KiB) is
// first made into a blob, asynchronously: too late for a page going away.
// Even a small one is lost when the tab is closed before its transaction
// finished: every change is therefore noted at once (set_journal.js) and
// the note laid over what IndexedDB gives.
'use strict';

const SetStore = (() => {
  const kDatabase = 'glassmag';
  const kStore = 'sets';
  const kLegacyKey = 'making';  // before each folder had its own record: { files: [[name, bytes], ...] }
  const folder = location.pathname.replace(/[^/]*$/, '');
  const key = `making:${folder}`;
  const fileKey = (name) => `${key}/file/${name}`;
  const allFiles = IDBKeyRange.bound(`${key}/file/`, `${key}/file/\uffff`);
  let opened = null;
  let database = null;  // once open: a save can start within the event that asks for it
  let legacy = false;   // the set came from the old record: the next save moves it
  let kept = new Map(); // name -> the bytes (the same object) last read or written
  const noteKey = `glassmag-${key}/last-changes`;
  let landed = new Map(); // name -> the bytes IndexedDB is known to hold
  let seq = 0;            // the last change noted (or read from a note)
  let noted = 0;          // the change the note in localStorage holds, 0 for none
  let latest = null;      // the set as last noted
  let era = 0;            // bumped when the set is dropped or the turn lost: older saves land as strangers
  let unnoted = 0;        // the last change not noted whole, until a save of it lands; 0 for none

  function note(files) {
    seq++;
    latest = files;
    const kept = SetJournal.write(noteKey, seq, files, landed);
    if (kept !== 'none') noted = seq;
    if (kept !== 'whole') unnoted = seq;
  }
  // A change only IndexedDB will hold (a large file, or a browser that
  // keeps no note) is lost if the page goes before its save lands: the
  // browser asks the user first.
  window.addEventListener('beforeunload', (event) => {
    if (unnoted === 0) return;
    event.preventDefault();
    event.returnValue = '';
  });
  // A save of change `saved` landed as `files`: a note of that change or an
  // earlier one (one the browser would not take again since) goes; a later
  // one is written again against what IndexedDB now holds.
  function saveLanded(saved, files, savedEra) {
    if (savedEra !== era) return;  // the note is not this save's to keep or drop any more
    landed = files;
    if (unnoted !== 0 && unnoted <= saved) unnoted = 0;
    if (noted !== 0 && noted <= saved) {
      SetJournal.drop(noteKey);
      noted = 0;
    } else if (noted > saved) {
      SetJournal.write(noteKey, noted, latest, landed);
    }
  }

  function open() {
    if (opened === null) {
      opened = new Promise((resolve, reject) => {
        const request = indexedDB.open(kDatabase, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(kStore);
        request.onsuccess = () => {
          database = request.result;
          resolve(database);
        };
        request.onerror = () => reject(request.error);
      });
    }
    return opened;
  }

  // Runs `work(store)` in one transaction, started at once when the database
  // is open (a page going away gives no time for another turn of the event
  // loop); resolves with what `work` returns once the transaction completed.
  function transact(mode, work) {
    const begin = (db) => new Promise((resolve, reject) => {
      const transaction = db.transaction(kStore, mode);
      const result = work(transaction.objectStore(kStore));
      transaction.oncomplete = () => resolve(result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
      // A write is committed at once (the page may be going away). Not a read:
      // Chromium then never answers a read of a large record.
      if (mode === 'readwrite' && transaction.commit) transaction.commit();
    });
    return database !== null ? begin(database) : open().then(begin);
  }

  // The list and its files, read in one transaction (so never half of a save).
  function readSet(store) {
    const found = { list: null, files: new Map() };
    const request = store.get(key);
    request.onsuccess = () => {
      found.list = request.result;
      for (const name of found.list ? found.list.names : []) {
        const file = store.get(fileKey(name));
        file.onsuccess = () => { if (file.result instanceof Uint8Array) found.files.set(name, file.result); };
      }
    };
    return found;
  }

  async function read(ownSite) {
    const found = await transact('readonly', readSet);
    const last = SetJournal.read(noteKey);
    landed = found.files;
    if (last !== null) {
      seq = noted = last.seq;
      return SetJournal.over(found.files, last);
    }
    if (found.list) return found.files;
    if (ownSite) return null;
    const old = await transact('readonly', (store) => {
      const request = store.get(kLegacyKey);
      return { get value() { return request.result; } };
    });
    legacy = Boolean(old.value);
    return legacy ? new Map(old.value.files) : null;
  }

  return {
    key,
    // The kept set as a Map, or null when there is none (or no storage).
    // `ownSite`: the page has a set of its own, so a set kept under the old
    // record (the magazine's, made elsewhere on this origin) is not its.
    async load(ownSite = false) {
      try {
        const files = await read(ownSite);
        kept = new Map(landed);
        latest = files;
        return files;
      } catch (error) {
        console.warn('glassmag: the browser\'s storage cannot be read:', error);
        return null;
      }
    },
    // Notes the set at once as the last change (see set_journal.js); every
    // change is noted before it is saved.
    note,
    // This tab stops keeping the set (another took the turn): a save of its
    // that lands later leaves the note alone.
    letGo() {
      era++;
      unnoted = 0;
    },
    // Whether a change waits for its save with no note to fall back on.
    get unsaved() { return unnoted !== 0; },
    // Writes the files that are not the very ones last read or written.
    save(files) {
      const saved = seq;
      const savedEra = era;
      const before = kept;
      const moving = legacy;
      const wrote = new Map(files);  // the set as asked for, not as it is when the save lands
      kept = wrote;
      legacy = false;
      return transact('readwrite', (store) => {
        if (moving) store.delete(kLegacyKey);
        for (const name of before.keys()) if (!files.has(name)) store.delete(fileKey(name));
        for (const [name, data] of files) if (before.get(name) !== data) store.put(data, fileKey(name));
        store.put({ names: [...files.keys()], saved_ms: Date.now() }, key);
      }).then(() => saveLanded(saved, wrote, savedEra), (error) => {
        kept = new Map();  // not known what landed: the next save writes everything
        throw error;
      });
    },
    clear() {
      era++;
      unnoted = 0;
      SetJournal.drop(noteKey);
      noted = 0;
      landed = new Map();
      const moving = legacy;
      legacy = false;
      kept = new Map();
      return transact('readwrite', (store) => {
        if (moving) store.delete(kLegacyKey);
        store.delete(allFiles);
        store.delete(key);
      });
    },
  };
})();
