// The set being made, kept in the browser's own storage (IndexedDB) as it
// changes, so that a reload, a closed tab or a crash gives it back. One
// record: { files: [[name, Uint8Array], ...], saved_ms }.
'use strict';

const SetStore = (() => {
  const kDatabase = 'glassmag';
  const kStore = 'sets';
  const kKey = 'making';
  let opened = null;

  function open() {
    if (opened === null) {
      opened = new Promise((resolve, reject) => {
        const request = indexedDB.open(kDatabase, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(kStore);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    }
    return opened;
  }

  async function transact(mode, work) {
    const db = await open();
    return new Promise((resolve, reject) => {
      const transaction = db.transaction(kStore, mode);
      const request = work(transaction.objectStore(kStore));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  }

  return {
    // The kept set as a Map, or null when there is none (or no storage).
    async load() {
      try {
        const record = await transact('readonly', (store) => store.get(kKey));
        return record ? new Map(record.files) : null;
      } catch (error) {
        console.warn('glassmag: the browser\'s storage cannot be read:', error);
        return null;
      }
    },
    save(files) {
      return transact('readwrite', (store) => store.put({ files: [...files], saved_ms: Date.now() }, kKey));
    },
    clear() {
      return transact('readwrite', (store) => store.delete(kKey));
    },
  };
})();
