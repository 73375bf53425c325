import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  PARSE_TIMEOUT_TEXT,
  WorkerFailure,
  parseInWorker,
  type WorkerAnswer,
} from '../../../src/fileviewer/preview/worker';
import { plainArray, plainRecord, plainString } from '../../../src/fileviewer/preview/plainData';

// jsdom has no Worker: a stand-in that records what the page does with it and answers on demand.
class StandInWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  posted: unknown[] = [];
  terminated = 0;
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated++;
  }
  answer(data: WorkerAnswer | unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
}

function start(check = (v: unknown) => plainString(v, 10), signal?: AbortSignal) {
  const worker = new StandInWorker();
  const bytes = new Uint8Array([1, 2, 3]).buffer;
  const result = parseInWorker(() => worker as unknown as Worker, bytes, check, {
    signal,
    options: { limit: 1 },
  });
  return { worker, result };
}

afterEach(() => vi.useRealTimers());

describe('parseInWorker', () => {
  it('posts the bytes with the options, checks the answer and ends the worker', async () => {
    const { worker, result } = start();
    expect(worker.posted).toEqual([{ bytes: expect.any(ArrayBuffer), options: { limit: 1 } }]);
    worker.answer({ ok: true, value: 'text' });
    await expect(result).resolves.toBe('text');
    expect(worker.terminated).toBe(1);
  });

  it('posts a copy when the bytes cannot be transferred (a buffer of the desktop bridge)', async () => {
    const worker = new StandInWorker();
    const refusing = Object.assign(worker, {
      postMessage(message: unknown, transfer?: unknown[]) {
        if (transfer?.length) throw new DOMException('cannot transfer', 'DataCloneError');
        worker.posted.push(message);
      },
    });
    const result = parseInWorker(
      () => refusing as unknown as Worker,
      new ArrayBuffer(4),
      (v) => plainString(v, 10),
    );
    expect(worker.posted).toHaveLength(1);
    worker.answer({ ok: true, value: 'copied' });
    await expect(result).resolves.toBe('copied');
  });

  it.each([
    ['an error answer', { ok: false, error: 'broken' }, 'broken', 'failed'],
    ['a value the check refuses', { ok: true, value: 'far too long a text' }, /invalid/, 'invalid'],
    ['no answer shape', { value: 'x' }, /invalid/, 'invalid'],
    ['a non-string error', { ok: false, error: { toString: 1 } }, /invalid/, 'invalid'],
  ])('rejects %s', async (_, data, message, reason) => {
    const { worker, result } = start();
    worker.answer(data);
    const failure = (await result.catch((e) => e)) as WorkerFailure;
    expect(failure).toBeInstanceOf(WorkerFailure);
    expect(failure.message).toMatch(message);
    expect(failure.reason).toBe(reason);
    expect(worker.terminated).toBe(1);
  });

  it('stops a silent worker after 120 s with the timeout text, not before', async () => {
    vi.useFakeTimers();
    const { worker, result } = start();
    const outcome = result.catch((e) => e);
    vi.advanceTimersByTime(119_999);
    expect(worker.terminated).toBe(0);
    vi.advanceTimersByTime(1);
    const failure = (await outcome) as WorkerFailure;
    expect([failure.reason, failure.message, worker.terminated]).toEqual([
      'timeout',
      PARSE_TIMEOUT_TEXT,
      1,
    ]);
    // A late answer changes nothing.
    worker.answer({ ok: true, value: 'late' });
    expect(worker.terminated).toBe(1);
  });

  it('ends the worker when the preview goes away', async () => {
    const abort = new AbortController();
    const { worker, result } = start(undefined, abort.signal);
    abort.abort();
    expect(((await result.catch((e) => e)) as WorkerFailure).reason).toBe('aborted');
    expect(worker.terminated).toBe(1);
  });
});

describe('plain data checks', () => {
  it.each([
    ['a record with a foreign prototype', () => plainRecord(Object.create({ x: 1 }))],
    ['a class instance', () => plainRecord(new Date())],
    ['a list over its bound', () => plainArray([1, 2, 3], 2, (v) => v)],
    ['a number where text belongs', () => plainArray([1], 2, (v) => plainString(v, 5))],
  ])('refuse %s', (_, run) => expect(run).toThrow());
});
