// ZIP archives for the record's files: the pupil's page packs its two CSV files into one file to
// send ("Kirim ke guru", record.js), the teacher's page takes such files in (hasil.js). Written
// entries are stored (method 0) with their CRC-32; read entries may be stored or deflated (an
// archive packed again on a computer), the latter where the browser can inflate.
'use strict';

(() => {
  const kCrcTable = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // MS-DOS time and date of a local Date, as the entries carry them.
  function dosTime(d) {
    return (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1);
  }
  function dosDate(d) {
    return (Math.max(0, d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate();
  }

  // The archive of entries [{ name, data: Uint8Array }] (names UTF-8), dated `when`.
  function make(entries, when = new Date()) {
    const utf8 = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    for (const e of entries) {
      const name = utf8.encode(e.name);
      const crc = crc32(e.data);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);       // version needed: 2.0
      local.setUint16(6, 0x0800, true);   // the name is UTF-8
      local.setUint16(8, 0, true);        // stored
      local.setUint16(10, dosTime(when), true);
      local.setUint16(12, dosDate(when), true);
      local.setUint32(14, crc, true);
      local.setUint32(18, e.data.length, true);
      local.setUint32(22, e.data.length, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(new Uint8Array(local.buffer), name, e.data);
      const dir = new DataView(new ArrayBuffer(46));
      dir.setUint32(0, 0x02014b50, true);
      dir.setUint16(4, 20, true);
      dir.setUint16(6, 20, true);
      dir.setUint16(8, 0x0800, true);
      dir.setUint16(10, 0, true);
      dir.setUint16(12, dosTime(when), true);
      dir.setUint16(14, dosDate(when), true);
      dir.setUint32(16, crc, true);
      dir.setUint32(20, e.data.length, true);
      dir.setUint32(24, e.data.length, true);
      dir.setUint16(28, name.length, true);
      dir.setUint32(42, offset, true);
      central.push(new Uint8Array(dir.buffer), name);
      offset += 30 + name.length + e.data.length;
    }
    const centralSize = central.reduce((n, p) => n + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: 'application/zip' });
  }

  // True for bytes that start as an archive does.
  function looksLikeZip(b) {
    return b.length >= 4 && b[0] === 0x50 && b[1] === 0x4B &&
           ((b[2] === 3 && b[3] === 4) || (b[2] === 5 && b[3] === 6));
  }

  // An entry larger than this, unpacked, is refused (a damaged or hostile archive).
  const kMaxEntryBytes = 512 * 1024 * 1024;

  async function inflateRaw(bytes) {
    if (typeof DecompressionStream === 'undefined') throw new Error('cara pemadatan 8 tidak didukung peramban ini');
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The entries of an archive's bytes: [{ name, data }] (name as in the archive, folders and
  // all); throws an Error with an Indonesian message for what is no archive or is damaged.
  async function read(b) {
    const view = new DataView(b.buffer, b.byteOffset, b.byteLength);
    let end = -1;
    for (let at = b.length - 22; at >= 0 && b.length - at <= 22 + 65535; --at) {
      if (view.getUint32(at, true) === 0x06054b50 && at + 22 + view.getUint16(at + 20, true) === b.length) {
        end = at;
        break;
      }
    }
    if (end < 0) throw new Error('bukan arsip ZIP');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const names = new TextDecoder();
    const out = [];
    for (let i = 0; i < count; ++i) {
      if (at + 46 > end || view.getUint32(at, true) !== 0x02014b50) throw new Error('arsip ZIP rusak');
      const method = view.getUint16(at + 10, true);
      const crc = view.getUint32(at + 16, true);
      const packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const local = view.getUint32(at + 42, true);
      if (at + 46 + nameLength > end) throw new Error('arsip ZIP rusak');
      const name = names.decode(b.subarray(at + 46, at + 46 + nameLength));
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      if (local + 30 > b.length || view.getUint32(local, true) !== 0x04034b50) throw new Error(`${name}: arsip ZIP rusak`);
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (start + packed > b.length) throw new Error(`${name}: arsip ZIP terpotong`);
      if (size > kMaxEntryBytes) throw new Error(`${name}: terlalu besar`);
      const bytes = b.subarray(start, start + packed);
      let data;
      if (method === 0) data = bytes;
      else if (method === 8) data = await inflateRaw(bytes);
      else throw new Error(`${name}: cara pemadatan ${method} tidak dikenal`);
      if (data.length !== size || crc32(data) !== crc) throw new Error(`${name}: isinya rusak`);
      out.push({ name, data });
    }
    return out;
  }

  window.KalibagiZip = { crc32, make, read, looksLikeZip };
})();
