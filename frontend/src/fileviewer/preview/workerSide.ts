// The worker's half of a preview worker (imports nothing of the page, so the worker bundle stays
// free of the command bridge).
import type { WorkerAnswer, WorkerRequest } from './worker';

/**
 * Answers the page's request with `parse`'s result (plain, structured-cloneable data) or with the
 * error's text.
 */
export function answerRequests(
  parse: (bytes: ArrayBuffer, options: unknown) => unknown | Promise<unknown>,
): void {
  const scope = self as unknown as {
    onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
    postMessage: (answer: WorkerAnswer) => void;
  };
  scope.onmessage = async (event) => {
    let answer: WorkerAnswer;
    try {
      answer = { ok: true, value: await parse(event.data.bytes, event.data.options) };
    } catch (e) {
      answer = { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
    scope.postMessage(answer);
  };
}
