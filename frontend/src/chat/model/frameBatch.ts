// Many notices, one run: a streamed turn sends a notice for every chunk, and a view of it only
// needs to redraw once per frame.

/** How long a batch waits for a frame that does not come (a hidden or busy window skips them). */
export const FRAME_FALLBACK_MS = 50;

export interface FrameBatch {
  /** Asks for a run; every request before it happens shares it. */
  request(): void;
  /** Drops a pending run (the view is going away). */
  cancel(): void;
}

/**
 * Runs `run` at the next frame or after `fallbackMs`, whichever comes first, once for all the
 * requests made in between.
 */
export function frameBatch(run: () => void, fallbackMs = FRAME_FALLBACK_MS): FrameBatch {
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let pending = false;

  const cancel = () => {
    if (!pending) return;
    pending = false;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
  const fire = () => {
    cancel();
    run();
  };
  return {
    request() {
      if (pending) return;
      pending = true;
      frame = requestAnimationFrame(fire);
      timer = setTimeout(fire, fallbackMs);
    },
    cancel,
  };
}
