// Reading the gateway's answer envelope.
import type { ApiResponse } from './apiRequest';

/** Whether the gateway confirmed a call: only `success: true` counts, any other answer fails. */
export function isSuccess(answer: unknown): answer is ApiResponse & { success: true } {
  return (answer as { success?: unknown } | null | undefined)?.success === true;
}
