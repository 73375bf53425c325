import { describe, expect, it } from 'vitest';
import {
  cutText,
  displayName,
  greetingKey,
  latestTask,
  ratingStars,
  skillFooter,
  skillInitial,
  todayFigures,
  type HomeTask,
} from '../../../src/screens/home/homeData';

// Local times throughout (no offset in the strings): the rules are about the local calendar.
const NOW = new Date(2025, 2, 10, 12, 30);
const TODAY = '2025-03-10';
const YESTERDAY = '2025-03-09';

const task = (status: string, dates: Partial<HomeTask>, id = status): HomeTask => ({
  id,
  status,
  ...dates,
});

describe('today and its figures', () => {
  it.each<
    [string, HomeTask[], { total: number; completed: number; active: number; percent: number }]
  >([
    [
      "today's tasks only, dated by scheduledAt, startTime or createdAt",
      [
        task('completed', { scheduledAt: `${TODAY}T09:00:00`, createdAt: `${YESTERDAY}T09:00:00` }),
        task('pending', { startTime: `${TODAY}T23:59:00` }),
        task('notifying', { createdAt: `${TODAY}T00:00:00` }),
        task('completed', { createdAt: `${YESTERDAY}T23:59:00` }),
        // endTime and updatedAt do not date a task.
        task('running', { endTime: `${TODAY}T10:00:00`, updatedAt: `${TODAY}T10:00:00` }),
      ],
      { total: 3, completed: 1, active: 2, percent: 33 },
    ],
    [
      'none today: all tasks',
      [
        task('completed', { createdAt: `${YESTERDAY}T08:00:00` }),
        task('running', { createdAt: `${YESTERDAY}T09:00:00` }),
        task('failed', {}),
      ],
      { total: 3, completed: 1, active: 1, percent: 33 },
    ],
    [
      'an unparsable date is not today',
      [
        task('completed', { scheduledAt: 'soon', createdAt: `${TODAY}T08:00:00` }),
        task('pending', { createdAt: `${TODAY}T08:00:00` }),
      ],
      { total: 1, completed: 0, active: 1, percent: 0 },
    ],
    ['no tasks: 0 %', [], { total: 0, completed: 0, active: 0, percent: 0 }],
    [
      '2 of 3 rounds to 67 %',
      [
        task('completed', { createdAt: `${TODAY}T08:00:00` }),
        task('completed', { createdAt: `${TODAY}T08:00:00` }),
        task('cancelled', { createdAt: `${TODAY}T08:00:00` }),
      ],
      { total: 3, completed: 2, active: 0, percent: 67 },
    ],
  ])('%s', (_, tasks, expected) => {
    expect(todayFigures(tasks, NOW)).toEqual(expected);
  });
});

describe('latest task', () => {
  it.each<[string, HomeTask[], string | undefined]>([
    [
      'the newest completed, over newer active ones',
      [
        task('completed', { createdAt: `${YESTERDAY}T08:00:00` }, 'old-done'),
        task('completed', { endTime: `${TODAY}T08:00:00` }, 'new-done'),
        task('running', { createdAt: `${TODAY}T11:00:00` }, 'active'),
      ],
      'new-done',
    ],
    [
      'else the newest active',
      [
        task('pending', { createdAt: `${TODAY}T08:00:00` }, 'a1'),
        task('notifying', { createdAt: `${TODAY}T09:00:00` }, 'a2'),
        task('failed', { createdAt: `${TODAY}T11:00:00` }, 'other'),
      ],
      'a2',
    ],
    [
      'else the newest of all',
      [
        task('failed', { createdAt: `${TODAY}T08:00:00` }, 'f1'),
        task('cancelled', { createdAt: `${TODAY}T09:00:00` }, 'f2'),
      ],
      'f2',
    ],
    [
      'the sort time is the first present of scheduledAt, startTime, endTime, updatedAt, createdAt',
      [
        // scheduledAt decides, though updatedAt is newer.
        task(
          'completed',
          { scheduledAt: `${YESTERDAY}T08:00:00`, updatedAt: `${TODAY}T12:00:00` },
          'scheduled',
        ),
        task(
          'completed',
          { updatedAt: `${TODAY}T07:00:00`, createdAt: `${YESTERDAY}T01:00:00` },
          'updated',
        ),
        task('completed', { scheduledAt: 'never' }, 'unparsable'),
      ],
      'updated',
    ],
    ['no tasks', [], undefined],
  ])('%s', (_, tasks, expected) => {
    expect(latestTask(tasks)?.id).toBe(expected);
  });
});

it.each([
  [5, 59, 'night'],
  [6, 0, 'morning'],
  [11, 59, 'morning'],
  [12, 0, 'noon'],
  [13, 59, 'noon'],
  [14, 0, 'afternoon'],
  [17, 59, 'afternoon'],
  [18, 0, 'evening'],
  [0, 0, 'night'],
])('greeting at %i:%i is %s', (hour, minute, key) => {
  expect(greetingKey(new Date(2025, 2, 10, hour, minute).getHours())).toBe(key);
});

it.each<[string, Parameters<typeof displayName>, string | null]>([
  ['the settings name first', [{ userName: 'Ann' }, { nickname: 'Nick', account: 'acc' }], 'Ann'],
  ['then the nickname', [{ userName: '' }, { nickname: 'Nick', account: 'acc' }], 'Nick'],
  ['then the account', [{}, { account: 'acc' }], 'acc'],
  ['else none ("Boss")', [{}, null], null],
])('display name: %s', (_, args, expected) => {
  expect(displayName(...args)).toBe(expected);
});

describe('skill card', () => {
  it.each<[string, { name?: string | null }, string]>([
    ['no name: "?"', { name: '' }, '?'],
    ['missing name: "?"', { name: null }, '?'],
    ['first character', { name: 'search' }, 's'],
    ['a whole emoji', { name: '🔍 Find' }, '🔍'],
  ])('initial: %s', (_, fields, expected) => {
    expect(skillInitial({ id: 'h', ...fields })).toBe(expected);
  });

  it.each<[unknown, string | null]>([
    [4.6, '★★★★★'],
    [4.4, '★★★★☆'],
    [9, '★★★★★'],
    [-1, '☆☆☆☆☆'],
    [0, '☆☆☆☆☆'],
    [undefined, null],
    [Number.NaN, null],
  ])('stars of rating %s', (rating, expected) => {
    expect(ratingStars(rating)).toBe(expected);
  });

  it.each<[string, object, unknown]>([
    ['installs', { installCount: 0, category: 'Office' }, { key: 'installs', count: 0 }],
    ['else the category', { category: 'Office' }, { text: 'Office' }],
    ['else "skill"', { category: '' }, { key: 'skill' }],
  ])('footer: %s', (_, fields, expected) => {
    expect(skillFooter({ id: 'h', ...fields })).toEqual(expected);
  });
});

it.each([
  ['short', 'short'],
  ['x'.repeat(50), 'x'.repeat(50)],
  ['x'.repeat(51), `${'x'.repeat(50)}...`],
  // An emoji on the cut stays whole.
  [`${'x'.repeat(49)}😀😀`, `${'x'.repeat(49)}😀...`],
])('the latest task text %#', (text, expected) => {
  expect(cutText(text, 50)).toBe(expected);
});
