import { describe, expect, it } from 'vitest';
import {
  MiB,
  colourOf,
  dragTo,
  httpStatusOf,
  newNotePlace,
  pickFiles,
  resizeTo,
} from '../../../src/screens/notes/notes';

describe('a new note', () => {
  it.each([
    // board width, height → x, y, width, height
    [1000, 600, { x: 360, y: 120, width: 280, height: 220 }],
    [200, 600, { x: 10, y: 120, width: 180, height: 220 }],
    [150, 100, { x: 0, y: 0, width: 180, height: 120 }],
    [0, 0, { x: 0, y: 0, width: 180, height: 120 }],
  ])('on a board of %i × %i', (width, height, expected) => {
    expect(newNotePlace(width, height)).toEqual(expected);
  });
});

describe('dragging and resizing stay on the board', () => {
  const note = { x: 100, y: 50, width: 200, height: 150 };
  const board = { width: 500, height: 400 };
  it.each([
    [dragTo(note, 3, 0, board), { x: 103, y: 50 }],
    [dragTo(note, -500, 999, board), { x: 0, y: 250 }],
    [resizeTo(note, 1000, 1000, board), { width: 400, height: 350 }],
    [resizeTo(note, -1000, -1000, board), { width: 180, height: 120 }],
  ])('%j', (actual, expected) => {
    expect(actual).toEqual(expected);
  });
});

describe('which chosen files a note takes', () => {
  const file = (name: string, mb: number, extra = 0) => ({ name, size: mb * MiB + extra });
  it.each([
    [
      'four files into an empty note: three, one warning',
      [],
      [file('a', 1), file('b', 1), file('c', 1), file('d', 1)],
      ['a', 'b', 'c'],
      ['notes.tooManyAttachments'],
    ],
    ['exactly 15 MiB', [], [file('big', 15)], ['big'], []],
    [
      '15 MiB and a byte',
      [],
      [file('big', 15, 1), file('ok', 1)],
      ['ok'],
      ['notes.attachmentTooLarge'],
    ],
    [
      '30 MiB held, 4 MiB more',
      [file('x', 15), file('y', 15)],
      [file('four', 4)],
      [],
      ['notes.attachmentsTooLarge'],
    ],
    ['30 MiB held, 3 MiB more', [file('x', 15), file('y', 15)], [file('three', 3)], ['three'], []],
    [
      'three held already',
      [file('x', 1), file('y', 1), file('z', 1)],
      [file('w', 1)],
      [],
      ['notes.tooManyAttachments'],
    ],
  ])('%s', (_, present, files, taken, warnings) => {
    const picked = pickFiles(present, files);
    expect(picked.taken.map((f) => f.name)).toEqual(taken);
    expect(picked.warnings.map((w) => w.key)).toEqual(warnings);
  });
});

it.each([
  [new Error('请求失败: 413 {"success":false}'), 413],
  [new Error('请求失败: 404 '), 404],
  [new Error('请求失败: 500'), 500],
  [new Error('Failed to fetch'), null],
])('reads the status of %s', (error, status) => {
  expect(httpStatusOf(error)).toBe(status);
});

it('shows any unknown colour as yellow', () => {
  expect([colourOf('orange'), colourOf(undefined), colourOf('pink')]).toEqual([
    'yellow',
    'yellow',
    'pink',
  ]);
});
