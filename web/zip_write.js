// Zip files for the make panel's downloads: entries deflated by the
// browser's CompressionStream where that makes them smaller, else stored;
// no data descriptors, no zip64 (a set and the site are far below 4 GB).
'use strict';

const ZipWrite = (() => {
  const kCrcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();
  // 1980-01-01 00:00, the earliest DOS time: the same files give the same zip.
  const kDosDate = (0 << 9) | (1 << 5) | 1;

  function crc32(bytes) {
    let crc = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; i++) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return (crc ^ 0xFFFFFFFF) >>> 0;
  }

  async function deflate(bytes) {
    if (typeof CompressionStream === 'undefined') return null;
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    } catch (error) {
      return null;  // a browser without deflate-raw: stored
    }
  }

  // entries: [[path, Uint8Array], ...] -> Uint8Array of the zip.
  async function make(entries) {
    const parts = [];
    const directory = [];
    let offset = 0;
    for (const [path, data] of entries) {
      const name = new TextEncoder().encode(path);
      const packed = await deflate(data);
      const deflated = packed !== null && packed.length < data.length;
      const body = deflated ? packed : data;
      const crc = crc32(data);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, 0x0800, true);  // names in UTF-8
      local.setUint16(8, deflated ? 8 : 0, true);
      local.setUint16(12, kDosDate, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, body.length, true);
      local.setUint32(22, data.length, true);
      local.setUint16(26, name.length, true);
      const central = new DataView(new ArrayBuffer(46));
      central.setUint32(0, 0x02014b50, true);
      central.setUint16(4, 20, true);
      central.setUint16(6, 20, true);
      central.setUint16(8, 0x0800, true);
      central.setUint16(10, deflated ? 8 : 0, true);
      central.setUint16(14, kDosDate, true);
      central.setUint32(16, crc, true);
      central.setUint32(20, body.length, true);
      central.setUint32(24, data.length, true);
      central.setUint16(28, name.length, true);
      central.setUint32(38, 0o100644 << 16, true);  // a plain file, rw-r--r--
      central.setUint32(42, offset, true);
      parts.push(new Uint8Array(local.buffer), name, body);
      directory.push(new Uint8Array(central.buffer), name);
      offset += 30 + name.length + body.length;
    }
    const directoryBytes = directory.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, directoryBytes, true);
    end.setUint32(16, offset, true);
    const all = parts.concat(directory, [new Uint8Array(end.buffer)]);
    const out = new Uint8Array(offset + directoryBytes + 22);
    let at = 0;
    for (const part of all) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  // Hands `bytes` to the browser as a download called `name`.
  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/zip' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }

  return { make, download, crc32 };
})();
