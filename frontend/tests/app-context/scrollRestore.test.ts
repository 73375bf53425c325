// Putting a remembered scroll position back: content that grows over a few frames, a user who
// scrolls first, content that never gets tall enough, a screen shown for the first time.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createElement } from 'react';
import { render } from '@testing-library/react';
import {
  putScrollBack,
  ScrollProvider,
  useScrollContext,
  type ScrollContextValue,
} from '../../src/app-context/appContext';

/** A scroller whose content height is set by the test; the browser clamps scrollTop to it. */
function scroller(maxTop: number) {
  let top = 0;
  const box = {
    maxTop,
    get scrollTop() {
      return top;
    },
    set scrollTop(value: number) {
      top = Math.max(0, Math.min(value, box.maxTop));
    },
  };
  return box;
}

const frame = () => vi.advanceTimersToNextFrame();

describe('putScrollBack', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['requestAnimationFrame'] }));
  afterEach(() => vi.useRealTimers());

  it('waits for the content to grow, then stops', () => {
    const box = scroller(200);
    putScrollBack(box as unknown as HTMLElement, 600);
    expect(box.scrollTop).toBe(200);
    box.maxTop = 400;
    frame();
    expect(box.scrollTop).toBe(400);
    box.maxTop = 1400;
    frame();
    expect(box.scrollTop).toBe(600);
    box.scrollTop = 900;
    frame();
    expect(box.scrollTop).toBe(900);
  });

  it('leaves a position the user scrolled to in between', () => {
    const box = scroller(200);
    putScrollBack(box as unknown as HTMLElement, 600);
    box.maxTop = 1400;
    box.scrollTop = 50;
    frame();
    frame();
    expect(box.scrollTop).toBe(50);
  });

  it('gives up on content that never gets tall enough', () => {
    const box = scroller(100);
    putScrollBack(box as unknown as HTMLElement, 600);
    for (let i = 0; i < 40; i += 1) frame();
    box.maxTop = 1400;
    frame();
    expect(box.scrollTop).toBe(100);
  });

  it('a screen with nothing remembered keeps where the user has already scrolled', () => {
    let scroll: ScrollContextValue | undefined;
    const Probe = () => {
      scroll = useScrollContext();
      return null;
    };
    render(createElement(ScrollProvider, null, createElement(Probe)));
    const box = scroller(1400);
    scroll!.restoreScrollTop('/list', box as unknown as HTMLElement);
    box.scrollTop = 600;
    frame();
    expect(box.scrollTop).toBe(600);
    scroll!.saveScrollTop('/list', 300);
    scroll!.restoreScrollTop('/list', box as unknown as HTMLElement);
    expect(box.scrollTop).toBe(300);
  });
});
