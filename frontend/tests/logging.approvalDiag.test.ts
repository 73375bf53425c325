import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  APPROVAL_DIAG_KEY,
  ApprovalDiagnostics,
  approvalDiagEnabled,
  formatDiagLine,
} from '../src/logging/approvalDiag';
import { installFakeBridge, removeFakeBridge } from './platform.fakeBridge';

describe('diagnostic lines', () => {
  it.each<[number, string, Record<string, unknown> | undefined, string]>([
    [
      12345,
      'tick',
      { seq: 12, gapMs: 1001 },
      '[APPROVAL-DIAG] +12.345s tick {"seq":12,"gapMs":1001}',
    ],
    [0, 'dlg-btn-approve', undefined, '[APPROVAL-DIAG] +0.000s dlg-btn-approve'],
    [1500, 'dlg-overlay-click', {}, '[APPROVAL-DIAG] +1.500s dlg-overlay-click'],
    [7, 'x', { big: BigInt(1) }, '[APPROVAL-DIAG] +0.007s x [unserializable]'],
  ])('%i ms %s', (ms, event, data, want) => {
    expect(formatDiagLine(ms, event, data)).toBe(want);
  });
});

describe('recorder', () => {
  let now: number;
  let lines: string[];
  const make = (enabled: boolean) =>
    new ApprovalDiagnostics({
      enabled,
      write: (l) => void lines.push(l),
      now: () => now,
      startedAt: 0,
    });

  beforeEach(() => {
    vi.useFakeTimers();
    now = 0;
    lines = [];
  });
  afterEach(() => vi.useRealTimers());

  const beat = async (advanceClockBy = 1000) => {
    now += advanceClockBy;
    await vi.advanceTimersByTimeAsync(1000);
  };

  it('writes nothing and runs no heartbeat when off', async () => {
    const d = make(false);
    d.start();
    d.record('ws-connected', { connected: true });
    d.count('triggerUpdate');
    expect(vi.getTimerCount()).toBe(0);
    await beat();
    expect(lines).toEqual([]);
  });

  it('reports counts once per heartbeat, before the tick, and starts them again', async () => {
    const d = make(true);
    d.start();
    d.count('triggerUpdate');
    d.count('sse:chunk');
    d.count('triggerUpdate');
    d.count('triggerUpdate');
    await beat();
    expect(lines).toEqual([
      '[APPROVAL-DIAG] +1.000s agg {"key":"triggerUpdate","count":3}',
      '[APPROVAL-DIAG] +1.000s agg {"key":"sse:chunk","count":1}',
      '[APPROVAL-DIAG] +1.000s tick {"seq":1,"gapMs":1000}',
    ]);
    await beat();
    expect(lines.at(-1)).toBe('[APPROVAL-DIAG] +2.000s tick {"seq":2,"gapMs":1000}');
    expect(lines).toHaveLength(4);
    d.stop();
  });

  it('marks a heartbeat that came more than 1.5 s after the previous one as a stall', async () => {
    const d = make(true);
    d.start();
    await beat();
    await beat(3000);
    await beat(1500);
    expect(lines).toEqual([
      '[APPROVAL-DIAG] +1.000s tick {"seq":1,"gapMs":1000}',
      '[APPROVAL-DIAG] +4.000s tick-stall {"seq":2,"gapMs":3000}',
      '[APPROVAL-DIAG] +5.500s tick {"seq":3,"gapMs":1500}',
    ]);
    d.stop();
  });

  it('never lets a failing write reach the caller', () => {
    const d = new ApprovalDiagnostics({
      enabled: true,
      write: () => {
        throw new Error('no bridge');
      },
    });
    expect(() => d.record('approval-resolve', { sessionId: 's', approved: true })).not.toThrow();
    const rejecting = new ApprovalDiagnostics({
      enabled: true,
      write: () => Promise.reject('write failed'),
    });
    expect(() => rejecting.record('x')).not.toThrow();
  });

  it('redacts approval tokens in recorded data', () => {
    const d = make(true);
    d.record('approval-resolve', { token: 'apv-1', approved: false });
    expect(lines).toEqual([
      '[APPROVAL-DIAG] +0.000s approval-resolve {"token":"[REDACTED]","approved":false}',
    ]);
  });
});

describe('switch', () => {
  afterEach(() => {
    window.localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each<[boolean, string | null, boolean]>([
    [true, null, true],
    [true, '1', true],
    [true, 'false', true],
    [true, '0', false],
    [false, null, false],
    [false, '1', false],
  ])('desktop %s, stored %j → %s', (desktop, stored, want) => {
    if (stored !== null) window.localStorage.setItem(APPROVAL_DIAG_KEY, stored);
    expect(approvalDiagEnabled(desktop)).toBe(want);
  });

  it('counts a storage failure as off', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(approvalDiagEnabled(true)).toBe(false);
  });
});

describe('page recorder', () => {
  afterEach(() => {
    removeFakeBridge();
    window.localStorage.clear();
  });

  it('writes one info entry without module through write_client_log in the desktop program', async () => {
    const fake = installFakeBridge('main');
    fake.handlers.set('write_client_log', () => null);
    vi.resetModules();
    const { approvalDiag } = await import('../src/logging');
    approvalDiag('approval-dialog-show', { sessionId: 's1', cmd: 'rm -rf /tmp/x' });
    expect(fake.calls).toHaveLength(1);
    const { cmd, args } = fake.calls[0];
    expect(cmd).toBe('write_client_log');
    const entries = args.entries as Array<Record<string, string>>;
    expect(entries).toHaveLength(1);
    expect(Object.keys(entries[0]).sort()).toEqual(['level', 'message']);
    expect(entries[0].level).toBe('info');
    expect(entries[0].message).toMatch(
      /^\[APPROVAL-DIAG\] \+\d+\.\d{3}s approval-dialog-show \{"sessionId":"s1","cmd":"rm -rf \/tmp\/x"\}$/,
    );
  });

  it('stays silent when switched off on this machine', async () => {
    window.localStorage.setItem(APPROVAL_DIAG_KEY, '0');
    const fake = installFakeBridge('main');
    vi.resetModules();
    const { approvalDiag } = await import('../src/logging');
    approvalDiag('ws-connected', { connected: false });
    expect(fake.calls).toHaveLength(0);
  });
});
