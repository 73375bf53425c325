// The pet window's one frame loop. Everything on the pet page that moves every frame (the 3D
// character and the body's float and pulse) runs from it, so a frame is drawn and composited once
// for all of them, at a capped rate rather than at the display's. Between two frames it sleeps on
// a timer instead of being woken by every display frame (each wake-up has the webview update the
// page), and with nothing to run it asks for no frames at all.

export type FrameCallback = (now: number) => void;

/** How early a display frame may come and still count as the next capped frame (ms). */
const EARLY_MS = 4;

export class FrameClock {
  private readonly callbacks = new Set<FrameCallback>();
  private interval: number;
  private last: number | null = null;
  private frame = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** A frame or the timer before one is asked for. */
  private asked = false;

  constructor(rate: number) {
    this.interval = 1000 / rate;
  }

  get rate(): number {
    return 1000 / this.interval;
  }

  /** At most `rate` frames a second from now on. */
  setRate(rate: number): void {
    this.interval = 1000 / rate;
  }

  /** Runs `callback` on every capped frame until the returned function is called. */
  add(callback: FrameCallback): () => void {
    this.callbacks.add(callback);
    if (!this.asked) this.askFrame();
    return () => {
      if (!this.callbacks.delete(callback) || this.callbacks.size > 0) return;
      cancelAnimationFrame(this.frame);
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = null;
      this.asked = false;
      this.last = null;
    };
  }

  private askFrame(): void {
    this.asked = true;
    this.timer = null;
    this.frame = requestAnimationFrame(this.onFrame);
  }

  private readonly onFrame = (now: number) => {
    this.asked = false;
    // Display frames come every 16.7 ms at 60 Hz, a little early or late: a 30 frame cap takes
    // every second one, not every third after one came a hair early.
    if (this.last !== null && now - this.last < this.interval - EARLY_MS) {
      this.askFrame();
      return;
    }
    this.last = now;
    for (const callback of [...this.callbacks]) callback(now);
    if (this.callbacks.size === 0 || this.asked) return;
    // Sleep until just before the next frame is due, then take the display's next frame.
    this.asked = true;
    const wait = Math.max(0, this.interval - EARLY_MS - (performance.now() - now));
    this.timer = setTimeout(() => this.askFrame(), wait);
  };
}

/** The frames a second of the character's idle motion where frames cost little. */
export const FULL_RATE = 30;
/** The same where each frame costs much (a software renderer): still smooth motion. */
export const LIGHT_RATE = 20;

export const petFrameClock = new FrameClock(FULL_RATE);
