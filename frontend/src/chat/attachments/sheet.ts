// Reading a workbook away from the page: a fresh module worker per file that answers rows of
// strings only and is ended afterwards, with a time limit. Workbooks are attacker-controlled files
// and the parser has published advisories for crafted ones, so nothing it builds reaches the page
// but plain strings.

export interface SheetData {
  name: string;
  /** The used size, from the cells present (not the size the file declares). */
  rowCount: number;
  columnCount: number;
  /** The first rows, every cell a string. */
  rows: string[][];
}

export interface SheetLimits {
  maxRows: number;
  /** Columns kept per row (the count above is still the full one). */
  maxColumns: number;
}

export type SheetAnswer = { ok: true; sheets: SheetData[] } | { ok: false; error: string };

export const SHEET_TIME_LIMIT_MS = 20_000;
export const SHEET_MAX_UNPACKED = 512 * 1024 * 1024;

export class SheetError extends Error {
  constructor(
    message: string,
    readonly reason: 'timeout' | 'too-large' | 'failed',
  ) {
    super(message);
  }
}

/** Parses `bytes` in a throw-away worker; rejects with a SheetError. */
export function readWorkbook(
  bytes: ArrayBuffer,
  limits: SheetLimits,
  timeLimitMs = SHEET_TIME_LIMIT_MS,
): Promise<SheetData[]> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./sheetWorker.ts', import.meta.url), { type: 'module' });
    const timer = setTimeout(() => {
      worker.terminate();
      reject(new SheetError('timeout', 'timeout'));
    }, timeLimitMs);
    const finish = () => {
      clearTimeout(timer);
      worker.terminate();
    };
    worker.onmessage = (event: MessageEvent<SheetAnswer>) => {
      finish();
      const answer = event.data;
      if (answer.ok) resolve(answer.sheets);
      else
        reject(new SheetError(answer.error, answer.error === 'too-large' ? 'too-large' : 'failed'));
    };
    worker.onerror = (event) => {
      finish();
      reject(new SheetError(event.message || 'worker failed', 'failed'));
    };
    worker.postMessage({ bytes, limits }, [bytes]);
  });
}

/**
 * The uncompressed size a ZIP declares in its central directory, or null when the bytes are no
 * ZIP. Used to refuse a workbook before the parser inflates it.
 */
export function zipUnpackedSize(bytes: Uint8Array): number | null {
  if (bytes.length < 22 || bytes[0] !== 0x50 || bytes[1] !== 0x4b) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  // The end record is in the last 64 KiB + 22 bytes (its comment is at most 65535 bytes).
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); at--) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  let total = 0;
  for (let i = 0; i < count; i++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) return null;
    const size = view.getUint32(at + 24, true);
    // A ZIP64 size marker counts as more than any workbook may unpack to.
    total += size === 0xffffffff ? Number.MAX_SAFE_INTEGER : size;
    at +=
      46 +
      view.getUint16(at + 28, true) +
      view.getUint16(at + 30, true) +
      view.getUint16(at + 32, true);
  }
  return total;
}
