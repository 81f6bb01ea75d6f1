// Where the files of an own asset set come from, as sources the page reads
// one by one: a dropped folder, dropped or chosen files, a .zip (read by
// the module's own zip reader, web/zip_read.cpp), a URL, or the set being
// made. Each file becomes a source
//   { name, size, read(cap), where }  where read gives its bytes, or null past
// `cap`, and `where` (zip entries) names the entry in findings,
// so that nothing larger than the catalogue allows is ever held in memory.
// Faults of the container itself come back as findings in the checker's form
//   FILE:PLACE: error: what (allowed)
'use strict';

const SetSources = (() => {
  const kMaxEntries = 1000;  // of a dropped folder, as of a zip

  const baseName = (path) => path.split('/').pop();
  // Folders a drop brings along that hold no set files (the zip reader
  // passes over the same).
  const ignored = (path) => path.startsWith('__MACOSX/') || baseName(path).startsWith('.');

  function finding(file, place, what, allowed) {
    return `${file}${place ? ':' + place : ''}: error: ${what}${allowed ? ' (' + allowed + ')' : ''}`;
  }

  function fromFile(file, name) {
    return {
      name: baseName(name || file.name),
      size: file.size,
      read: (cap) => (file.size > cap ? Promise.resolve(null) : file.arrayBuffer().then((b) => new Uint8Array(b))),
    };
  }

  // The entries of a zip file as sources, read by the module's own zip
  // reader (web/zip_read.cpp); `findings` gets what is wrong with it.
  let zipModule = null;
  let withText = null;  // the page's: a string on the module's stack for one call
  function fromZip(bytes, zipName, findings) {
    const m = zipModule;
    const said = () => m.UTF8ToString(m._glassmag_zip_findings()).split('\n').filter(Boolean);
    m.HEAPU8.set(bytes, m._glassmag_zip_begin(bytes.length));
    // A direct call, as every call the page makes into its module: ccall
    // does not mix with a run paused in the middle of the program (the
    // run's worker, taking a set that way, never ran it).
    const count = withText(zipName, (name) => m._glassmag_zip_list(name));
    findings.push(...said());
    const sources = [];
    for (let i = 0; i < count; i++) {
      sources.push({
        name: m.UTF8ToString(m._glassmag_zip_entry_name(i)),
        where: m.UTF8ToString(m._glassmag_zip_entry_where(i)),
        size: m._glassmag_zip_entry_size(i),  // as the zip says: checked again while inflating
        read: (cap) => {
          const taken = m._glassmag_zip_read(i, cap) === 1;
          findings.push(...said());
          if (!taken) return Promise.resolve(null);
          const at = m._glassmag_zip_data();
          return Promise.resolve(m.HEAPU8.slice(at, at + m._glassmag_zip_data_size()));
        },
      });
    }
    return sources;
  }

  // The sources of a drop or a choice of files: one .zip, a folder, or files.
  async function fromItems(files, entries, findings) {
    if (files.length === 1 && /\.zip$/i.test(files[0].name)) {
      const bytes = new Uint8Array(await files[0].arrayBuffer());
      return fromZip(bytes, files[0].name, findings);
    }
    const sources = [];
    for (const entry of entries) {
      if (entry && entry.isDirectory) {
        for (const child of await folderEntries(entry)) {
          if (child.isFile && !ignored(child.name)) sources.push(fromFile(await new Promise((ok, fail) => child.file(ok, fail)), child.name));
        }
      }
    }
    if (sources.length > 0) return sources;
    return files.filter((file) => !ignored(file.name)).map((file) => fromFile(file));
  }

  async function folderEntries(directory) {
    const reader = directory.createReader();
    const all = [];
    for (;;) {
      const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
      if (batch.length === 0) return all;
      all.push(...batch);
      if (all.length > kMaxEntries) return all;
    }
  }

  // Each of these takes what it needs at once (a drop's items go away when
  // its event ends) and gives a function (findings) => Promise of sources.
  return {
    fromZip,
    finding,
    // The module whose zip reader reads the zips (the page's own), and the
    // page's way of handing it a string.
    useModule(m, text) {
      zipModule = m;
      withText = text;
    },
    // Files held in memory (the set being made): name -> Uint8Array.
    fromMap(files) {
      const sources = [...files].map(([name, data]) => ({
        name, size: data.length, read: (cap) => Promise.resolve(data.length > cap ? null : data),
      }));
      return () => Promise.resolve(sources);
    },
    // A drop: folders are read one level deep.
    fromDrop(dataTransfer) {
      const items = [...(dataTransfer.items || [])];
      const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
      const files = [...dataTransfer.files];
      return (findings) => fromItems(files, entries, findings);
    },
    fromFileList(fileList) {
      const files = [...fileList];
      return (findings) => fromItems(files, [], findings);
    },
    // A .zip at a URL (a site built with a set inside, or a test).
    fromUrl(url) {
      return async (findings) => {
        const response = await fetch(url);
        if (!response.ok) {
          findings.push(finding(url, '', `cannot be fetched: HTTP ${response.status}`, ''));
          return [];
        }
        return fromZip(new Uint8Array(await response.arrayBuffer()), baseName(url), findings);
      };
    },
  };
})();
