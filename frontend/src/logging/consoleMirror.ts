// Mirrors the page console's info, warning and error messages into the desktop log, in batches,
// with at most one batch in flight.
import { invokeCommand, isDesktop } from '../platform';
import { redactSecrets } from './redact';

export interface ClientLogEntry {
  level: string;
  module: string;
  message: string;
}

export const QUEUE_LIMIT = 500;
export const BATCH_SIZE = 20;
export const FLUSH_DELAY_MS = 400;
export const FAILURE_LIMIT = 10;

type MirroredMethod = 'info' | 'warn' | 'error';
const LEVELS: ReadonlyArray<readonly [MirroredMethod, string]> = [
  ['info', 'INFO'],
  ['warn', 'WARN'],
  ['error', 'ERROR'],
];

// eslint-disable-next-line no-control-regex
const ANSI = /\u001b\[[0-9;]*m/g;
const LOGGER_PREFIX = /^\d{4}-\d{2}-\d{2}\s/;

export function stripAnsi(text: string): string {
  return text.replace(ANSI, '');
}

function toText(value: unknown): string {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (typeof value === 'string') return value;
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // Fall through to the plain string form.
  }
  return String(value);
}

/** Module and message of one console call; a module logger's prefix gives the module. */
export function splitConsoleArgs(args: readonly unknown[]): { module: string; message: string } {
  const first = args[0];
  if (typeof first === 'string') {
    const plain = stripAnsi(first);
    if (LOGGER_PREFIX.test(plain)) {
      const bracket = /\[([^\]]*)\]/.exec(plain);
      const module = bracket ? bracket[1].replace(/-/g, '') : '';
      const rest = args.slice(1).map(toText).join(' ');
      return { module, message: rest === '' ? plain : rest };
    }
  }
  return { module: '', message: args.map(toText).join(' ') };
}

export interface MirrorOptions {
  /** Sends one batch; a rejection counts as a failed send. */
  send: (entries: ClientLogEntry[]) => Promise<unknown>;
  console?: Console;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export class ConsoleMirror {
  private queue: ClientLogEntry[] = [];
  private timer: unknown = null;
  private sending = false;
  private failures = 0;
  private off = false;
  private installed = false;
  private readonly send: MirrorOptions['send'];
  private readonly target: Console;
  private readonly setTimer: NonNullable<MirrorOptions['setTimer']>;
  private readonly clearTimer: NonNullable<MirrorOptions['clearTimer']>;

  constructor(options: MirrorOptions) {
    this.send = options.send;
    this.target = options.console ?? console;
    this.setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer =
      options.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  get switchedOff(): boolean {
    return this.off;
  }

  get pending(): readonly ClientLogEntry[] {
    return this.queue;
  }

  install(): void {
    if (this.installed) return;
    this.installed = true;
    for (const [method, level] of LEVELS) {
      const original = this.target[method];
      this.target[method] = (...args: unknown[]) => {
        original.apply(this.target, args);
        this.record(level, args);
      };
    }
    if (typeof window !== 'undefined') {
      window.addEventListener('pagehide', () => void this.flush());
    }
  }

  /** What a wrapped console method does after the original has run. */
  record(level: string, args: readonly unknown[]): void {
    // Messages written while a batch is out are dropped: a slow log must not feed itself.
    if (this.off || this.sending) return;
    try {
      const { module, message } = splitConsoleArgs(args);
      const text = redactSecrets(stripAnsi(message)).trim();
      if (text === '') return;
      this.queue.push({ level, module, message: text });
      if (this.queue.length > QUEUE_LIMIT) this.queue.shift();
      if (this.queue.length >= BATCH_SIZE) {
        this.cancelTimer();
        void this.flush();
      } else if (this.timer === null && !this.off) {
        this.timer = this.setTimer(() => {
          this.timer = null;
          void this.flush();
        }, FLUSH_DELAY_MS);
      }
    } catch {
      // Logging never disturbs the page.
    }
  }

  async flush(): Promise<void> {
    if (this.off || this.sending || this.queue.length === 0) return;
    const entries = this.queue;
    this.queue = [];
    this.sending = true;
    try {
      await this.send(entries);
      this.failures = 0;
    } catch {
      this.failures += 1;
      if (this.failures >= FAILURE_LIMIT) {
        this.off = true;
        this.queue = [];
        this.cancelTimer();
      }
    } finally {
      this.sending = false;
    }
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }
}

const pageMirror = new ConsoleMirror({
  send: (entries) => invokeCommand('write_client_log', { entries }),
});

/** Called first thing on every page; only the desktop program has a log to mirror into. */
export function installConsoleMirror(): void {
  if (!isDesktop) return;
  pageMirror.install();
}

export function flushClientLog(): Promise<void> {
  return pageMirror.flush();
}
