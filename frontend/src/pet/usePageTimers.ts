// Timeouts that go with the page: every one still pending is cleared when the page goes.
import { useCallback, useEffect, useRef } from 'react';

export type Timer = ReturnType<typeof setTimeout>;

export interface PageTimers {
  /** A timeout that is cleared with the page. */
  later: (fn: () => void, ms: number) => Timer;
  /** Clears a pending timeout (nothing for null). */
  cancel: (id: Timer | null) => void;
}

export function usePageTimers(): PageTimers {
  const timers = useRef(new Set<Timer>());
  const later = useCallback((fn: () => void, ms: number) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
    return id;
  }, []);
  const cancel = useCallback((id: Timer | null) => {
    if (id === null) return;
    clearTimeout(id);
    timers.current.delete(id);
  }, []);
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const id of pending) clearTimeout(id);
      pending.clear();
    };
  }, []);
  return { later, cancel };
}
