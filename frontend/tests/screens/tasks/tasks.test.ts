import { afterEach, describe, expect, it } from 'vitest';
import {
  formOf,
  isoToLocalInput,
  localInputToIso,
  matchesFilter,
  updateBody,
  type Task,
} from '../../../src/screens/tasks/tasks';

const originalZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalZone;
});

const task = (fields: Partial<Task>): Task => ({ id: 't1', title: 'Report', ...fields });

describe('times between the gateway and the picker', () => {
  it.each([
    ['Asia/Shanghai', '2025-03-09T06:30:00.000Z', '2025-03-09T14:30'],
    ['America/New_York', '2025-03-09T06:30:00.000Z', '2025-03-09T01:30'],
    // The night the clocks go forward in New York: 03:30 local is 07:30Z.
    ['America/New_York', '2025-03-09T07:30:00.000Z', '2025-03-09T03:30'],
    ['Asia/Shanghai', '2024-12-31T16:05:00Z', '2025-01-01T00:05'],
  ])('%s: %s ↔ %s', (zone, iso, local) => {
    process.env.TZ = zone;
    expect(isoToLocalInput(iso)).toBe(local);
    expect(localInputToIso(local)).toBe(new Date(iso).toISOString());
  });

  it('reads nothing from a missing or unreadable time', () => {
    expect(isoToLocalInput(undefined)).toBe('');
    expect(isoToLocalInput('soon')).toBe('');
    expect(localInputToIso('')).toBe('');
  });
});

describe('the update a saved form sends', () => {
  const loaded = task({
    scheduledAt: '2025-03-09T06:30:45.123Z',
    startTime: '2025-03-01T00:00:00+08:00',
    endTime: null,
    platformApply: null,
  });

  it.each(['Asia/Shanghai', 'America/New_York'])(
    'an untouched form sends the loaded texts back unchanged (%s)',
    (zone) => {
      process.env.TZ = zone;
      const body = updateBody(loaded, formOf(loaded));
      expect(body).toMatchObject({
        scheduledAt: '2025-03-09T06:30:45.123Z',
        startTime: '2025-03-01T00:00:00+08:00',
        intervalValue: '1',
        intervalUnit: 'days',
        recurrenceRule: '',
      });
      expect(body).not.toHaveProperty('endTime');
      expect(body).not.toHaveProperty('platformApply');
    },
  );

  it.each([
    ['recurring', 'recurring'],
    ['a type the form does not know', 'once'],
    ['no type at all', undefined],
  ])('an untouched %s goes back as stored', (_n, taskType) => {
    const stored = task({ taskType });
    expect(updateBody(stored, formOf(stored)).taskType).toBe(taskType);
  });

  it('a cleared time is sent as null, a changed one as its instant', () => {
    process.env.TZ = 'Asia/Shanghai';
    const form = { ...formOf(loaded), scheduledAt: '' };
    expect(updateBody(loaded, form).scheduledAt).toBeNull();
    const moved = { ...formOf(loaded), scheduledAt: '2025-03-10T09:00', platformApply: 'linux' };
    expect(updateBody(loaded, moved)).toMatchObject({
      scheduledAt: '2025-03-10T01:00:00.000Z',
      platformApply: 'linux',
    });
  });
});

it('counts "failed" among the expired tasks', () => {
  const list = ['pending', 'running', 'completed', 'expired', 'failed', 'notifying'].map((status) =>
    task({ status }),
  );
  const count = (key: Parameters<typeof matchesFilter>[1]) =>
    list.filter((t) => matchesFilter(t, key)).length;
  expect([count('all'), count('pending'), count('expired'), count('completed')]).toEqual([
    6, 1, 2, 1,
  ]);
});
