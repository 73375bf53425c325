// Writes small compound files for the reader's tests: 512-byte sectors (or any shift), streams
// below the cutoff in the mini stream, and header fields the tests may overwrite afterwards.

export interface StreamSpec {
  name: string;
  data: Uint8Array;
}

const FREE = 0xffffffff;
const END = 0xfffffffe;
const FATSECT = 0xfffffffd;

export function buildCompoundFile(streams: StreamSpec[], cutoff = 4096): Uint8Array {
  const sectorSize = 512;
  const miniSize = 64;
  const sectors: Uint8Array[] = [];
  const fat: number[] = [];
  /** Appends `data` as a chain of sectors; returns its first sector (END when empty). */
  const chain = (data: Uint8Array): number => {
    const count = Math.ceil(data.length / sectorSize);
    if (count === 0) return END;
    const first = sectors.length;
    for (let i = 0; i < count; i++) {
      const s = new Uint8Array(sectorSize);
      s.set(data.subarray(i * sectorSize, (i + 1) * sectorSize));
      sectors.push(s);
      fat.push(i === count - 1 ? END : first + i + 1);
    }
    return first;
  };

  // Small streams go into the mini stream, 64 bytes a mini sector.
  const mini: number[] = [];
  const miniChunks: Uint8Array[] = [];
  const starts = streams.map(({ data }) => {
    if (data.length >= cutoff) return -1;
    const count = Math.ceil(data.length / miniSize);
    if (count === 0) return END;
    const first = mini.length;
    for (let i = 0; i < count; i++) {
      const chunk = new Uint8Array(miniSize);
      chunk.set(data.subarray(i * miniSize, (i + 1) * miniSize));
      miniChunks.push(chunk);
      mini.push(i === count - 1 ? END : first + i + 1);
    }
    return first;
  });
  const miniStream = concat(miniChunks);
  const bigStarts = streams.map(({ data }, i) => (starts[i] === -1 ? chain(data) : starts[i]));
  const miniStart = chain(miniStream);
  const miniFatBytes = u32s(mini.length ? padTo(mini, sectorSize / 4) : []);
  const miniFatStart = chain(miniFatBytes);

  const dir = new Uint8Array(128 * (streams.length + 1));
  const entry = (i: number, name: string, type: number, start: number, size: number) => {
    const at = i * 128;
    for (let k = 0; k < name.length; k++) {
      dir[at + 2 * k] = name.charCodeAt(k) & 0xff;
      dir[at + 2 * k + 1] = name.charCodeAt(k) >> 8;
    }
    const view = new DataView(dir.buffer);
    view.setUint16(at + 64, (name.length + 1) * 2, true);
    dir[at + 66] = type;
    dir[at + 67] = 1; // black
    view.setUint32(at + 68, FREE, true); // left sibling
    view.setUint32(at + 72, type === 5 || i === streams.length ? FREE : i + 1, true); // right
    view.setUint32(at + 76, type === 5 && streams.length ? 1 : FREE, true); // child
    view.setUint32(at + 116, start, true);
    view.setUint32(at + 120, size, true);
  };
  entry(0, 'Root Entry', 5, miniStream.length ? miniStart : END, miniStream.length);
  streams.forEach((s, i) => entry(i + 1, s.name, 2, bigStarts[i], s.data.length));
  const dirStart = chain(dir);

  // The FAT describes itself too: find how many sectors it needs, counting its own.
  let fatSectors = 0;
  while (Math.ceil((fat.length + fatSectors) / (sectorSize / 4)) > fatSectors) fatSectors++;
  const firstFat = sectors.length;
  for (let i = 0; i < fatSectors; i++) fat.push(FATSECT);
  const fatBytes = u32s(padTo(fat, (sectorSize / 4) * fatSectors));
  for (let i = 0; i < fatSectors; i++)
    sectors.push(fatBytes.subarray(i * sectorSize, (i + 1) * sectorSize));

  const header = new Uint8Array(512);
  const h = new DataView(header.buffer);
  header.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  h.setUint16(24, 0x3e, true);
  h.setUint16(26, 3, true);
  h.setUint16(28, 0xfffe, true);
  h.setUint16(30, 9, true);
  h.setUint16(32, 6, true);
  h.setUint32(44, fatSectors, true);
  h.setUint32(48, dirStart, true);
  h.setUint32(56, cutoff, true);
  h.setUint32(60, mini.length ? miniFatStart : END, true);
  h.setUint32(64, mini.length ? miniFatBytes.length / sectorSize : 0, true);
  h.setUint32(68, END, true);
  h.setUint32(72, 0, true);
  for (let i = 0; i < 109; i++) h.setUint32(76 + 4 * i, i < fatSectors ? firstFat + i : FREE, true);
  return concat([header, ...sectors]);
}

function padTo(values: number[], multiple: number): number[] {
  const out = [...values];
  while (out.length % multiple !== 0 || out.length === 0) out.push(FREE);
  return out;
}

function u32s(values: number[]): Uint8Array {
  const out = new Uint8Array(values.length * 4);
  const view = new DataView(out.buffer);
  values.forEach((v, i) => view.setUint32(i * 4, v >>> 0, true));
  return out;
}

export function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export const utf16 = (text: string) => {
  const out = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) {
    out[2 * i] = text.charCodeAt(i) & 0xff;
    out[2 * i + 1] = text.charCodeAt(i) >> 8;
  }
  return out;
};

export const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** Sets header (or any) fields of a built file: [offset, u16 | u32, value]. */
export function patch(bytes: Uint8Array, fields: [number, 16 | 32, number][]): Uint8Array {
  const out = bytes.slice();
  const view = new DataView(out.buffer);
  for (const [at, bits, value] of fields)
    if (bits === 16) view.setUint16(at, value, true);
    else view.setUint32(at, value >>> 0, true);
  return out;
}
