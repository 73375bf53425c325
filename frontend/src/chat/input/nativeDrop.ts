// Files dropped on an input box in the desktop program. WebKitGTK hands the page such a drop with
// the files' URIs only (`text/uri-list`, never file objects), while the program reports the same
// drop with its paths as the "velmaro://drag-drop" event. The box that got the page's drop claims
// the event's paths and reads the files through the program. The two arrive in either order, so
// whichever comes first waits a little for the other; a path event that no box claims (a drop
// elsewhere on the page) is simply forgotten.
import { invokeCommand, isDesktop, listenPayload } from '../../platform';
import { guessMime } from '../attachments/source';

/** How long one half of a drop waits for the other. */
const PAIR_MS = 10_000;

interface Waiter {
  wanted: string[];
  resolve: (paths: string[]) => void;
}

let unclaimed: { paths: string[]; at: number } | null = null;
const waiters: Waiter[] = [];
let stopListening: (() => void) | null = null;
let listeners = 0;

// Paths in the event belong to a page drop whose URIs name the same files; a page drop whose URIs
// could not be read takes any event.
const belongs = (wanted: readonly string[], paths: readonly string[]) =>
  wanted.length === 0 || (wanted.length === paths.length && wanted.every((p, i) => p === paths[i]));

function onPathEvent(paths: string[]): void {
  const index = waiters.findIndex((w) => belongs(w.wanted, paths));
  if (index >= 0) {
    const [waiter] = waiters.splice(index, 1);
    waiter.resolve(paths);
  } else {
    unclaimed = { paths, at: Date.now() };
  }
}

/** Starts hearing the program's path events; the chat input calls it while it is mounted. */
export function listenForDroppedPaths(): () => void {
  if (!isDesktop) return () => {};
  stopListening ??= listenPayload<{ paths?: unknown }>('velmaro://drag-drop', (payload) => {
    const paths = Array.isArray(payload?.paths)
      ? payload.paths.filter((p): p is string => typeof p === 'string')
      : [];
    if (paths.length > 0) onPathEvent(paths);
  });
  listeners += 1;
  return () => {
    listeners -= 1;
    if (listeners === 0 && stopListening) {
      stopListening();
      stopListening = null;
    }
  };
}

/** The local paths of the `file:` URIs in a URI list (comments and other schemes skipped). */
export function pathsOfUriList(list: string): string[] {
  const out: string[] = [];
  for (const line of list.split(/\r?\n/)) {
    const uri = line.trim();
    if (!uri || uri.startsWith('#')) continue;
    try {
      const url = new URL(uri);
      if (url.protocol === 'file:' && (url.hostname === '' || url.hostname === 'localhost'))
        out.push(decodeURIComponent(url.pathname));
    } catch {
      // not a URI
    }
  }
  return out;
}

/**
 * The paths of the program's drop event that belongs to a page drop naming `wanted` (the
 * page's URI list, empty when unreadable); empty when none comes in time.
 */
export function claimDroppedPaths(wanted: readonly string[]): Promise<string[]> {
  if (unclaimed && Date.now() - unclaimed.at <= PAIR_MS && belongs(wanted, unclaimed.paths)) {
    const { paths } = unclaimed;
    unclaimed = null;
    return Promise.resolve(paths);
  }
  return new Promise((resolve) => {
    const waiter: Waiter = { wanted: [...wanted], resolve };
    waiters.push(waiter);
    setTimeout(() => {
      const index = waiters.indexOf(waiter);
      if (index < 0) return;
      waiters.splice(index, 1);
      resolve([]);
    }, PAIR_MS);
  });
}

export const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1) || path;

/** A dropped file's bytes, read by the program (which refuses folders and files past 50 MiB). */
export async function readDroppedFile(path: string): Promise<File> {
  const bytes = await invokeCommand<ArrayBuffer>('fv_read_binary', { path });
  const name = baseName(path);
  return new File([bytes], name, { type: guessMime(name) });
}

/** For tests: forget every pending half. */
export function resetDroppedPathsForTests(): void {
  unclaimed = null;
  waiters.splice(0);
}
