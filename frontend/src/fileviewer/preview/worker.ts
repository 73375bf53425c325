// One throw-away module worker per preview: document parsers run apart from the page, which gets
// only plain data that it checks itself. The worker ends when the answer arrives, when the preview
// goes away or changes file, and when it stays silent for two minutes.
import { useEffect, useState } from 'react';
import { errorText, readBinary } from '../fs';
import { yieldOnce, type Loaded } from './loading';

export const PARSE_TIME_LIMIT_MS = 120_000;
/** Shown in the preview's placeholder when the worker was stopped for taking too long. */
export const PARSE_TIMEOUT_TEXT = '解析超时（120 秒），已停止。';

/** What a preview worker posts back. */
export type WorkerAnswer = { ok: true; value: unknown } | { ok: false; error: string };

/** What the page posts to a preview worker: the file's bytes (transferred) and the preview's options. */
export interface WorkerRequest {
  bytes: ArrayBuffer;
  options?: unknown;
}

export class WorkerFailure extends Error {
  constructor(
    message: string,
    readonly reason: 'timeout' | 'failed' | 'invalid' | 'aborted',
  ) {
    super(message);
  }
}

export interface ParseOptions {
  /** Passed to the worker beside the bytes (must be structured-cloneable). */
  options?: unknown;
  signal?: AbortSignal;
  timeLimitMs?: number;
}

/**
 * Sends `bytes` (transferred) to a fresh worker from `spawn` and resolves with its answer after
 * `check` turned it into plain, bounded data (`check` throws on anything else). Rejects with a
 * WorkerFailure; the worker is ended in every case.
 */
export function parseInWorker<T>(
  spawn: () => Worker,
  bytes: ArrayBuffer,
  check: (value: unknown) => T,
  { options, signal, timeLimitMs = PARSE_TIME_LIMIT_MS }: ParseOptions = {},
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    if (signal?.aborted) {
      reject(new WorkerFailure('aborted', 'aborted'));
      return;
    }
    const worker = spawn();
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      worker.terminate();
      outcome();
    };
    const onAbort = () => finish(() => reject(new WorkerFailure('aborted', 'aborted')));
    const timer = setTimeout(
      () => finish(() => reject(new WorkerFailure(PARSE_TIMEOUT_TEXT, 'timeout'))),
      timeLimitMs,
    );
    signal?.addEventListener('abort', onAbort);
    worker.onmessage = (event: MessageEvent<unknown>) =>
      finish(() => {
        try {
          const answer = event.data as Partial<WorkerAnswer> | null;
          if (answer && answer.ok === true) resolve(check(answer.value));
          else if (answer && answer.ok === false && typeof answer.error === 'string')
            reject(new WorkerFailure(answer.error.slice(0, 2000), 'failed'));
          else throw new Error('unexpected answer');
        } catch (e) {
          reject(new WorkerFailure(`invalid answer from the parser: ${errorText(e)}`, 'invalid'));
        }
      });
    worker.onerror = (event) =>
      finish(() => reject(new WorkerFailure(event.message || 'the parser failed', 'failed')));
    worker.onmessageerror = () =>
      finish(() => reject(new WorkerFailure('unreadable answer from the parser', 'invalid')));
    const request: WorkerRequest = { bytes, options };
    try {
      worker.postMessage(request, [bytes]);
    } catch {
      // The desktop webview refuses to transfer a buffer its native bridge created ("backing
      // store accessed by the C API"): the worker then gets a copy.
      worker.postMessage(request);
    }
  });
}

export interface WorkerLoaded<T> extends Loaded<T> {
  /** The worker was stopped after the time limit; `error` is PARSE_TIMEOUT_TEXT. */
  timedOut: boolean;
}

/**
 * The loading pattern with parsing in a worker: on mount and on every path change read the file,
 * yield once, then parse in a fresh worker. A newer path or an unmount ends the worker.
 * Tabs of one preview kind share the component, so the state names its file: on the render that
 * brings a new path the previous file's answer is not shown under the new name.
 */
export function useWorkerLoaded<T>(
  path: string,
  size: number | undefined,
  spawn: () => Worker,
  check: (value: unknown) => T,
  options?: unknown,
): WorkerLoaded<T> {
  const fresh = (): WorkerLoaded<T> & { path: string } => ({
    path,
    value: null,
    error: '',
    size,
    timedOut: false,
  });
  const [state, setState] = useState(fresh);
  useEffect(() => {
    const abort = new AbortController();
    const cancelled = () => abort.signal.aborted;
    setState(fresh());
    (async () => {
      let length: number | undefined = size;
      try {
        const bytes = await readBinary(path);
        if (cancelled()) return;
        length = bytes.byteLength;
        setState((s) => ({ ...s, size: length }));
        await yieldOnce();
        if (cancelled()) return;
        const value = await parseInWorker(spawn, bytes, check, { options, signal: abort.signal });
        if (!cancelled()) setState({ path, value, error: '', size: length, timedOut: false });
      } catch (e) {
        if (cancelled()) return;
        const timedOut = e instanceof WorkerFailure && e.reason === 'timeout';
        setState({ path, value: null, error: errorText(e), size: length, timedOut });
      }
    })();
    return () => abort.abort();
    // `spawn`, `check` and `options` are the preview's own fixed steps; only the file decides a
    // new load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path]);
  return state.path === path ? state : fresh();
}
