// One terminal pane's bond with its native session: starting the shell, typing, output and exit,
// size changes, keys, flow control and the orderly end. The pane component owns the element,
// the find bar and the menu; everything that talks to the native side is here.
import { invokeCommand, invokeCommandCached, listenPayload } from '../../platform';
import { fvT, type Vars } from '../i18n';
import type { Disposable, Emulator } from './emulator';

type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface PaneDeps {
  invoke: Invoke;
  /** For the frequent calls: writes, resizes and flow control. */
  invokeCached: Invoke;
  listen: <T>(event: string, callback: (payload: T) => void) => () => void;
  t: (zh: string, vars?: Vars) => string;
  clipboard: { writeText(text: string): Promise<void>; readText(): Promise<string> };
  frame: (callback: () => void) => () => void;
}

export const defaultDeps: PaneDeps = {
  invoke: invokeCommand,
  invokeCached: invokeCommandCached,
  listen: listenPayload,
  t: fvT,
  clipboard: {
    writeText: (text) => navigator.clipboard.writeText(text),
    readText: () => navigator.clipboard.readText(),
  },
  frame: (callback) => {
    const handle = requestAnimationFrame(callback);
    return () => cancelAnimationFrame(handle);
  },
};

export type PaneStatus = 'init' | 'ready' | 'error';

// Output handed to the emulator whose parsing has not finished. xterm.js parses a few tens of
// MB/s and drops input once far behind, so above the high mark the pane takes no more and asks
// the native side to stop reading the session's terminal (the shell then blocks), and below the
// low mark it takes again and lets the native side go on.
export const FLOW_HIGH = 1 << 20;
export const FLOW_LOW = 256 << 10;

const TAKE_MIN = 64 << 10;

/** "fv-pty-waiting": output of the session waits to be taken with `fv_pty_take`. */
interface WaitingEvent {
  id: string;
}

interface ExitEvent {
  id: string;
  code: number | null;
}

interface SessionInfo {
  id: string;
  shell: string;
}

/** Sizes go to the native side as whole numbers of at least 2. */
const cells = (n: number) => Math.max(2, Math.floor(n));

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export class PaneSession {
  status: PaneStatus = 'init';
  error = '';
  /** The session's shell name as the native side lists it; null until known or when unlisted. */
  shell: string | null = null;
  /** Bytes given to the emulator and not yet parsed, and the most there ever were. */
  pending = 0;
  peakPending = 0;
  /** Takes of output so far (with the bytes written, for the benchmark's mean take). */
  takes = 0;
  taken = 0;

  private id: string | null = null;
  private ready = false;
  private gone = false;
  private paused = false;
  private lastSize = { cols: 0, rows: 0 };
  private cancelFrame: (() => void) | null = null;
  private subscriptions: Disposable[] = [];
  private unlisten: (() => void)[] = [];
  // Events that came while the spawn was still answering: a quick shell's first prompt can
  // overtake the answer, and it belongs to this pane if the id turns out to be ours.
  private early: (() => void)[] | null = [];
  // The output is fetched as raw bytes, one take at a time: base64 in events costs the page more
  // than parsing the output. `more` is set by a notice or by a take that left bytes behind.
  private taking = false;
  private more = false;
  // The session's end, written once all of its output has been taken.
  private ended: ExitEvent | null = null;

  constructor(
    private readonly emulator: Emulator,
    private readonly cwd: string | null,
    private readonly onChange: () => void,
    private readonly onFind: () => void,
    private readonly deps: PaneDeps = defaultDeps,
  ) {}

  start(): void {
    const { emulator, deps } = this;
    this.unlisten.push(
      deps.listen<WaitingEvent>('fv-pty-waiting', (e) => this.waiting(e)),
      deps.listen<ExitEvent>('fv-pty-exit', (e) => this.exit(e)),
    );
    this.subscriptions.push(
      emulator.onData((data) => {
        if (!this.ready || !this.id) return;
        deps.invokeCached('fv_pty_write', { id: this.id, data }).catch(() => {});
      }),
      emulator.onSelectionChange(() => {
        const selection = emulator.getSelection();
        if (selection) deps.clipboard.writeText(selection).catch(() => {});
      }),
    );
    emulator.onKey((e) => this.key(e));

    emulator.fit();
    const cols = cells(emulator.cols || 80);
    const rows = cells(emulator.rows || 24);
    const spawn = { cwd: this.cwd, shell: null, cols, rows, output: 'take' };
    deps.invoke<string>('fv_pty_spawn', spawn).then(
      (id) => this.spawned(id),
      (e: unknown) => {
        this.early = null;
        if (this.gone) return;
        this.status = 'error';
        this.error = errorText(e);
        this.onChange();
      },
    );
  }

  private spawned(id: string): void {
    const early = this.early ?? [];
    this.early = null;
    if (this.gone) {
      this.deps.invoke('fv_pty_kill', { id }).catch(() => {});
      return;
    }
    this.id = id;
    this.ready = true;
    this.status = 'ready';
    for (const replay of early) replay();
    this.onChange();
    this.emulator.focus();
    this.deps.invoke<SessionInfo[]>('fv_pty_list').then(
      (list) => {
        if (this.gone) return;
        this.shell = list.find((s) => s.id === id)?.shell ?? null;
        this.onChange();
      },
      () => {},
    );
  }

  private waiting(e: WaitingEvent): void {
    if (this.early) {
      this.early.push(() => this.waiting(e));
      return;
    }
    if (this.gone || e.id !== this.id) return;
    this.more = true;
    void this.take();
  }

  /** Takes output while some waits and the emulator keeps up; the end's line comes last. */
  private async take(): Promise<void> {
    if (this.taking) return;
    this.taking = true;
    try {
      while (this.more && !this.paused && !this.gone && this.id) {
        this.more = false;
        // As much as the emulator has room for below the high mark: each take costs the page a
        // round trip, and a few large ones keep the emulator fed where many small ones do not.
        const max = Math.max(TAKE_MIN, FLOW_HIGH - this.pending);
        const answer = await this.deps.invokeCached<ArrayBuffer>('fv_pty_take', {
          id: this.id,
          max,
        });
        this.takes += 1;
        if (this.gone) return;
        const bytes = new Uint8Array(answer);
        if (bytes[0] === 1) this.more = true;
        if (bytes.length > 1) this.feed(bytes.subarray(1));
      }
    } catch {
      // The session is gone with all of its output taken, or it was killed.
      this.more = false;
    } finally {
      this.taking = false;
    }
    if (this.ended && !this.more && !this.gone) this.writeExit(this.ended);
  }

  private feed(bytes: Uint8Array): void {
    const n = bytes.length;
    this.taken += n;
    this.pending += n;
    this.peakPending = Math.max(this.peakPending, this.pending);
    this.emulator.write(bytes, () => {
      this.pending -= n;
      if (this.paused && this.pending < FLOW_LOW) {
        this.setPaused(false);
        void this.take();
      }
    });
    if (!this.paused && this.pending > FLOW_HIGH) this.setPaused(true);
  }

  private setPaused(paused: boolean): void {
    this.paused = paused;
    if (this.id) this.deps.invokeCached('fv_pty_pause', { id: this.id, paused }).catch(() => {});
  }

  private exit(e: ExitEvent): void {
    if (this.early) {
      this.early.push(() => this.exit(e));
      return;
    }
    if (this.gone || !this.id || e.id !== this.id) return;
    this.ready = false;
    // Everything the session wrote waits to be taken by now: take it, then write the line.
    this.ended = e;
    this.more = true;
    void this.take();
  }

  private writeExit(e: ExitEvent): void {
    this.ended = null;
    const { t } = this.deps;
    const code = e.code ?? t('未知');
    this.emulator.write(`\r\n\x1b[90m${t('[进程已退出，代码 {{code}}]', { code })}\x1b[0m\r\n`);
  }

  /** The pane's element changed size: fit on the next frame and tell the shell. */
  sizeChanged(): void {
    if (this.gone) return;
    this.cancelFrame?.();
    this.cancelFrame = this.deps.frame(() => {
      this.cancelFrame = null;
      if (this.gone) return;
      this.emulator.fit();
      const { cols, rows } = this.emulator;
      if (!this.ready || !this.id || cols <= 0 || rows <= 0) return;
      if (cols === this.lastSize.cols && rows === this.lastSize.rows) return;
      this.lastSize = { cols, rows };
      this.deps
        .invokeCached('fv_pty_resize', { id: this.id, cols: cells(cols), rows: cells(rows) })
        .catch(() => {});
    });
  }

  // Ctrl and Cmd alike. Ctrl+V is deliberately left to the browser: its paste event reaches the
  // emulator's own paste handling, which brackets the text when the shell asked for that, and
  // the text arrives exactly once.
  private key(e: KeyboardEvent): boolean {
    if (e.type !== 'keydown' || !(e.ctrlKey || e.metaKey) || e.altKey) return true;
    const key = e.key.toLowerCase();
    if (key === 'c') {
      const selection = this.emulator.getSelection();
      if (!selection) return true;
      e.preventDefault();
      this.deps.clipboard.writeText(selection).catch(() => {});
      return false;
    }
    if (key === 'v') return false;
    if (key === 'f') {
      e.preventDefault();
      this.onFind();
      return false;
    }
    return true;
  }

  copy(): void {
    const selection = this.emulator.getSelection();
    if (selection) this.deps.clipboard.writeText(selection).catch(() => {});
  }

  paste(): void {
    this.deps.clipboard.readText().then(
      (text) => {
        if (this.gone) return;
        if (text) this.emulator.paste(text);
        this.emulator.focus();
      },
      () => {},
    );
  }

  selectAll(): void {
    this.emulator.selectAll();
  }

  clear(): void {
    this.emulator.clear();
    this.emulator.focus();
  }

  /** The pane is going away: end its session and let the emulator go. */
  dispose(): void {
    if (this.gone) return;
    this.gone = true;
    this.cancelFrame?.();
    for (const s of this.subscriptions) s.dispose();
    const id = this.id;
    this.id = null;
    this.ready = false;
    if (id) this.deps.invoke('fv_pty_kill', { id }).catch(() => {});
    this.emulator.dispose();
    for (const off of this.unlisten) off();
  }
}
