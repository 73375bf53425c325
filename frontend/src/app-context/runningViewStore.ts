// The chat page's running view and full screen, shared by the layout and the chat page.
// Full screen only holds while the running view is on; since the running view always starts off,
// a stored full-screen "true" is reset when the page starts.
import { createLogger } from '../logging';

const log = createLogger('Layout');

export const FULLSCREEN_KEY = 'runningView_isFullscreen';

type Listener = (value: boolean) => void;

function store(value: boolean): void {
  try {
    localStorage.setItem(FULLSCREEN_KEY, value ? 'true' : 'false');
  } catch (error) {
    log.warn('保存全屏状态失败:', error);
  }
}

export function createRunningViewStore() {
  let running = false;
  let fullscreen = false;
  const runningListeners = new Set<Listener>();
  const fullscreenListeners = new Set<Listener>();
  store(false);

  const setFullscreen = (on: boolean) => {
    const next = on && running;
    if (next === fullscreen) return;
    fullscreen = next;
    store(next);
    for (const listener of [...fullscreenListeners]) listener(next);
  };
  const setRunning = (on: boolean) => {
    if (on === running) return;
    running = on;
    if (!on) setFullscreen(false);
    for (const listener of [...runningListeners]) listener(on);
  };

  return {
    get isRunningView() {
      return running;
    },
    get isFullscreen() {
      return fullscreen;
    },
    toggle: () => setRunning(!running),
    set: setRunning,
    setFullscreen,
    toggleFullscreen: () => setFullscreen(!fullscreen),
    subscribe(listener: Listener): () => void {
      runningListeners.add(listener);
      return () => void runningListeners.delete(listener);
    },
    subscribeFullscreen(listener: Listener): () => void {
      fullscreenListeners.add(listener);
      return () => void fullscreenListeners.delete(listener);
    },
  };
}

export type RunningViewStore = ReturnType<typeof createRunningViewStore>;

export const runningViewStore: RunningViewStore = createRunningViewStore();
