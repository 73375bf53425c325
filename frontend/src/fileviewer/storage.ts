// What the file viewer keeps in local storage (shared by every window of the page's origin):
// the recent folders and the sidebar zoom.
export const RECENT_KEY = 'quorvel:fileviewer:recent-dirs';
export const ZOOM_KEY = 'quorvel.fileviewer.sidebarZoom';
export const MAX_RECENT = 20;

/** Strings trimmed, empty and repeated ones dropped, the first 20 kept; anything else is none. */
export function sanitizeRecent(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const v of value) {
    if (typeof v !== 'string') continue;
    const p = v.trim();
    if (p && !out.includes(p)) out.push(p);
  }
  return out.slice(0, MAX_RECENT);
}

export function readRecent(): string[] {
  try {
    return sanitizeRecent(JSON.parse(localStorage.getItem(RECENT_KEY) ?? '[]'));
  } catch {
    return [];
  }
}

function writeRecent(list: string[]): void {
  try {
    localStorage.setItem(RECENT_KEY, JSON.stringify(list));
  } catch {
    // A full or missing storage only loses the history.
  }
  window.dispatchEvent(new Event('fv-recent-changed'));
}

/** Puts the folder first; the 21st folder pushes the oldest out. */
export function pushRecent(path: string): string[] {
  const p = path.trim();
  if (!p) return readRecent();
  const list = [p, ...readRecent().filter((x) => x !== p)].slice(0, MAX_RECENT);
  writeRecent(list);
  return list;
}

export function removeRecent(path: string): string[] {
  const list = readRecent().filter((x) => x !== path);
  writeRecent(list);
  return list;
}

export function clearRecent(): void {
  writeRecent([]);
}

/** Clamped to 0.7..2.0 and rounded to one decimal; anything that is not a number is 1. */
export function normalizeZoom(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''));
  if (!Number.isFinite(n)) return 1;
  return Math.round(Math.min(2, Math.max(0.7, n)) * 10) / 10;
}

export function readZoom(): number {
  try {
    const raw = localStorage.getItem(ZOOM_KEY);
    return raw === null ? 1 : normalizeZoom(raw.trim() === '' ? NaN : raw);
  } catch {
    return 1;
  }
}

export function writeZoom(zoom: number): number {
  const z = normalizeZoom(zoom);
  try {
    localStorage.setItem(ZOOM_KEY, String(z));
  } catch {
    // Ignored: the zoom then lasts only this page.
  }
  return z;
}
