import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A renderer that is ready at once and records what it was told.
const made: Array<{ disposed: boolean; said: string[] }> = [];
vi.mock('../../src/pet/render/PetCharacterRenderer', () => ({
  PetCharacterRenderer: class {
    record = { disposed: false, said: [] as string[] };
    constructor() {
      made.push(this.record);
    }
    start = () => Promise.resolve();
    canSpeak = () => true;
    dispose = () => {
      this.record.disposed = true;
    };
    showSpeech = (text: string) => this.record.said.push(text);
    setMood() {}
    setSkin() {}
    setDragging() {}
    setPaused() {}
    setAutoRotate() {}
    playTapReaction() {}
    lookAt() {}
    setHovering() {}
    beginManualRotate() {}
    rotateBy() {}
    endManualRotate() {}
  },
}));

const { HIDDEN_GRACE_MS, Pet3D, WEBGL_UNAVAILABLE } = await import('../../src/pet/Pet3D');

describe('Pet3D', () => {
  const listeners = new Map<string, number>();
  // What a canvas answers for any context: a WebGL stand-in, or nothing.
  let context: object | null = null;

  beforeEach(() => {
    made.length = 0;
    listeners.clear();
    vi.useFakeTimers();
    context = { getExtension: () => null };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => context as never);
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    vi.spyOn(window, 'addEventListener').mockImplementation((type, fn, options) => {
      listeners.set(type, (listeners.get(type) ?? 0) + 1);
      add(type, fn, options);
    });
    vi.spyOn(window, 'removeEventListener').mockImplementation((type, fn, options) => {
      listeners.set(type, (listeners.get(type) ?? 0) - 1);
      remove(type, fn, options);
    });
  });

  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('reports ready once, speaks on a new signal, and leaves nothing behind when re-created', async () => {
    const onReady = vi.fn();
    const view = render(<Pet3D size={145} onReady={onReady} speechText="你好呀" />);
    await act(async () => {
      await Promise.resolve();
      vi.advanceTimersByTime(350);
    });
    expect(onReady).toHaveBeenCalledTimes(1);
    view.rerender(<Pet3D size={145} onReady={onReady} speechText="你好呀" speechSignal={1} />);
    expect(made[0].said).toEqual(['你好呀']);

    // A new size makes a new renderer; the old one and its listeners are gone.
    view.rerender(<Pet3D size={80} onReady={onReady} speechText="你好呀" speechSignal={1} />);
    await act(async () => {
      await Promise.resolve();
      vi.advanceTimersByTime(350);
    });
    expect(made.map((r) => r.disposed)).toEqual([true, false]);
    view.unmount();
    expect(made[1].disposed).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    expect([...listeners.keys()]).toEqual(expect.arrayContaining(['mousemove', 'mouseup']));
    for (const [type, count] of listeners) expect([type, count]).toEqual([type, 0]);
    expect(document.querySelectorAll('canvas')).toHaveLength(0);
  });

  it('frees the character after a while out of sight and makes it again on show, with the line said meanwhile', async () => {
    let visibility = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(
      () => visibility as DocumentVisibilityState,
    );
    const turn = (state: string) => {
      visibility = state;
      act(() => void document.dispatchEvent(new Event('visibilitychange')));
    };
    const ready = async () =>
      act(async () => {
        await Promise.resolve();
        vi.advanceTimersByTime(350);
      });
    const view = render(<Pet3D speechText="" />);
    await ready();

    // A short look away (a desktop switch back and forth) keeps it.
    turn('hidden');
    act(() => void vi.advanceTimersByTime(HIDDEN_GRACE_MS - 1000));
    turn('visible');
    act(() => void vi.advanceTimersByTime(HIDDEN_GRACE_MS));
    expect(made.map((r) => r.disposed)).toEqual([false]);

    turn('hidden');
    act(() => void vi.advanceTimersByTime(HIDDEN_GRACE_MS));
    expect(made.map((r) => r.disposed)).toEqual([true]);
    expect(document.querySelectorAll('canvas')).toHaveLength(0);
    view.rerender(<Pet3D speechText="已置顶 📌" speechSignal={1} />);

    turn('visible');
    await ready();
    expect(made.map((r) => r.disposed)).toEqual([true, false]);
    expect(made[1].said).toEqual(['已置顶 📌']);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('falls back at once without WebGL', () => {
    context = null;
    const onFallback = vi.fn();
    render(<Pet3D onFallback={onFallback} />);
    expect(onFallback).toHaveBeenCalledWith(WEBGL_UNAVAILABLE);
    expect(made).toHaveLength(0);
  });
});
