// A trace of the way approval requests take through the page, written straight into the client
// log, with a once-a-second heartbeat that shows when the page's event loop stalled.
import { bridge, isDesktop } from '../platform';
import { redactSecrets } from './redact';

export const APPROVAL_DIAG_KEY = 'quorvel.approvalDiag.enabled';
export const HEARTBEAT_MS = 1000;
export const STALL_MS = 1500;

type Data = Record<string, unknown>;

export interface DiagOptions {
  enabled: boolean;
  /** Writes one line; failures are the recorder's own business. */
  write: (line: string) => Promise<unknown> | void;
  now?: () => number;
  startedAt?: number;
}

export function formatDiagLine(elapsedMs: number, event: string, data?: Data): string {
  let line = `[APPROVAL-DIAG] +${(elapsedMs / 1000).toFixed(3)}s ${event}`;
  if (data && Object.keys(data).length > 0) {
    try {
      line += ` ${JSON.stringify(data)}`;
    } catch {
      line += ' [unserializable]';
    }
  }
  return line;
}

export class ApprovalDiagnostics {
  readonly enabled: boolean;
  private readonly write: DiagOptions['write'];
  private readonly now: () => number;
  private readonly startedAt: number;
  private counts = new Map<string, number>();
  private interval: ReturnType<typeof setInterval> | null = null;
  private seq = 0;
  private lastBeat = 0;

  constructor(options: DiagOptions) {
    this.enabled = options.enabled;
    this.write = options.write;
    this.now = options.now ?? (() => Date.now());
    this.startedAt = options.startedAt ?? this.now();
  }

  record(event: string, data?: Data): void {
    if (!this.enabled) return;
    try {
      const line = redactSecrets(formatDiagLine(this.now() - this.startedAt, event, data));
      const r = this.write(line);
      if (r && typeof r.catch === 'function') r.catch(() => {});
    } catch {
      // Recording never disturbs the code that records.
    }
  }

  count(key: string): void {
    if (!this.enabled) return;
    this.counts.set(key, (this.counts.get(key) ?? 0) + 1);
  }

  start(): void {
    if (!this.enabled || this.interval !== null) return;
    this.lastBeat = this.now();
    this.interval = setInterval(() => this.beat(), HEARTBEAT_MS);
  }

  stop(): void {
    if (this.interval !== null) clearInterval(this.interval);
    this.interval = null;
  }

  private beat(): void {
    const now = this.now();
    const gapMs = now - this.lastBeat;
    this.lastBeat = now;
    this.seq += 1;
    for (const [key, count] of this.counts) this.record('agg', { key, count });
    this.counts.clear();
    this.record(gapMs > STALL_MS ? 'tick-stall' : 'tick', { seq: this.seq, gapMs });
  }
}

/** On in the desktop program unless this machine's storage holds "0"; decided once per page. */
export function approvalDiagEnabled(desktop: boolean = isDesktop): boolean {
  if (!desktop) return false;
  try {
    return window.localStorage.getItem(APPROVAL_DIAG_KEY) !== '0';
  } catch {
    return false;
  }
}

const pageDiag = new ApprovalDiagnostics({
  enabled: approvalDiagEnabled(),
  write: (line) =>
    bridge()?.core.invoke('write_client_log', { entries: [{ level: 'info', message: line }] }),
});

export function approvalDiag(event: string, data?: Data): void {
  pageDiag.record(event, data);
}

/** Whether the page's recorder is on: callers on hot paths skip building data for it. */
export function approvalDiagOn(): boolean {
  return pageDiag.enabled;
}

export function approvalDiagCount(key: string): void {
  pageDiag.count(key);
}

/** Starts the page's heartbeat (when the recorder is on). */
export function startApprovalDiagnostics(): void {
  pageDiag.start();
}
