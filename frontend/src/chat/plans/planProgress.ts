// The progress of a plan as the ring shows it.
import type { PlanStep } from '../model/types';

export interface PlanProgress {
  total: number;
  completed: number;
  inProgress: number;
  /** (completed + 0.5 × in progress) / total, at most 1; 0 without steps. */
  ratio: number;
}

export function planProgress(steps: readonly PlanStep[]): PlanProgress {
  const total = steps.length;
  const completed = steps.filter((s) => s.status === 'completed').length;
  const inProgress = steps.filter((s) => s.status === 'in_progress').length;
  const ratio = total === 0 ? 0 : Math.min(1, (completed + 0.5 * inProgress) / total);
  return { total, completed, inProgress, ratio };
}
