// A small reader of compound files (the container of legacy .doc, .ppt and .xls documents).
// Every count in the header is untrusted: each list, chain and buffer is bounded by the file's own
// length, so a damaged or hostile file costs work in proportion to its size and never loops.

export const NOT_OLE = 'not an OLE2 compound document';
const SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

export const FREESECT = 0xffffffff;
export const ENDOFCHAIN = 0xfffffffe;
/** Any sector number from here up is a marker, never a sector. */
const SPECIAL = 0xffffff00;
const MAX_CHAIN_STEPS = 100_000;
const MAX_DIRECTORY_SECTORS = 1000;
/** Sector shifts above this would mean sectors larger than any real file uses. */
const MAX_SHIFT = 16;

export const ENTRY_STREAM = 2;
export const ENTRY_ROOT = 5;

export interface OleEntry {
  name: string;
  /** 2 = stream, 5 = root; other values are storages or unused slots. */
  type: number;
  start: number;
  size: number;
}

export interface OleFile {
  bytes: Uint8Array;
  sectorSize: number;
  miniSectorSize: number;
  miniCutoff: number;
  fat: Uint32Array;
  miniFat: Uint32Array;
  miniStream: Uint8Array;
  entries: OleEntry[];
  /** Sectors, entries and chain steps visited so far: what reading the file has cost. */
  work: { steps: number };
}

/** Whether `bytes` start with the compound file signature. */
export function isOleFile(bytes: Uint8Array): boolean {
  return bytes.length >= 8 && SIGNATURE.every((b, i) => bytes[i] === b);
}

const u16 = (b: Uint8Array, at: number) => (at + 2 <= b.length ? b[at] | (b[at + 1] << 8) : 0);
const u32 = (b: Uint8Array, at: number) =>
  at + 4 <= b.length ? (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0 : 0;

export { u16 as readU16, u32 as readU32 };

/** Opens a compound file; throws NOT_OLE for anything without the signature or with absurd sectors. */
export function openOle(bytes: Uint8Array): OleFile {
  if (!isOleFile(bytes)) throw new Error(NOT_OLE);
  const sectorShift = u16(bytes, 30);
  const miniShift = u16(bytes, 32);
  if (sectorShift > MAX_SHIFT || miniShift > MAX_SHIFT) throw new Error(NOT_OLE);
  const sectorSize = 2 ** sectorShift;
  const miniSectorSize = 2 ** miniShift;
  const miniCutoff = u32(bytes, 56);
  const fatCount = u32(bytes, 44);
  const firstDirectory = u32(bytes, 48);
  const firstMiniFat = u32(bytes, 60);
  const miniFatCount = u32(bytes, 64);
  const firstDifat = u32(bytes, 68);
  const difatCount = u32(bytes, 72);
  const work = { steps: 0 };
  const sectorAt = (n: number) => (n + 1) * sectorSize;

  // The FAT's own sectors: header entries, then the DIFAT chain, then (when the header counts
  // more) the sectors after the first, assumed to lie together. Never more than the file holds.
  const maxFatSectors = Math.floor(bytes.length / sectorSize);
  const fatSectors: number[] = [];
  for (let i = 0; i < 109 && fatSectors.length < maxFatSectors; i++) {
    const n = u32(bytes, 76 + i * 4);
    if (n === FREESECT) break;
    fatSectors.push(n);
  }
  const perDifat = sectorSize / 4 - 1;
  let difat = firstDifat;
  for (let d = 0; d < difatCount && difat !== FREESECT && fatSectors.length < maxFatSectors; d++) {
    work.steps++;
    const base = sectorAt(difat);
    if (base >= bytes.length) break;
    let i = 0;
    for (; i < perDifat && fatSectors.length < maxFatSectors; i++) {
      const n = u32(bytes, base + i * 4);
      if (n === FREESECT) break;
      fatSectors.push(n);
    }
    work.steps += i;
    difat = u32(bytes, base + perDifat * 4);
  }
  if (fatSectors.length > 0) {
    const first = fatSectors[0];
    const wanted = Math.min(fatCount, maxFatSectors);
    for (let i = fatSectors.length; i < wanted; i++) fatSectors.push(first + i);
  }

  const perSector = Math.floor(sectorSize / 4);
  const fat = new Uint32Array(fatSectors.length * perSector);
  fatSectors.forEach((n, k) => {
    work.steps++;
    const base = sectorAt(n);
    if (base >= bytes.length) return;
    const end = Math.min(base + perSector * 4, bytes.length);
    const view = bytes.subarray(base, end);
    for (let i = 0; i * 4 + 4 <= view.length; i++) fat[k * perSector + i] = u32(view, i * 4);
  });

  // The directory: every 128-byte slot of its chain, empty slots included.
  const entries: OleEntry[] = [];
  let dir = firstDirectory;
  for (let s = 0; s < MAX_DIRECTORY_SECTORS; s++) {
    if (dir >= SPECIAL || dir >= fat.length) break;
    work.steps++;
    const base = sectorAt(dir);
    for (let at = base; at + 128 <= base + sectorSize && at + 128 <= bytes.length; at += 128)
      entries.push(readEntry(bytes, at));
    dir = fat[dir];
  }

  const ole: OleFile = {
    bytes,
    sectorSize,
    miniSectorSize,
    miniCutoff,
    fat,
    miniFat: new Uint32Array(0),
    miniStream: new Uint8Array(0),
    entries,
    work,
  };
  const root = entries.find((e) => e.type === ENTRY_ROOT);
  if (root) ole.miniStream = readChain(ole, root.start, root.size, false);
  if (miniFatCount > 0) {
    const table = readChain(
      ole,
      firstMiniFat,
      Math.min(miniFatCount * sectorSize, bytes.length),
      false,
    );
    ole.miniFat = new Uint32Array(Math.floor(table.length / 4));
    for (let i = 0; i < ole.miniFat.length; i++) ole.miniFat[i] = u32(table, i * 4);
  }
  return ole;
}

function readEntry(bytes: Uint8Array, at: number): OleEntry {
  const nameLength = u16(bytes, at + 64);
  let name = '';
  if (nameLength >= 2) {
    const units = Math.min(Math.floor((nameLength - 2) / 2), 32);
    for (let i = 0; i < units; i++) name += String.fromCharCode(u16(bytes, at + i * 2));
  }
  return { name, type: bytes[at + 66], start: u32(bytes, at + 116), size: u32(bytes, at + 120) };
}

/**
 * Reads a chain into a zero-filled buffer of the declared size (capped by what the source can
 * hold): from the mini stream with the mini FAT when `mini`, else from the file with the FAT.
 */
function readChain(ole: OleFile, start: number, size: number, mini: boolean): Uint8Array {
  const source = mini ? ole.miniStream : ole.bytes;
  const table = mini ? ole.miniFat : ole.fat;
  const unit = mini ? ole.miniSectorSize : ole.sectorSize;
  const offset = (n: number) => (mini ? n * unit : (n + 1) * unit);
  const out = new Uint8Array(Math.min(size, source.length));
  let filled = 0;
  let sector = start;
  for (let step = 0; step < MAX_CHAIN_STEPS && filled < out.length; step++) {
    if (sector >= SPECIAL || sector >= table.length) break;
    ole.work.steps++;
    const from = offset(sector);
    const take = Math.min(unit, out.length - filled);
    if (from < source.length)
      out.set(source.subarray(from, Math.min(from + take, source.length)), filled);
    filled += take;
    sector = table[sector];
  }
  return out;
}

/** The stream of an entry: through the mini stream when it is smaller than the cutoff. */
export function readEntryStream(ole: OleFile, entry: OleEntry): Uint8Array {
  return readChain(ole, entry.start, entry.size, entry.size < ole.miniCutoff);
}

/** The first stream entry of that name, compared without regard to case. */
export function findStream(ole: OleFile, name: string): OleEntry | null {
  const wanted = name.toLowerCase();
  return (
    ole.entries.find((e) => e.type === ENTRY_STREAM && e.name.toLowerCase() === wanted) ?? null
  );
}

export function readStream(ole: OleFile, name: string): Uint8Array | null {
  const entry = findStream(ole, name);
  return entry ? readEntryStream(ole, entry) : null;
}

export function streamNames(ole: OleFile): string[] {
  return ole.entries.filter((e) => e.type === ENTRY_STREAM).map((e) => e.name);
}

/** The characters both Word and PowerPoint text count as plausible: ASCII, CJK and their punctuation. */
export function plausibleCommonUnit(c: number): boolean {
  return (
    (c >= 32 && c <= 126) ||
    (c >= 0x4e00 && c <= 0x9fff) ||
    (c >= 0xff00 && c <= 0xffef) ||
    (c >= 0x3000 && c <= 0x303f)
  );
}

// Windows-1252's 0x80–0x9F; U+FFFD where the code page defines nothing.
const CP1252_HIGH = [
  0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039,
  0x0152, 0xfffd, 0x017d, 0xfffd, 0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178,
];

const CP1252 = Uint16Array.from({ length: 256 }, (_, b) =>
  b >= 0x80 && b < 0xa0 ? CP1252_HIGH[b - 0x80] : b,
);
const utf16Decoder = new TextDecoder('utf-16le');

/** 8-bit text as Windows-1252. */
export function decodeCp1252(bytes: Uint8Array): string {
  const units = new Uint16Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) units[i] = CP1252[bytes[i]];
  return unitsText(units);
}

const littleEndian = new Uint8Array(Uint16Array.of(1).buffer)[0] === 1;

/** UTF-16LE code units of `bytes` (a last odd byte is ignored); a view when the bytes allow it. */
export function utf16Units(bytes: Uint8Array): Uint16Array {
  const count = bytes.length >> 1;
  if (littleEndian && bytes.byteOffset % 2 === 0)
    return new Uint16Array(bytes.buffer, bytes.byteOffset, count);
  const units = new Uint16Array(count);
  for (let i = 0; i < count; i++) units[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
  return units;
}

/** The units as a string (a lone surrogate becomes U+FFFD). */
export function unitsText(units: Uint16Array): string {
  return utf16Decoder.decode(units);
}
