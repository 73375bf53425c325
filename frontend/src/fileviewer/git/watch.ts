// The open panel's watch: file changes and window focus are gathered for a moment, then one
// status load (or, when HEAD moved, one full reload) answers all of them.
import { debounceDelay } from './logic';

export interface WatchHooks {
  loadStatus(): void;
  fullReload(): void;
  readHead(): Promise<string | null>;
  rememberedHead(): string | null;
}

export interface Watch {
  mark(kind: 'change' | 'focus'): void;
  /** A load ran now: the next one waits for the rest of 2.5 s after it. */
  noteRun(): void;
  dispose(): void;
}

export function createWatch(hooks: WatchHooks): Watch {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let change = false;
  let focus = false;
  let lastRun = -Infinity;
  let disposed = false;

  async function fire() {
    timer = null;
    lastRun = Date.now();
    const sawFocus = focus;
    const sawChange = change;
    change = focus = false;
    if (!sawFocus) {
      if (sawChange) hooks.loadStatus();
      return;
    }
    let head: string | null = null;
    try {
      head = await hooks.readHead();
    } catch {
      head = null;
    }
    if (disposed) return;
    if (head !== null && head !== hooks.rememberedHead()) hooks.fullReload();
    else hooks.loadStatus();
  }

  return {
    mark(kind) {
      if (disposed) return;
      if (kind === 'change') change = true;
      else focus = true;
      if (timer) return;
      timer = setTimeout(() => void fire(), debounceDelay(600, Date.now() - lastRun));
    },
    noteRun() {
      lastRun = Date.now();
    },
    dispose() {
      disposed = true;
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}
