import { beforeEach, describe, expect, it } from 'vitest';
import {
  RECENT_KEY,
  ZOOM_KEY,
  normalizeZoom,
  pushRecent,
  readRecent,
  readZoom,
} from '../../src/fileviewer/storage';

beforeEach(() => localStorage.clear());

describe('recent folders', () => {
  it.each([
    ['not an array', '{"a":1}', []],
    ['broken JSON', '[', []],
    ['mixed values', JSON.stringify([' /a ', 3, '', '/a', null, '/b']), ['/a', '/b']],
    [
      'too many',
      JSON.stringify(Array.from({ length: 25 }, (_, i) => `/d${i}`)),
      Array.from({ length: 20 }, (_, i) => `/d${i}`),
    ],
  ])('reading %s', (_name, stored, expected) => {
    localStorage.setItem(RECENT_KEY, stored);
    expect(readRecent()).toEqual(expected);
  });

  it('the 21st folder pushes the oldest out and a reopened one moves to the front', () => {
    for (let i = 1; i <= 21; i++) pushRecent(`/f${i}`);
    const list = readRecent();
    expect(list).toHaveLength(20);
    expect(list[0]).toBe('/f21');
    expect(list).not.toContain('/f1');
    pushRecent('/f5');
    expect(readRecent().slice(0, 2)).toEqual(['/f5', '/f21']);
    expect(readRecent()).toHaveLength(20);
  });
});

describe('sidebar zoom', () => {
  it.each([
    [2.05, 2],
    [0.5, 0.7],
    [1.26, 1.3],
    ['x', 1],
    [Infinity, 1],
  ])('%s → %s', (value, out) => expect(normalizeZoom(value)).toBe(out));

  it.each([
    [null, 1],
    ['', 1],
    ['1.5', 1.5],
    ['abc', 1],
  ])('stored %j reads %s', (stored, out) => {
    if (stored !== null) localStorage.setItem(ZOOM_KEY, stored);
    expect(readZoom()).toBe(out);
  });
});
