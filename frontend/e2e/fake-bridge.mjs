// A stand-in for the desktop program's page bridge in chromium, installed with addInitScript
// before the page's own code runs (the page decides once, at load, whether it is a desktop
// window). Commands answer from a table; every call is recorded in the page's local storage,
// so the record survives reloads and trips to other sites; `window.__fakeBridge.emit` delivers
// native events; `window.__fakeBridge.handle` lets a test answer a command from page code.

/**
 * The init script; `options`: {label, answers: {command: value | {error: text} | {pending:
 * true}}, native}; `pending` is a call that never ends. With
 * `native` true, a command without an answer goes to the real handlers through the page's
 * exposed `__velmaroNative` (see native-bridge.mjs); raw bytes arrive as an ArrayBuffer.
 */
export function fakeBridgeInit(options) {
  const label = options.label ?? 'main';
  const answers = options.answers ?? {};
  const KEY = '__fake_bridge_calls';
  const listeners = new Map();
  let nextId = 1;
  const record = (cmd, args) => {
    try {
      const calls = JSON.parse(localStorage.getItem(KEY) || '[]');
      calls.push({ cmd, args });
      localStorage.setItem(KEY, JSON.stringify(calls));
    } catch {
      // A call too large for the storage goes unrecorded; the call itself still happens.
    }
  };
  const handlers = new Map();
  const invoke = (cmd, args = {}) => {
    record(cmd, args);
    if (handlers.has(cmd)) {
      try {
        return Promise.resolve(handlers.get(cmd)(args));
      } catch (error) {
        return Promise.reject(error);
      }
    }
    if (Object.prototype.hasOwnProperty.call(answers, cmd)) {
      const a = answers[cmd];
      if (a && typeof a === 'object' && 'error' in a) return Promise.reject(a.error);
      if (a && typeof a === 'object' && 'pending' in a) return new Promise(() => {});
      return Promise.resolve(a);
    }
    if (cmd.startsWith('plugin:')) return Promise.resolve(null);
    if (options.native) {
      return window.__velmaroNative(cmd, args).then((r) => {
        if ('error' in r) throw r.error;
        if ('base64' in r) return Uint8Array.from(atob(r.base64), (c) => c.charCodeAt(0)).buffer;
        return r.ok;
      });
    }
    return Promise.reject(`${cmd} is not available in this build`);
  };
  const ops = ['minimize', 'maximize', 'unmaximize', 'close', 'hide', 'show', 'start_dragging'];
  const handle = (l) => {
    const h = {
      label: l,
      isMaximized: () => invoke('plugin:window|is_maximized', { label: l }),
      setFullscreen: (value) => invoke('plugin:window|set_fullscreen', { label: l, value }),
      setAlwaysOnTop: (value) => invoke('plugin:window|set_always_on_top', { label: l, value }),
    };
    for (const op of [...ops, 'is_always_on_top', 'outer_position', 'scale_factor']) {
      h[op.replace(/_([a-z])/g, (_, c) => c.toUpperCase())] = () =>
        invoke(`plugin:window|${op}`, { label: l });
    }
    return h;
  };
  window.__VELMARO__ = {
    core: { invoke },
    event: {
      listen(event, handler) {
        const id = nextId++;
        if (!listeners.has(event)) listeners.set(event, new Map());
        listeners.get(event).set(id, handler);
        return Promise.resolve(() => listeners.get(event)?.delete(id));
      },
      emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
      emitTo: (target, event, payload) =>
        invoke('plugin:event|emit_to', { target, event, payload }),
    },
    window: { label, getCurrent: () => handle(label), getByLabel: (l) => handle(l) },
    app: { getIdentifier: () => Promise.resolve('com.quorvel.app') },
    shell: { open: (path) => invoke('plugin:shell|open', { path }) },
    path: {
      join: (...parts) => Promise.resolve(parts.join('/')),
      resolveDirectory: (dir, sub) => Promise.resolve(`/home/u/.local/share/${sub ?? ''}`),
    },
  };
  window.__fakeBridge = {
    /** Answers `cmd` with `fn(args)` (a value or a promise) from now on, before the table. */
    handle(cmd, fn) {
      handlers.set(cmd, fn);
    },
    emit(event, payload) {
      for (const [id, h] of listeners.get(event) ?? [])
        h({ event, id, payload, windowLabel: label });
    },
  };
}

/** The calls recorded so far in the page's origin. */
export async function bridgeCalls(page, cmd) {
  const calls = await page.evaluate(() =>
    JSON.parse(localStorage.getItem('__fake_bridge_calls') || '[]'),
  );
  return cmd ? calls.filter((c) => c.cmd === cmd) : calls;
}
