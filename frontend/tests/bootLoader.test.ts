import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  removeBootLoader,
  resetBootLoaderForTests,
  scheduleBootLoaderRemoval,
} from '../src/boot/bootLoader';

beforeEach(() => {
  vi.useFakeTimers();
  resetBootLoaderForTests();
  document.body.innerHTML = '<div id="root"></div><div id="boot-loader"></div>';
});
afterEach(() => vi.useRealTimers());

describe('boot loader', () => {
  it('fades for 260 ms, then is gone', () => {
    removeBootLoader();
    expect(document.getElementById('boot-loader')?.classList.contains('boot-loader--hide')).toBe(
      true,
    );
    vi.advanceTimersByTime(259);
    expect(document.getElementById('boot-loader')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('boot-loader')).toBeNull();
  });

  it('goes by the deadline when no frame is painted', () => {
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    scheduleBootLoaderRemoval();
    vi.advanceTimersByTime(2500 + 260);
    expect(document.getElementById('boot-loader')).toBeNull();
  });
});
