// Reads single parts of a workbook package (a ZIP archive) without unpacking the rest: the
// central directory names every part with its declared sizes, and a part is inflated only up to
// the size it declares.

export interface ZipEntry {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

/** A part declaring more than this is not read at all. */
export const PART_LIMIT = 64 * 1024 * 1024;
/** A package whose parts together declare more than this is not previewed. */
export const PACKAGE_LIMIT = 512 * 1024 * 1024;
export const TOO_LARGE_TEXT = '文件解压后超过 512 MB，为避免占用过多内存已停止预览。';

const EOCD = 0x06054b50;
const CENTRAL = 0x02014b50;

const viewOf = (bytes: Uint8Array) =>
  new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/**
 * The central directory's entries, or null when the bytes hold no end record (not a ZIP). The end
 * record is searched from 22 bytes before the end back over the longest possible comment.
 */
export function zipEntries(bytes: Uint8Array): ZipEntry[] | null {
  if (bytes.length < 22) return null;
  const view = viewOf(bytes);
  let end = -1;
  const last = bytes.length - 22;
  for (let at = last; at >= 0 && at >= last - 65535; at--) {
    if (view.getUint32(at, true) === EOCD) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const dirSize = view.getUint32(end + 12, true);
  let at = view.getUint32(end + 16, true);
  const stop = Math.min(bytes.length, at + dirSize);
  const entries: ZipEntry[] = [];
  const utf8 = new TextDecoder();
  while (at + 46 <= stop && view.getUint32(at, true) === CENTRAL) {
    const nameLength = view.getUint16(at + 28, true);
    const nameEnd = Math.min(bytes.length, at + 46 + nameLength);
    entries.push({
      name: utf8.decode(bytes.subarray(at + 46, nameEnd)),
      method: view.getUint16(at + 10, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      localOffset: view.getUint32(at + 42, true),
    });
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return entries;
}

/** What the parts together declare once unpacked (a ZIP64 marker counts as too much). */
export function declaredTotal(entries: ZipEntry[]): number {
  let total = 0;
  for (const entry of entries)
    total += entry.size === 0xffffffff ? Number.MAX_SAFE_INTEGER : entry.size;
  return total;
}

/** Inflates raw Deflate data, stopping once `limit` bytes have come out. */
async function inflateUpTo(data: Uint8Array, limit: number): Promise<Uint8Array> {
  const out = new Uint8Array(limit);
  let filled = 0;
  const stream = new Blob([data as Uint8Array<ArrayBuffer>])
    .stream()
    .pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  try {
    while (filled < limit) {
      const { done, value } = await reader.read();
      if (done) break;
      const take = Math.min(value.length, limit - filled);
      out.set(value.subarray(0, take), filled);
      filled += take;
    }
  } finally {
    // Whatever the stream still holds is never inflated.
    reader.cancel().catch(() => {});
  }
  return out.subarray(0, filled);
}

/**
 * One part of the package as text, or null when it is absent, declares more than PART_LIMIT, uses
 * another method than stored or Deflate, or cannot be read.
 */
export async function readPart(
  bytes: Uint8Array,
  entries: ZipEntry[],
  name: string,
): Promise<string | null> {
  const entry = entries.find((e) => e.name === name);
  if (!entry || entry.size > PART_LIMIT) return null;
  try {
    const view = viewOf(bytes);
    const local = entry.localOffset;
    if (local + 30 > bytes.length) return null;
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (start > bytes.length) return null;
    const data = bytes.subarray(start, Math.min(bytes.length, start + entry.compressedSize));
    let raw: Uint8Array;
    if (entry.method === 0) raw = data.subarray(0, entry.size);
    else if (entry.method === 8) raw = await inflateUpTo(data, entry.size);
    else return null;
    return new TextDecoder().decode(raw);
  } catch {
    return null;
  }
}
