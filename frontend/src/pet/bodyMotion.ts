// The character's body floats 6 px up and back every 3 s and swells by 5 % and back every 4 s,
// each eased in and out. These were style-sheet animations; a style-sheet animation has the page
// composited at the display's full rate, so the body now moves on the pet's capped frames, along
// the same curves.
import { useEffect, type RefObject } from 'react';
import { petFrameClock } from './frameClock';

const FLOAT_PERIOD = 3000;
const FLOAT_RISE = 6;
const PULSE_PERIOD = 4000;
const PULSE_SWELL = 0.05;

/** The style sheets' "ease-in-out", cubic-bezier(0.42, 0, 0.58, 1), at progress x in [0, 1]. */
export function easeInOut(x: number): number {
  const [x1, x2] = [0.42, 0.58];
  const curve = (t: number, a: number, b: number) =>
    3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  // The curve's x grows with t: halve the interval until t gives x.
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (curve(mid, x1, x2) < x) lo = mid;
    else hi = mid;
  }
  return curve((lo + hi) / 2, 0, 1);
}

/** 0 → 1 → 0 over one period, eased in and out on each half, as keyframes at 0 %, 50 %, 100 %. */
function there(ms: number, period: number): number {
  const phase = (((ms % period) + period) % period) / period;
  return phase < 0.5 ? easeInOut(phase * 2) : 1 - easeInOut(phase * 2 - 1);
}

/** Where the body is `ms` after its motion began: the lift in px (up is negative) and scale. */
export function bodyMotion(ms: number): { lift: number; scale: number } {
  return {
    lift: -FLOAT_RISE * there(ms, FLOAT_PERIOD),
    scale: 1 + PULSE_SWELL * there(ms, PULSE_PERIOD),
  };
}

/** Moves the element along `bodyMotion` on the pet's frames while it is mounted. */
export function useBodyMotion(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    let start: number | null = null;
    return petFrameClock.add((now) => {
      const element = ref.current;
      if (!element) return;
      start ??= now;
      const { lift, scale } = bodyMotion(now - start);
      element.style.translate = `0 ${lift.toFixed(2)}px`;
      element.style.scale = scale.toFixed(4);
    });
  }, [ref]);
}
