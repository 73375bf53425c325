// A streamed turn's notices redraw the chat page once per frame, and never wait on a frame that
// does not come; notices that are not a turn's chunks redraw at once.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { AgentManager } from '../../src/chat/model/AgentManager';
import { FRAME_FALLBACK_MS, frameBatch } from '../../src/chat/model/frameBatch';
import { Session } from '../../src/chat/model/Session';

// Frames come only when the test draws one.
let frames: FrameRequestCallback[] = [];
function drawFrame() {
  const due = frames;
  frames = [];
  for (const callback of due) callback(performance.now());
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.push(callback);
    return frames.length;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames[id - 1] = () => {};
  });
});
afterEach(() => {
  frames = [];
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** A page as the chat page follows the manager: stream chunks batched, other notices at once. */
function page() {
  const manager = new AgentManager();
  const session = new Session({ id: 's1', title: 'first' }, 'a1', manager);
  session.isCurrent = true;
  let renders = 0;
  const batch = frameBatch(() => (renders += 1));
  manager.subscribe((from) => (from ? batch.request() : (renders += 1)));
  return { manager, session, renders: () => renders, batch };
}

it.each([
  { name: 'a frame comes', settle: drawFrame },
  { name: 'no frame comes', settle: () => vi.advanceTimersByTime(FRAME_FALLBACK_MS) },
])('chunks before the next render make one render when $name', ({ settle }) => {
  const p = page();
  for (let k = 0; k < 5; k += 1) p.session.triggerUpdate();
  expect(p.renders()).toBe(0);
  settle();
  expect(p.renders()).toBe(1);
  // Whichever came first, the other one adds nothing, and the next chunk asks again.
  drawFrame();
  vi.advanceTimersByTime(FRAME_FALLBACK_MS * 2);
  expect(p.renders()).toBe(1);
  p.session.triggerUpdate();
  settle();
  expect(p.renders()).toBe(2);
});

it('a manager notice renders at once, between the chunks of a turn', () => {
  const p = page();
  p.session.triggerUpdate();
  p.manager.triggerUpdate();
  expect(p.renders()).toBe(1);
  drawFrame();
  expect(p.renders()).toBe(2);
});

it('a cancelled batch never runs', () => {
  const p = page();
  p.session.triggerUpdate();
  p.batch.cancel();
  drawFrame();
  vi.advanceTimersByTime(FRAME_FALLBACK_MS * 2);
  expect(p.renders()).toBe(0);
});
