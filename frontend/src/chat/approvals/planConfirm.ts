// A plan that needs the user's consent arrives as an approval whose message is a JSON plan.
import type { PlanStep } from '../model/types';

export interface PlanConfirmation {
  steps: PlanStep[];
  summary?: string;
}

/** The plan of an approval's `errorMessage`, or null when it is plain text. */
export function parsePlanConfirmation(
  errorMessage: string | null | undefined,
): PlanConfirmation | null {
  const text = (errorMessage ?? '').trim();
  if (!text.startsWith('{')) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const record = parsed as { kind?: unknown; steps?: unknown; summary?: unknown };
  if (record.kind !== 'plan_confirm') return null;
  const steps = Array.isArray(record.steps)
    ? record.steps
        .filter(
          (s): s is { step: string; status?: unknown } =>
            !!s && typeof s === 'object' && typeof (s as { step?: unknown }).step === 'string',
        )
        .map((s) => ({ step: s.step, status: typeof s.status === 'string' ? s.status : 'pending' }))
    : [];
  return typeof record.summary === 'string' ? { steps, summary: record.summary } : { steps };
}
