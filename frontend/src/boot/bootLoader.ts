// The boot page's loading screen: faded out after the front end's first frame, and taken away
// at the latest 2500 ms after the page started even if that frame never comes.

export const BOOT_FADE_MS = 260;
export const BOOT_DEADLINE_MS = 2500;

let removed = false;

export function removeBootLoader(doc: Document = document): void {
  if (removed) return;
  const el = doc.getElementById('boot-loader');
  if (!el) return;
  removed = true;
  el.classList.add('boot-loader--hide');
  window.setTimeout(() => el.remove(), BOOT_FADE_MS);
}

/** Removes the loader after the next painted frame, with the deadline as a safety net. */
export function scheduleBootLoaderRemoval(doc: Document = document): void {
  const started = typeof performance !== 'undefined' ? performance.now() : 0;
  window.setTimeout(() => removeBootLoader(doc), Math.max(0, BOOT_DEADLINE_MS - started));
  window.requestAnimationFrame(() => window.requestAnimationFrame(() => removeBootLoader(doc)));
}

/** For tests: forget that the loader was removed. */
export function resetBootLoaderForTests(): void {
  removed = false;
}
