// Scrolling the chat page's message list from outside it.

/** The message list's scroller inside `root`. */
export const scrollerIn = (root: HTMLElement | null) =>
  root?.querySelector<HTMLElement>('.message-list') ?? null;

/**
 * Keeps the list at its end on every frame until its height held for `stableFrames` frames
 * (or `maxMs` passed).
 */
export function stickToBottom(
  root: HTMLElement | null,
  stableFrames: number,
  maxMs: number,
): () => void {
  const until = Date.now() + maxMs;
  let lastHeight = -1;
  let stable = 0;
  let frame = requestAnimationFrame(function step() {
    const el = scrollerIn(root);
    if (el) {
      el.scrollTop = el.scrollHeight;
      stable = el.scrollHeight === lastHeight ? stable + 1 : 0;
      lastHeight = el.scrollHeight;
    }
    if (stable >= stableFrames || Date.now() > until) return;
    frame = requestAnimationFrame(step);
  });
  return () => cancelAnimationFrame(frame);
}
