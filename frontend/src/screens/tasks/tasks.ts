// The tasks screen's records and rules: filters, the edit form's values and the update it sends.
// Times are held in the form as local "YYYY-MM-DDTHH:mm" texts, as a date-time picker holds them.

export interface Task {
  id: string;
  title: string;
  description?: string;
  taskType?: string;
  status?: string;
  scheduledAt?: string | null;
  startTime?: string | null;
  endTime?: string | null;
  intervalValue?: string | number;
  intervalUnit?: string;
  recurrenceRule?: string;
  platformApply?: string | null;
  requirementId?: string | null;
  createdAt?: string;
}

export const FILTERS = ['all', 'pending', 'running', 'completed', 'expired'] as const;
export type FilterKey = (typeof FILTERS)[number];

export const PLATFORMS: ReadonlyArray<readonly [string, string]> = [
  ['windows', 'Windows'],
  ['macos', 'macOS'],
  ['linux', 'Linux'],
  ['android', 'Android'],
  ['ios', 'iOS'],
];

export function matchesFilter(task: Task, filter: FilterKey): boolean {
  if (filter === 'all') return true;
  if (filter === 'expired') return task.status === 'expired' || task.status === 'failed';
  return task.status === filter;
}

/**
 * Whether a task type reads as one-time: only "one_time" does, and every other type, stored or
 * missing, reads as recurring, on the card and in the form alike.
 */
export function isOneTime(taskType: string | undefined): boolean {
  return taskType === 'one_time';
}

/** Complete and edit are offered unless the task is done or past. */
export function canFinish(task: Task): boolean {
  return task.status !== 'completed' && task.status !== 'expired';
}

const pad = (n: number) => String(n).padStart(2, '0');

/** An ISO date-time as a local date-time text to the minute; empty when absent or unreadable. */
export function isoToLocalInput(iso: string | null | undefined): string {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  );
}

/** A local date-time text as an ISO text; empty when it is not a date. */
export function localInputToIso(local: string): string {
  const date = new Date(local);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString();
}

export const TIME_FIELDS = ['scheduledAt', 'startTime', 'endTime'] as const;
type TimeField = (typeof TIME_FIELDS)[number];

export interface TaskForm {
  title: string;
  description: string;
  taskType: string;
  scheduledAt: string;
  startTime: string;
  endTime: string;
  intervalValue: string;
  intervalUnit: string;
  recurrenceRule: string;
  platformApply: string;
}

export function formOf(task: Task): TaskForm {
  return {
    title: task.title ?? '',
    description: task.description ?? '',
    // As stored: a type the form does not know goes back unchanged unless the user picks one.
    taskType: task.taskType ?? '',
    scheduledAt: isoToLocalInput(task.scheduledAt),
    startTime: isoToLocalInput(task.startTime),
    endTime: isoToLocalInput(task.endTime),
    intervalValue: String(task.intervalValue ?? '1'),
    intervalUnit: task.intervalUnit ?? 'days',
    recurrenceRule: task.recurrenceRule ?? '',
    platformApply: task.platformApply ?? '',
  };
}

/**
 * The body of the update. A time the user did not change goes back exactly as loaded (seconds
 * kept); a changed one is converted; a time the user cleared is sent as null so the gateway
 * forgets it, while one that was never set stays out. An empty platform stays out, and so does
 * a type that was never stored and not chosen.
 */
export function updateBody(task: Task, form: TaskForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    title: form.title,
    description: form.description,
    ...(form.taskType ? { taskType: form.taskType } : {}),
    intervalValue: form.intervalValue,
    intervalUnit: form.intervalUnit,
    recurrenceRule: form.recurrenceRule,
  };
  for (const field of TIME_FIELDS) {
    const value = timeValue(task, form, field);
    if (value !== undefined) body[field] = value;
  }
  if (form.platformApply) body.platformApply = form.platformApply;
  return body;
}

function timeValue(task: Task, form: TaskForm, field: TimeField): string | null | undefined {
  const loaded = task[field] ?? '';
  const local = form[field];
  if (local && local === isoToLocalInput(loaded)) return loaded || undefined;
  if (local) return localInputToIso(local) || undefined;
  return isoToLocalInput(loaded) ? null : undefined;
}

/** Interval units the form names in words; any other stored unit is shown as it is. */
export const INTERVAL_UNITS = ['minutes', 'hours', 'days', 'weeks', 'months', 'years'] as const;

/** A local date-time text of the form as shown: the date and the time apart. */
export const shownLocalTime = (local: string) => local.replace('T', ' ');

/** The distinct requirement ids of a list, in order. */
export function requirementIds(tasks: readonly Task[]): string[] {
  return [...new Set(tasks.map((t) => t.requirementId).filter((id): id is string => !!id))];
}
