import { Group } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FrameClock } from '../../src/pet/frameClock';
import { PetRenderer } from '../../src/pet/render/PetRenderer';

// A 60 Hz display: a frame asked for comes at the display's next refresh.
const REFRESH = 1000 / 60;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => {
    const due = (Math.floor(performance.now() / REFRESH) + 1) * REFRESH;
    return setTimeout(() => fn(due), due - performance.now());
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the pet frame clock', () => {
  it.each([
    [30, 28, 31],
    [20, 18, 21],
  ])(
    'at %d frames a second runs %d to %d frames in a second of a 60 Hz display',
    (rate, lo, hi) => {
      const clock = new FrameClock(rate);
      let frames = 0;
      const stop = clock.add(() => frames++);
      vi.advanceTimersByTime(1000);
      expect(frames).toBeGreaterThanOrEqual(lo);
      expect(frames).toBeLessThanOrEqual(hi);
      stop();
    },
  );

  it('asks for nothing while nothing runs, and runs again when something is added', () => {
    const clock = new FrameClock(30);
    let frames = 0;
    const stop = clock.add(() => frames++);
    vi.advanceTimersByTime(200);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    const before = frames;
    expect(before).toBeGreaterThan(0);
    clock.add(() => frames++);
    vi.advanceTimersByTime(200);
    expect(frames).toBeGreaterThan(before);
  });
});

describe('the pet renderer on the frame clock', () => {
  it('animates on the clock, asks for no frames while paused and animates again after', () => {
    const clock = new FrameClock(30);
    const steps: number[] = [];
    class Probe extends PetRenderer {
      constructor() {
        super({ canvas: null as never, size: 145, modelUrl: '', maxPixelRatio: 2, clock });
      }
      // What start() does once the model is in the scene, without WebGL.
      run() {
        this.model = new Group();
        this.startFrames();
      }
      protected override update(dt: number) {
        steps.push(dt);
      }
    }
    const probe = new Probe();
    probe.run();
    vi.advanceTimersByTime(500);
    const animated = steps.length;
    expect(animated).toBeGreaterThan(10);

    probe.setPaused(true);
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(500);
    expect(steps).toHaveLength(animated);

    probe.setPaused(false);
    vi.advanceTimersByTime(500);
    expect(steps.length).toBeGreaterThan(animated + 10);
    probe.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });
});
