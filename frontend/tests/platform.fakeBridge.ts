// A stand-in for the page bridge the desktop program injects, for tests of the desktop form.
// Commands answer through handlers (a thrown string is the command's error text, as the real
// bridge rejects); events are delivered to listeners registered through `event.listen`.
import { vi } from 'vitest';

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  handlers: Map<string, Handler>;
  fire(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  maximized: boolean;
  windowOps: string[];
  label: string | undefined;
  global: Record<string, unknown>;
}

export function installFakeBridge(label: string | undefined = 'main'): FakeBridge {
  const listeners = new Map<string, Map<number, (e: unknown) => void>>();
  let nextId = 1;
  const fake: FakeBridge = {
    calls: [],
    handlers: new Map(),
    maximized: false,
    windowOps: [],
    label,
    global: {},
    fire(event, payload) {
      for (const [id, h] of listeners.get(event) ?? []) h({ event, id, payload });
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
  };
  const invoke = vi.fn((cmd: string, args?: Record<string, unknown>) => {
    const a = args ?? {};
    fake.calls.push({ cmd, args: a });
    const h = fake.handlers.get(cmd);
    if (!h) return Promise.reject(`${cmd} is not available in this build`);
    try {
      return Promise.resolve(h(a));
    } catch (e) {
      return Promise.reject(e);
    }
  });
  const win = {
    get label() {
      return fake.label;
    },
    minimize: async () => void fake.windowOps.push('minimize'),
    maximize: async () => {
      fake.windowOps.push('maximize');
      fake.maximized = true;
    },
    unmaximize: async () => {
      fake.windowOps.push('unmaximize');
      fake.maximized = false;
    },
    close: async () => void fake.windowOps.push('close'),
    isMaximized: async () => fake.maximized,
    startDragging: async () => void fake.windowOps.push('drag'),
    setFullscreen: async (on: boolean) =>
      void fake.windowOps.push(on ? 'fullscreen' : 'unfullscreen'),
  };
  fake.global = {
    core: { invoke },
    event: {
      listen: (event: string, handler: (e: unknown) => void) => {
        const id = nextId++;
        if (!listeners.has(event)) listeners.set(event, new Map());
        listeners.get(event)!.set(id, handler);
        return Promise.resolve(() => listeners.get(event)?.delete(id));
      },
      emit: async () => null,
      emitTo: async () => null,
    },
    window: {
      get label() {
        return fake.label;
      },
      getCurrent: () => win,
      getByLabel: () => win,
    },
    app: { getIdentifier: async () => 'com.quorvel.app' },
    shell: { open: vi.fn(async () => null) },
    path: {
      join: async (...parts: string[]) => parts.join('/'),
      resolveDirectory: async (dir: string, sub?: string) =>
        `/home/u/.local/share${dir === 'data' ? '' : '/' + dir}${sub ? '/' + sub : ''}`,
    },
  };
  (window as unknown as Record<string, unknown>).__VELMARO__ = fake.global;
  return fake;
}

export function removeFakeBridge(): void {
  delete (window as unknown as Record<string, unknown>).__VELMARO__;
  delete (window as unknown as Record<string, unknown>).__VELMARO_IPC__;
}
