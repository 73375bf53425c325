// Whether the window is narrow (at most 768 px): the sidebar then becomes a drawer.
import { useSyncExternalStore } from 'react';

const QUERY = '(max-width: 768px)';

// One query for the page's life: the page reads it on every render, and a new query each time
// is a style lookup each time.
let query: MediaQueryList | null = null;
const narrowQuery = () => (query ??= window.matchMedia(QUERY));

function subscribe(onChange: () => void): () => void {
  const list = narrowQuery();
  list.addEventListener('change', onChange);
  return () => list.removeEventListener('change', onChange);
}

export function isNarrowWindow(): boolean {
  return narrowQuery().matches;
}

export function useNarrow(): boolean {
  return useSyncExternalStore(subscribe, isNarrowWindow);
}
