// A page in a chunk of its own, so the window's first screen does not wait for it: fetched when
// first shown or, earlier, when the window is idle (`preload`), and drawn directly once loaded.
// While the chunk is on the way the page suspends (the nearest Suspense shows that it is
// loading). A chunk that fails to come while the page is shown fails the page, again on every
// render, so its error boundary shows the failure; `retryFailedPages` (the boundary's retry)
// lets the next render fetch the chunk again. A failed preload only lets the page fetch anew.
import type { ComponentType } from 'react';

export interface LazyPage {
  Page: ComponentType;
  /** Fetches the chunk without showing it. */
  preload: () => Promise<void>;
}

const failedPages = new Set<() => void>();

/** Readies every page whose chunk failed to come for another fetch on its next render. */
export function retryFailedPages(): void {
  for (const clear of [...failedPages]) clear();
}

export function lazyPage(load: () => Promise<ComponentType>): LazyPage {
  let loaded: ComponentType | null = null;
  let pending: Promise<void> | null = null;
  let failure: Error | null = null;
  let shown = false;
  const clearFailure = () => {
    failure = null;
    failedPages.delete(clearFailure);
  };
  const fetchChunk = () =>
    (pending ??= load().then(
      (component) => {
        loaded = component;
      },
      (error: unknown) => {
        pending = null;
        if (!shown) return;
        failure = error instanceof Error ? error : new Error(String(error));
        failedPages.add(clearFailure);
      },
    ));
  function Page() {
    const Loaded = loaded;
    if (Loaded) return <Loaded />;
    if (failure) throw failure;
    shown = true;
    // Suspends until the chunk has come or failed; either way the page renders again.
    throw fetchChunk();
  }
  return { Page, preload: fetchChunk };
}
