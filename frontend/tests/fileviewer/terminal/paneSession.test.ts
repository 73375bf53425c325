// A terminal pane's dealings with its native session, over a fake emulator and recorded calls.
import { describe, expect, it } from 'vitest';
import { translate } from '../../../src/fileviewer/i18n';
import type { Emulator } from '../../../src/fileviewer/terminal/emulator';
import {
  FLOW_HIGH,
  FLOW_LOW,
  PaneSession,
  type PaneDeps,
} from '../../../src/fileviewer/terminal/paneSession';

class FakeEmulator implements Emulator {
  cols = 0;
  rows = 0;
  fitTo: { cols: number; rows: number } | null = null;
  written: (string | Uint8Array)[] = [];
  parsed: (() => void)[] = [];
  selection = '';
  pasted: string[] = [];
  disposed = false;
  dataCallbacks: ((d: string) => void)[] = [];
  keyHandler: ((e: KeyboardEvent) => boolean) | null = null;
  fit() {
    if (this.fitTo) Object.assign(this, this.fitTo);
  }
  write(data: Uint8Array | string, done?: () => void) {
    this.written.push(data);
    if (done) this.parsed.push(done);
  }
  onData(cb: (d: string) => void) {
    this.dataCallbacks.push(cb);
    return { dispose: () => (this.dataCallbacks = []) };
  }
  onSelectionChange() {
    return { dispose() {} };
  }
  onKey(handler: (e: KeyboardEvent) => boolean) {
    this.keyHandler = handler;
  }
  getSelection() {
    return this.selection;
  }
  paste(text: string) {
    this.pasted.push(text);
  }
  selectAll() {}
  clear() {}
  focus() {}
  find() {
    return false;
  }
  clearFind() {}
  setDark() {}
  dispose() {
    this.disposed = true;
  }
  type(data: string) {
    for (const cb of this.dataCallbacks) cb(data);
  }
  text() {
    return this.written.map((w) => (typeof w === 'string' ? w : new TextDecoder().decode(w)));
  }
  /** Everything written as bytes, decoded as one stream. */
  stream() {
    const parts = this.written.filter((w) => w instanceof Uint8Array);
    return new TextDecoder().decode(join(parts));
  }
}

function join(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (out.set(p, at), at + p.length), 0);
  return out;
}

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

function setup({ language = 'zh-CN', cwd = '/w' as string | null } = {}) {
  const emulator = new FakeEmulator();
  const calls: Call[] = [];
  const spawn: { resolve?: (id: string) => void; reject?: (e: unknown) => void } = {};
  const listeners = new Map<string, (p: unknown) => void>();
  const frames: (() => void)[] = [];
  const clipboard = { written: [] as string[], text: '', reads: 0 };
  let shells: { id: string; shell: string }[] = [];
  // The native side's output boxes, as it keeps them: a notice when bytes come to a box the page
  // had emptied, takes of at most TAKE bytes, and the box gone once ended and emptied.
  const TAKE = 100_000;
  const boxes = new Map<string, { bytes: Uint8Array; told: boolean; ended: boolean }>();
  const box = (id: string) => {
    if (!boxes.has(id)) boxes.set(id, { bytes: new Uint8Array(), told: false, ended: false });
    return boxes.get(id)!;
  };
  const take = (id: string, max: number) => {
    const b = boxes.get(id);
    if (!b) return Promise.reject(new Error(`终端会话不存在：${id}`));
    const taken = b.bytes.subarray(0, Math.min(TAKE, max));
    b.bytes = b.bytes.subarray(taken.length);
    if (!b.bytes.length) b.told = false;
    if (b.ended && !b.bytes.length) boxes.delete(id);
    return Promise.resolve(join([new Uint8Array([b.bytes.length ? 1 : 0]), taken]).buffer);
  };
  const invoke = <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ cmd, args });
    if (cmd === 'fv_pty_take') return take(String(args.id), Number(args.max)) as Promise<T>;
    if (cmd === 'fv_pty_spawn')
      return new Promise<T>((resolve, reject) => {
        spawn.resolve = (id) => resolve(id as T);
        spawn.reject = reject;
      });
    if (cmd === 'fv_pty_list') return Promise.resolve(shells as T);
    return Promise.resolve(null as T);
  };
  const deps: PaneDeps = {
    invoke,
    invokeCached: invoke,
    listen: <T>(event: string, cb: (p: T) => void) => {
      listeners.set(event, cb as (p: unknown) => void);
      return () => listeners.delete(event);
    },
    t: (zh, vars) => translate(zh, vars, { language }),
    clipboard: {
      writeText: async (text) => void clipboard.written.push(text),
      readText: async () => {
        clipboard.reads++;
        return clipboard.text;
      },
    },
    frame: (cb) => {
      frames.push(cb);
      return () => frames.splice(frames.indexOf(cb), 1);
    },
  };
  let changes = 0;
  const session = new PaneSession(
    emulator,
    cwd,
    () => changes++,
    () => {},
    deps,
  );
  session.start();
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    emulator,
    session,
    calls,
    clipboard,
    listeners,
    changes: () => changes,
    named: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    setShells: (list: { id: string; shell: string }[]) => (shells = list),
    async answer(id: string) {
      spawn.resolve?.(id);
      await settle();
    },
    async fail(e: unknown) {
      spawn.reject?.(e);
      await settle();
    },
    /** The session wrote `bytes`; settled once the page has taken what it would. */
    async output(id: string, bytes: number[] | string) {
      const b = box(id);
      const raw =
        typeof bytes === 'string' ? new TextEncoder().encode(bytes) : Uint8Array.from(bytes);
      b.bytes = join([b.bytes, raw]);
      if (!b.told) {
        b.told = true;
        listeners.get('fv-pty-waiting')?.({ id });
      }
      await settle();
    },
    async exit(id: string, code: number | null) {
      box(id).ended = true;
      listeners.get('fv-pty-exit')?.({ id, code });
      await settle();
    },
    waiting: (id: string) => boxes.get(id)?.bytes.length ?? 0,
    settle,
    runFrames() {
      for (const f of frames.splice(0)) f();
    },
  };
}

const key = (k: string, extra: Partial<KeyboardEventInit> = {}) =>
  new KeyboardEvent('keydown', { key: k, ctrlKey: true, cancelable: true, ...extra });

describe('start-up', () => {
  it.each([
    ['an unsized emulator', null, { cols: 80, rows: 24 }],
    ['a fitted one, fractions dropped', { cols: 101, rows: 1 }, { cols: 101, rows: 2 }],
  ])('spawns with %s', (_name, fitTo, size) => {
    const emulator = new FakeEmulator();
    emulator.fitTo = fitTo;
    const calls: Call[] = [];
    const session = new PaneSession(
      emulator,
      null,
      () => {},
      () => {},
      {
        invoke: <T>(cmd: string, args: Record<string, unknown> = {}) => {
          calls.push({ cmd, args });
          return new Promise<T>(() => {});
        },
        invokeCached: () => new Promise(() => {}),
        listen: () => () => {},
        t: (zh) => zh,
        clipboard: { writeText: async () => {}, readText: async () => '' },
        frame: () => () => {},
      },
    );
    session.start();
    expect(calls).toEqual([
      { cmd: 'fv_pty_spawn', args: { cwd: null, shell: null, ...size, output: 'take' } },
    ]);
  });

  it('kills a session whose answer comes after the pane has gone', async () => {
    const s = setup();
    s.session.dispose();
    expect(s.emulator.disposed).toBe(true);
    await s.answer('pty-1-0');
    expect(s.named('fv_pty_kill')).toEqual([{ id: 'pty-1-0' }]);
    expect(s.named('fv_pty_list')).toEqual([]);
  });

  it('shows the failure text', async () => {
    const s = setup();
    await s.fail('启动 bash 失败：No such file or directory');
    expect(s.session.status).toBe('error');
    expect(s.session.error).toBe('启动 bash 失败：No such file or directory');
  });

  it('takes its shell name from the session list, or none when it is not listed', async () => {
    const s = setup();
    s.setShells([
      { id: 'pty-1-0', shell: 'other' },
      { id: 'pty-1-1', shell: 'bash' },
    ]);
    await s.answer('pty-1-1');
    expect(s.session.status).toBe('ready');
    expect(s.session.shell).toBe('bash');

    const unlisted = setup();
    await unlisted.answer('pty-1-2');
    expect(unlisted.session.shell).toBeNull();
  });
});

describe('output, input and exit', () => {
  it('writes only its own session output, as bytes, also the output that overtook the answer', async () => {
    const s = setup();
    await s.output('pty-1-0', 'prompt$ ');
    await s.output('pty-9-9', 'not mine');
    await s.answer('pty-1-0');
    // A character split between two takes reaches the emulator as its two byte pieces.
    await s.output('pty-1-0', [0xe4, 0xb8]);
    await s.output('pty-1-0', [0xad]);
    await s.output('pty-9-9', 'still not mine');
    expect(s.emulator.written.every((w) => w instanceof Uint8Array)).toBe(true);
    expect(s.emulator.stream()).toBe('prompt$ 中');
    expect(s.named('fv_pty_take').every((a) => a.id === 'pty-1-0')).toBe(true);
    expect(s.waiting('pty-9-9')).toBe('not mine'.length + 'still not mine'.length);
  });

  it('sends typing while ready and nothing after the exit', async () => {
    const s = setup();
    s.emulator.type('early');
    await s.answer('pty-1-0');
    s.emulator.type('ls\r');
    await s.exit('pty-9-9', 0);
    s.emulator.type('pwd\r');
    await s.exit('pty-1-0', 0);
    s.emulator.type('after\r');
    expect(s.named('fv_pty_write')).toEqual([
      { id: 'pty-1-0', data: 'ls\r' },
      { id: 'pty-1-0', data: 'pwd\r' },
    ]);
  });

  it('takes all the output that waits at the end, past a pause, before the exit line', async () => {
    const s = setup();
    await s.answer('pty-1-0');
    const flood = 'a'.repeat(FLOW_HIGH + 300_000) + 'last';
    // The page takes until the emulator is behind by the high mark, and the end comes then.
    await s.output('pty-1-0', flood);
    await s.exit('pty-1-0', 7);
    expect(s.named('fv_pty_pause')).toEqual([{ id: 'pty-1-0', paused: true }]);
    expect(s.emulator.text().some((w) => w.includes('7'))).toBe(false);
    while (s.emulator.parsed.length) {
      s.emulator.parsed.shift()!();
      await s.settle();
    }
    expect(s.emulator.stream()).toBe(flood);
    expect(s.emulator.text().at(-1)).toBe('\r\n\x1b[90m[进程已退出，代码 7]\x1b[0m\r\n');
  });

  it.each([
    ['zh-CN', 3, '[进程已退出，代码 3]'],
    ['zh-CN', null, '[进程已退出，代码 未知]'],
    ['en-US', 3, '[Process exited with code 3]'],
    ['en-US', null, '[Process exited with code Unknown]'],
  ])('writes the exit line in %s for code %s', async (language, code, line) => {
    const s = setup({ language });
    await s.answer('pty-1-0');
    await s.exit('pty-1-0', code);
    expect(s.emulator.text()).toEqual([`\r\n\x1b[90m${line}\x1b[0m\r\n`]);
  });

  it('ends the session once when the pane goes away', async () => {
    const s = setup();
    await s.answer('pty-1-0');
    s.session.dispose();
    s.session.dispose();
    expect(s.named('fv_pty_kill')).toEqual([{ id: 'pty-1-0' }]);
    expect(s.listeners.size).toBe(0);
    s.emulator.type('x');
    expect(s.named('fv_pty_write')).toEqual([]);
  });
});

describe('size', () => {
  it('sends a fitted size only when ready, above 0 and changed; the first one always', async () => {
    const s = setup();
    s.emulator.fitTo = { cols: 80, rows: 24 };
    s.session.sizeChanged();
    s.runFrames(); // not ready yet
    await s.answer('pty-1-0');
    const steps: [{ cols: number; rows: number }, boolean][] = [
      [{ cols: 80, rows: 24 }, true], // the spawn's size is not remembered
      [{ cols: 80, rows: 24 }, false],
      [{ cols: 0, rows: 10 }, false],
      [{ cols: 120, rows: 0 }, false],
      [{ cols: 120, rows: 30 }, true],
    ];
    for (const [size, sent] of steps) {
      const before = s.named('fv_pty_resize').length;
      s.emulator.fitTo = size;
      s.session.sizeChanged();
      s.session.sizeChanged(); // several changes in one frame make one fit
      s.runFrames();
      const after = s.named('fv_pty_resize');
      expect(after.length - before, JSON.stringify(size)).toBe(sent ? 1 : 0);
      if (sent) expect(after.at(-1)).toEqual({ id: 'pty-1-0', ...size });
    }
  });
});

describe('flow control', () => {
  it('takes until above the high mark, then pauses once, and resumes and takes once below the low mark', async () => {
    const s = setup();
    await s.answer('pty-1-0');
    const total = FLOW_HIGH + FLOW_HIGH / 2;
    await s.output('pty-1-0', new Array(total).fill(0x61));
    expect(s.named('fv_pty_pause')).toEqual([{ id: 'pty-1-0', paused: true }]);
    const taken = s.session.pending;
    expect(taken).toBeGreaterThan(FLOW_HIGH);
    expect(s.waiting('pty-1-0')).toBe(total - taken);

    // The emulator catches up piece by piece: one resume, once below the low mark, and only
    // then the next take.
    const takes = s.named('fv_pty_take').length;
    while (s.emulator.parsed.length) {
      s.emulator.parsed.shift()!();
      const resumed = s.named('fv_pty_pause').length === 2;
      expect(resumed).toBe(s.session.pending < FLOW_LOW);
      expect(s.named('fv_pty_take').length).toBe(resumed ? takes + 1 : takes);
      if (resumed) break;
    }
    while (s.emulator.parsed.length) {
      s.emulator.parsed.shift()!();
      await s.settle();
    }
    expect(s.named('fv_pty_pause')).toEqual([
      { id: 'pty-1-0', paused: true },
      { id: 'pty-1-0', paused: false },
    ]);
    expect(s.waiting('pty-1-0')).toBe(0);
    expect(s.emulator.stream().length).toBe(total);
    expect(s.session.pending).toBe(0);
    expect(s.session.peakPending).toBe(taken);
  });
});

describe('keys', () => {
  it('leaves Ctrl+V to the browser paste and writes nothing of its own', async () => {
    const s = setup();
    await s.answer('pty-1-0');
    s.clipboard.text = 'echo one\n';
    const e = key('v');
    expect(s.emulator.keyHandler!(e)).toBe(false); // kept from the emulator's key handling
    expect(e.defaultPrevented).toBe(false); // so the paste event still comes
    await new Promise((r) => setTimeout(r, 0));
    expect(s.clipboard.reads).toBe(0);
    expect(s.named('fv_pty_write')).toEqual([]);
  });

  it.each([
    ['Ctrl+C with a selection copies', 'c', 'sel', {}, false, true, ['sel']],
    ['Ctrl+C without one interrupts', 'c', '', {}, true, false, []],
    ['Cmd+C counts as Ctrl+C', 'c', 'sel', { ctrlKey: false, metaKey: true }, false, true, ['sel']],
    ['Ctrl+F opens the find bar', 'f', '', {}, false, true, []],
    ['other keys go on', 'l', 'sel', {}, true, false, []],
  ])('%s', async (_name, k, selection, extra, passed, prevented, copied) => {
    const s = setup();
    await s.answer('pty-1-0');
    s.emulator.selection = selection;
    const e = key(k, extra);
    expect(s.emulator.keyHandler!(e)).toBe(passed);
    expect(e.defaultPrevented).toBe(prevented);
    await new Promise((r) => setTimeout(r, 0));
    expect(s.clipboard.written).toEqual(copied);
  });

  it('pastes the clipboard through the emulator from the menu', async () => {
    const s = setup();
    await s.answer('pty-1-0');
    s.clipboard.text = 'echo one\necho two';
    s.session.paste();
    await new Promise((r) => setTimeout(r, 0));
    expect(s.emulator.pasted).toEqual(['echo one\necho two']);
    expect(s.named('fv_pty_write')).toEqual([]);
  });
});
