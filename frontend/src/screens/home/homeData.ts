// What the home screen works out from the gateway's records: today's task figures, the latest
// task, the greeting, the name it greets and how a recommended skill is drawn. Plain functions of
// plain records, with the clock passed in.

/** The task fields the home screen reads. */
export interface HomeTask {
  id?: string | number;
  status?: string;
  description?: string | null;
  scheduledAt?: string | number | null;
  startTime?: string | number | null;
  endTime?: string | number | null;
  updatedAt?: string | number | null;
  createdAt?: string | number | null;
}

/** A recommended skill of the hub. */
export interface HubSkill {
  id: string;
  name?: string | null;
  description?: string | null;
  icon?: string | null;
  rating?: number | null;
  installCount?: number | null;
  category?: string | null;
}

const ACTIVE = new Set(['pending', 'running', 'notifying']);

export const isActive = (task: HomeTask) => ACTIVE.has(String(task.status ?? ''));
export const isCompleted = (task: HomeTask) => task.status === 'completed';

type DateField = 'scheduledAt' | 'startTime' | 'endTime' | 'updatedAt' | 'createdAt';

function firstPresent(task: HomeTask, fields: readonly DateField[]) {
  for (const field of fields) {
    const value = task[field];
    if (value !== undefined && value !== null && value !== '') return value;
  }
  return undefined;
}

/** Milliseconds of a date field, NaN when it is absent or does not parse. */
function timeOf(value: string | number | undefined): number {
  if (value === undefined) return NaN;
  return new Date(value).getTime();
}

/** The time a task sorts by. */
export function sortTimeOf(task: HomeTask): number {
  return timeOf(
    firstPresent(task, ['scheduledAt', 'startTime', 'endTime', 'updatedAt', 'createdAt']),
  );
}

/** Whether the task's day is the local calendar day of `now`; an unparsable date never is. */
export function isToday(task: HomeTask, now: Date): boolean {
  const ms = timeOf(firstPresent(task, ['scheduledAt', 'startTime', 'createdAt']));
  if (Number.isNaN(ms)) return false;
  const day = new Date(ms);
  return (
    day.getFullYear() === now.getFullYear() &&
    day.getMonth() === now.getMonth() &&
    day.getDate() === now.getDate()
  );
}

export interface TodayFigures {
  total: number;
  completed: number;
  active: number;
  percent: number;
}

/** Figures of today's tasks, or of all tasks when none is dated today. */
export function todayFigures(tasks: readonly HomeTask[], now: Date): TodayFigures {
  const today = tasks.filter((task) => isToday(task, now));
  const counted = today.length > 0 ? today : tasks;
  const total = counted.length;
  const completed = counted.filter(isCompleted).length;
  const active = counted.filter(isActive).length;
  return {
    total,
    completed,
    active,
    percent: total === 0 ? 0 : Math.round((completed / total) * 100),
  };
}

function newest(tasks: readonly HomeTask[]): HomeTask | null {
  let best: HomeTask | null = null;
  let bestTime = -Infinity;
  for (const task of tasks) {
    const time = sortTimeOf(task);
    const t = Number.isNaN(time) ? -Infinity : time;
    if (best === null || t > bestTime) {
      best = task;
      bestTime = t;
    }
  }
  return best;
}

/** The newest completed task, else the newest active one, else the newest of all. */
export function latestTask(tasks: readonly HomeTask[]): HomeTask | null {
  return newest(tasks.filter(isCompleted)) ?? newest(tasks.filter(isActive)) ?? newest(tasks);
}

export type GreetingKey = 'night' | 'morning' | 'noon' | 'afternoon' | 'evening';

export function greetingKey(hour: number): GreetingKey {
  if (hour < 6) return 'night';
  if (hour < 12) return 'morning';
  if (hour < 14) return 'noon';
  if (hour < 18) return 'afternoon';
  return 'evening';
}

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** The settings' user name, else the nickname, else the account; null when none is set. */
export function displayName(
  settings: { userName?: unknown },
  user: { nickname?: unknown; account?: unknown } | null,
): string | null {
  for (const value of [settings.userName, user?.nickname, user?.account]) {
    if (nonEmpty(value)) return value;
  }
  return null;
}

/** `text` cut to `max` characters followed by "..." when longer (never inside a character). */
export function cutText(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? `${chars.slice(0, max).join('')}...` : text;
}

/** The letter shown in place of a skill's icon: its name's first character, else "?". */
export function skillInitial(skill: HubSkill): string {
  return nonEmpty(skill.name) ? Array.from(skill.name)[0] : '?';
}

const isNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

/** Five stars, the first round(rating clamped to 0..5) filled; null without a rating. */
export function ratingStars(rating: unknown): string | null {
  if (!isNumber(rating)) return null;
  const filled = Math.round(Math.min(5, Math.max(0, rating)));
  return '★'.repeat(filled) + '☆'.repeat(5 - filled);
}

/** The card's last line: the install count, else the category, else the "skill" label. */
export function skillFooter(
  skill: HubSkill,
): { key: 'installs'; count: number } | { text: string } | { key: 'skill' } {
  if (isNumber(skill.installCount)) return { key: 'installs', count: skill.installCount };
  if (nonEmpty(skill.category)) return { text: skill.category };
  return { key: 'skill' };
}
