// The "input" channel's messages from the user's pointer, wheel, touch and keys on the picture.
// The canvas is shown scaled to fit its box (object-fit: contain), so points are mapped back to
// the remote picture's pixels, and points in the black bars map to nothing.
import { rdKeyCodeTable } from './keyCodes';

export type RdInputMessage =
  | { t: 'move'; x: number; y: number }
  | { t: 'button'; button: 'left' | 'right' | 'middle'; down: boolean }
  | { t: 'wheel'; deltaX: number; deltaY: number }
  | { t: 'key'; code: number; down: boolean }
  | { t: 'ping'; ts: number };

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A client point → the remote picture's pixel, or null outside the picture. */
export function mapPoint(
  clientX: number,
  clientY: number,
  box: Box,
  pictureWidth: number,
  pictureHeight: number,
): { x: number; y: number } | null {
  if (pictureWidth <= 0 || pictureHeight <= 0 || box.width <= 0 || box.height <= 0) return null;
  const scale = Math.min(box.width / pictureWidth, box.height / pictureHeight);
  const marginX = (box.width - pictureWidth * scale) / 2;
  const marginY = (box.height - pictureHeight * scale) / 2;
  const x = (clientX - box.left - marginX) / scale;
  const y = (clientY - box.top - marginY) / scale;
  if (x < 0 || y < 0 || x > pictureWidth || y > pictureHeight) return null;
  return { x: Math.round(x), y: Math.round(y) };
}

export function keyMessage(keyCode: number, down: boolean): RdInputMessage | null {
  const code = rdKeyCodeTable.get(keyCode);
  return code === undefined ? null : { t: 'key', code, down };
}

export function buttonName(button: number): 'left' | 'right' | 'middle' {
  return button === 0 ? 'left' : button === 2 ? 'right' : 'middle';
}

export const LONG_PRESS_MS = 500;
export const TAP_MS = 300;
export const TOUCH_SLOP_PX = 8;

interface TouchPoint {
  clientX: number;
  clientY: number;
}

/**
 * Touch gestures: one finger moves the pointer, a long press is a right click, a short tap a
 * left click; two fingers scroll.
 */
export class TouchGestures {
  private start: { x: number; y: number; at: number } | null = null;
  private moved = false;
  private longPressed = false;
  private longPressTimer: ReturnType<typeof setTimeout> | null = null;
  private scrollY: number | null = null;
  /** Set once two fingers scrolled, until every finger is lifted: no tap follows a scroll. */
  private scrolled = false;

  constructor(
    private readonly send: (message: RdInputMessage) => void,
    private readonly map: (clientX: number, clientY: number) => { x: number; y: number } | null,
    private readonly now: () => number = () => Date.now(),
  ) {}

  touchStart(touches: readonly TouchPoint[]): void {
    if (touches.length >= 2) {
      this.cancelLongPress();
      this.start = null;
      this.scrolled = true;
      this.scrollY = midY(touches);
      return;
    }
    if (touches.length !== 1 || this.scrolled) return;
    const [touch] = touches;
    this.start = { x: touch.clientX, y: touch.clientY, at: this.now() };
    this.moved = false;
    this.longPressed = false;
    this.moveTo(touch);
    this.cancelLongPress();
    this.longPressTimer = setTimeout(() => {
      this.longPressTimer = null;
      if (this.moved || !this.start) return;
      this.longPressed = true;
      this.click('right');
    }, LONG_PRESS_MS);
  }

  touchMove(touches: readonly TouchPoint[]): void {
    if (touches.length >= 2) {
      const y = midY(touches);
      if (this.scrollY === null) this.scrollY = y;
      const movement = y - this.scrollY;
      if (Math.abs(movement) > 1) {
        this.send({ t: 'wheel', deltaX: 0, deltaY: Math.round(-2 * movement) });
        this.scrollY = y;
      }
      return;
    }
    if (touches.length !== 1 || !this.start) return;
    const [touch] = touches;
    if (
      Math.abs(touch.clientX - this.start.x) > TOUCH_SLOP_PX ||
      Math.abs(touch.clientY - this.start.y) > TOUCH_SLOP_PX
    ) {
      this.moved = true;
      this.cancelLongPress();
    }
    this.moveTo(touch);
  }

  /** `remaining`: the fingers still down after this end. */
  touchEnd(remaining: readonly TouchPoint[]): void {
    if (remaining.length < 2) this.scrollY = null;
    if (remaining.length > 0) return;
    const start = this.start;
    this.start = null;
    this.cancelLongPress();
    const wasScroll = this.scrolled;
    this.scrolled = false;
    if (!start || wasScroll || this.moved || this.longPressed) return;
    if (this.now() - start.at < TAP_MS) this.click('left');
  }

  dispose(): void {
    this.cancelLongPress();
  }

  private moveTo(touch: TouchPoint): void {
    const point = this.map(touch.clientX, touch.clientY);
    if (point) this.send({ t: 'move', ...point });
  }

  private click(button: 'left' | 'right'): void {
    this.send({ t: 'button', button, down: true });
    this.send({ t: 'button', button, down: false });
  }

  private cancelLongPress(): void {
    if (this.longPressTimer !== null) clearTimeout(this.longPressTimer);
    this.longPressTimer = null;
  }
}

function midY(touches: readonly TouchPoint[]): number {
  return (touches[0].clientY + touches[1].clientY) / 2;
}

export interface InputTarget {
  /** Sends one message when the session is active with the channel open. */
  send: (message: RdInputMessage) => void;
  /** Whether input goes anywhere now (state "active"). */
  active: () => boolean;
}

/** Wires the canvas's pointer, wheel, touch and key events; answers the detach function. */
export function attachInput(canvas: HTMLCanvasElement, target: InputTarget): () => void {
  const map = (clientX: number, clientY: number) =>
    mapPoint(clientX, clientY, canvas.getBoundingClientRect(), canvas.width, canvas.height);
  const send = (message: RdInputMessage) => {
    if (target.active()) target.send(message);
  };
  const touch = new TouchGestures(send, map);

  const onMouseMove = (event: MouseEvent) => {
    const point = target.active() ? map(event.clientX, event.clientY) : null;
    canvas.style.cursor = point ? 'none' : '';
    if (point) send({ t: 'move', ...point });
  };
  const onMouseLeave = () => {
    canvas.style.cursor = '';
  };
  const onButton = (down: boolean) => (event: MouseEvent) => {
    send({ t: 'button', button: buttonName(event.button), down });
  };
  const onMouseDown = onButton(true);
  const onMouseUp = onButton(false);
  const onWheel = (event: WheelEvent) => {
    if (!target.active()) return;
    event.preventDefault();
    send({ t: 'wheel', deltaX: Math.round(event.deltaX), deltaY: Math.round(event.deltaY) });
  };
  const onKey = (down: boolean) => (event: KeyboardEvent) => {
    if (!target.active()) return;
    const message = keyMessage(event.keyCode, down);
    if (!message) return;
    event.preventDefault();
    send(message);
  };
  const onKeyDown = onKey(true);
  const onKeyUp = onKey(false);
  const onContextMenu = (event: Event) => event.preventDefault();
  const points = (list: TouchList) =>
    Array.from(list, (t) => ({ clientX: t.clientX, clientY: t.clientY }));
  const onTouchStart = (event: TouchEvent) => {
    event.preventDefault();
    touch.touchStart(points(event.touches));
  };
  const onTouchMove = (event: TouchEvent) => {
    event.preventDefault();
    touch.touchMove(points(event.touches));
  };
  const onTouchEnd = (event: TouchEvent) => {
    event.preventDefault();
    touch.touchEnd(points(event.touches));
  };

  const listeners: Array<[string, EventListener, AddEventListenerOptions?]> = [
    ['mousemove', onMouseMove as EventListener],
    ['mouseleave', onMouseLeave],
    ['mousedown', onMouseDown as EventListener],
    ['mouseup', onMouseUp as EventListener],
    ['wheel', onWheel as EventListener, { passive: false }],
    ['keydown', onKeyDown as EventListener],
    ['keyup', onKeyUp as EventListener],
    ['contextmenu', onContextMenu],
    ['touchstart', onTouchStart as EventListener, { passive: false }],
    ['touchmove', onTouchMove as EventListener, { passive: false }],
    ['touchend', onTouchEnd as EventListener, { passive: false }],
    ['touchcancel', onTouchEnd as EventListener, { passive: false }],
  ];
  for (const [type, listener, options] of listeners)
    canvas.addEventListener(type, listener, options);
  return () => {
    touch.dispose();
    canvas.style.cursor = '';
    for (const [type, listener] of listeners) canvas.removeEventListener(type, listener);
  };
}
