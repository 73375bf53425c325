import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  attachInput,
  keyMessage,
  mapPoint,
  TouchGestures,
  type RdInputMessage,
} from '../../../src/screens/remote/input';

describe('position mapping (object-fit contain)', () => {
  // A 1920×1080 picture in an 800×600 box at (100, 50): scale 800/1920, bars of 75 px above and below.
  const box = { left: 100, top: 50, width: 800, height: 600 };
  it.each([
    ['centre', 500, 350, 1920, 1080, { x: 960, y: 540 }],
    ['top-left corner of the picture', 100, 125, 1920, 1080, { x: 0, y: 0 }],
    ['bottom-right corner', 900, 575, 1920, 1080, { x: 1920, y: 1080 }],
    ['rounded', 101, 126, 1920, 1080, { x: 2, y: 2 }],
    ['in the black bar above', 500, 100, 1920, 1080, null],
    ['in the black bar below', 500, 600, 1920, 1080, null],
    ['pillarbox: in the bar at the side', 110, 350, 600, 1200, null],
    ['picture of size 0', 500, 350, 0, 0, null],
  ])('%s', (_name, x, y, w, h, expected) => {
    expect(mapPoint(x, y, box, w, h)).toEqual(expected);
  });
});

describe('keys', () => {
  it.each([
    ['A', 65, 71],
    ['F12', 123, 12],
    ['Escape', 27, 0],
    ['backquote', 192, 28],
    ['0', 48, 38],
    ['Backspace', 8, 41],
    ['Tab', 9, 49],
    ['\\', 220, 62],
    ['Enter', 13, 82],
    ['numpad "."', 110, 120],
    ['numpad 0', 96, 119],
    ['numpad 5', 101, 84],
    ['numpad +', 107, 69],
    ['Meta', 91, 105],
    ['right Meta', 92, 111],
    ['ContextMenu', 93, 113],
    ['Space', 32, 108],
    ['ArrowUp', 38, 98],
    ['ArrowRight', 39, 118],
    ['/', 191, 96],
    ['PrintScreen', 44, null],
    ['F13', 124, null],
  ])('%s (%i) → %s', (_name, keyCode, code) => {
    expect(keyMessage(keyCode, true)).toEqual(
      code === null ? null : { t: 'key', code, down: true },
    );
  });
});

describe('touch', () => {
  let sent: RdInputMessage[];
  let touch: TouchGestures;
  const at = (clientX: number, clientY: number) => ({ clientX, clientY });
  const buttons = () => sent.filter((m) => m.t === 'button');
  const click = (button: string) => [
    { t: 'button', button, down: true },
    { t: 'button', button, down: false },
  ];

  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    touch = new TouchGestures(
      (m) => sent.push(m),
      (x, y) => ({ x, y }),
      () => Date.now(),
    );
  });
  afterEach(() => {
    touch.dispose();
    vi.useRealTimers();
  });

  it.each([
    ['a tap under 300 ms is a left click', [], 200, click('left')],
    ['a press held 300 ms is no tap', [], 300, []],
    ['a long press of 500 ms is a right click', [], 600, click('right')],
    ['moving 8 px keeps the long press', [at(58, 42)], 600, click('right')],
    ['moving 9 px cancels it', [at(59, 50)], 600, []],
    ['moving 9 px is no tap either', [at(50, 59)], 100, []],
  ])('%s', (_name, moves, heldMs, expected) => {
    touch.touchStart([at(50, 50)]);
    expect(sent[0]).toEqual({ t: 'move', x: 50, y: 50 });
    for (const point of moves) touch.touchMove([point]);
    vi.advanceTimersByTime(heldMs);
    touch.touchEnd([]);
    expect(buttons()).toEqual(expected);
  });

  it('two fingers moving 10 px up scroll by −20 and end as no click', () => {
    touch.touchStart([at(10, 100)]);
    touch.touchStart([at(10, 100), at(30, 100)]);
    touch.touchMove([at(10, 101), at(30, 100)]); // 0.5 px: nothing yet
    touch.touchMove([at(10, 110), at(30, 110)]);
    touch.touchEnd([at(10, 110)]);
    touch.touchEnd([]);
    vi.advanceTimersByTime(600);
    expect(sent.filter((m) => m.t === 'wheel')).toEqual([{ t: 'wheel', deltaX: 0, deltaY: -20 }]);
    expect(buttons()).toEqual([]);
  });
});

describe('canvas wiring', () => {
  function wired(active: boolean) {
    const canvas = document.createElement('canvas');
    canvas.width = 1920;
    canvas.height = 1080;
    canvas.getBoundingClientRect = () =>
      ({ left: 100, top: 50, width: 800, height: 600 }) as DOMRect;
    const sent: RdInputMessage[] = [];
    const detach = attachInput(canvas, { send: (m) => sent.push(m), active: () => active });
    return { canvas, sent, detach };
  }
  const fire = (canvas: HTMLElement, event: Event) => {
    canvas.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it('sends pointer, buttons, wheel and mapped keys while active', () => {
    const { canvas, sent, detach } = wired(true);
    fire(canvas, new MouseEvent('mousemove', { clientX: 500, clientY: 100 })); // black bar
    expect(canvas.style.cursor).toBe('');
    fire(canvas, new MouseEvent('mousedown', { clientX: 500, clientY: 100, button: 0 }));
    fire(canvas, new MouseEvent('mouseup', { clientX: 500, clientY: 100, button: 0 }));
    fire(canvas, new MouseEvent('mousemove', { clientX: 500, clientY: 350 }));
    expect(canvas.style.cursor).toBe('none');
    fire(canvas, new MouseEvent('mousedown', { button: 2 }));
    fire(canvas, new MouseEvent('mousedown', { button: 1 }));
    expect(
      fire(canvas, new WheelEvent('wheel', { deltaX: 0.4, deltaY: 99.6, cancelable: true })),
    ).toBe(true);
    expect(fire(canvas, new KeyboardEvent('keydown', { keyCode: 65, cancelable: true }))).toBe(
      true,
    );
    expect(fire(canvas, new KeyboardEvent('keyup', { keyCode: 65, cancelable: true }))).toBe(true);
    expect(fire(canvas, new KeyboardEvent('keydown', { keyCode: 44, cancelable: true }))).toBe(
      false,
    );
    expect(fire(canvas, new MouseEvent('contextmenu', { cancelable: true }))).toBe(true);
    fire(canvas, new MouseEvent('mouseleave'));
    expect(canvas.style.cursor).toBe('');
    expect(sent).toEqual([
      { t: 'button', button: 'left', down: true },
      { t: 'button', button: 'left', down: false },
      { t: 'move', x: 960, y: 540 },
      { t: 'button', button: 'right', down: true },
      { t: 'button', button: 'middle', down: true },
      { t: 'wheel', deltaX: 0, deltaY: 100 },
      { t: 'key', code: 71, down: true },
      { t: 'key', code: 71, down: false },
    ]);
    detach();
  });

  it("sends nothing and keeps the keys' default actions when not active", () => {
    const { canvas, sent, detach } = wired(false);
    fire(canvas, new MouseEvent('mousemove', { clientX: 500, clientY: 350 }));
    fire(canvas, new MouseEvent('mousedown', { button: 0 }));
    expect(fire(canvas, new KeyboardEvent('keydown', { keyCode: 65, cancelable: true }))).toBe(
      false,
    );
    expect(canvas.style.cursor).toBe('');
    expect(sent).toEqual([]);
    detach();
  });
});
