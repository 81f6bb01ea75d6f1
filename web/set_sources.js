// Where the files of an own asset set come from, as sources the page reads
// one by one: a dropped folder, dropped or chosen files, a .zip (stored or
// deflated entries, inflated by the browser's DecompressionStream), a URL,
// or the set being made. Each file becomes a source
//   { name, size, read(cap), where }  where read gives its bytes, or null past
// `cap`, and `where` (zip entries) names the entry in findings,
// so that nothing larger than the catalogue allows is ever held in memory.
// Faults of the container itself come back as findings in the checker's form
//   FILE:PLACE: error: what (allowed)
'use strict';

const SetSources = (() => {
  const kZipEndSignature = 0x06054b50;
  const kZipCentralSignature = 0x02014b50;
  const kZipLocalSignature = 0x04034b50;
  const kZipEndBytes = 22;
  const kZipMaxComment = 65535;
  const kMaxEntries = 1000;

  const baseName = (path) => path.split('/').pop();
  // Folders a zip or a drop brings along that hold no set files.
  const ignored = (path) => path.startsWith('__MACOSX/') || baseName(path).startsWith('.');

  function finding(file, place, what, allowed) {
    return `${file}${place ? ':' + place : ''}: error: ${what}${allowed ? ' (' + allowed + ')' : ''}`;
  }

  // Bytes of a Blob or a stream of chunks, stopping past `cap`.
  async function readCapped(stream, cap) {
    const reader = stream.getReader();
    const chunks = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > cap) {
        reader.cancel().catch(() => {});
        return null;
      }
      chunks.push(value);
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }

  function fromFile(file, name) {
    return {
      name: baseName(name || file.name),
      size: file.size,
      read: (cap) => (file.size > cap ? Promise.resolve(null) : file.arrayBuffer().then((b) => new Uint8Array(b))),
    };
  }

  // The entries of a zip file as sources; `findings` gets what is wrong with it.
  function fromZip(bytes, zipName, findings) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    const lowest = Math.max(0, bytes.length - kZipEndBytes - kZipMaxComment);
    for (let i = bytes.length - kZipEndBytes; i >= lowest; i--) {
      if (view.getUint32(i, true) === kZipEndSignature) {
        end = i;
        break;
      }
    }
    if (end < 0) {
      findings.push(finding(zipName, '', 'not a zip file: no end of its central directory', 'a .zip of the set\'s files'));
      return [];
    }
    const count = view.getUint16(end + 10, true);
    const directoryBytes = view.getUint32(end + 12, true);
    const directoryAt = view.getUint32(end + 16, true);
    if (count > kMaxEntries || directoryAt + directoryBytes > end) {
      findings.push(finding(zipName, `byte ${end}`, `a central directory of ${count} entries at byte ${directoryAt} ` +
                            `that does not fit`, `at most ${kMaxEntries} entries inside the file`));
      return [];
    }
    const sources = [];
    let at = directoryAt;
    for (let n = 1; n <= count; n++) {
      const place = `entry ${n}`;
      if (at + 46 > end || view.getUint32(at, true) !== kZipCentralSignature) {
        findings.push(finding(zipName, place, 'broken central directory entry', 'a zip file as zip tools write it'));
        break;
      }
      const flags = view.getUint16(at + 8, true);
      const method = view.getUint16(at + 10, true);
      const packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameBytes = view.getUint16(at + 28, true);
      const extraBytes = view.getUint16(at + 30, true);
      const commentBytes = view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const path = new TextDecoder().decode(bytes.subarray(at + 46, Math.min(end, at + 46 + nameBytes)));
      at += 46 + nameBytes + extraBytes + commentBytes;
      if (path.endsWith('/') || ignored(path)) continue;
      const where = `${zipName}:${path}`;
      if (flags & 1) {
        findings.push(finding(where, '', 'encrypted', 'a zip without a password'));
        continue;
      }
      if (method !== 0 && method !== 8) {
        findings.push(finding(where, '', `compression method ${method}`, 'stored (0) or deflated (8)'));
        continue;
      }
      if (local + 30 > bytes.length || view.getUint32(local, true) !== kZipLocalSignature) {
        findings.push(finding(where, `byte ${local}`, 'no local header where the directory says', 'a zip file as zip tools write it'));
        continue;
      }
      const dataAt = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (dataAt + packed > bytes.length) {
        findings.push(finding(where, `byte ${dataAt}`, `${packed} bytes of data past the end of the zip`, ''));
        continue;
      }
      const data = bytes.subarray(dataAt, dataAt + packed);
      sources.push({
        name: baseName(path),
        where,
        size,  // as the zip says: checked again while inflating
        read: async (cap) => {
          if (method === 0) return data.length > cap ? null : data.slice();
          try {
            const out = await readCapped(new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')), cap);
            if (out !== null && out.length !== size) {
              findings.push(finding(where, '', `${out.length} bytes inflated, the zip says ${size}`, ''));
            }
            return out;
          } catch (error) {
            findings.push(finding(where, '', 'the deflated data is broken', 'a zip file as zip tools write it'));
            return new Uint8Array(0);
          }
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
