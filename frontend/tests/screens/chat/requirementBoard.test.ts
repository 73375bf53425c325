import { describe, expect, it } from 'vitest';
import {
  attachmentSource,
  descendantCount,
  errorText,
  flatten,
  pickBoardFiles,
  sizeText,
  type Requirement,
} from '../../../src/screens/chat/requirementBoard/board';

const node = (id: string, children: Requirement[] = []): Requirement => ({
  id,
  title: id,
  children,
});

it('counts every descendant and flattens depth first', () => {
  const tree = node('root', [node('a'), node('b', [node('b1'), node('b2'), node('b3')])]);
  expect(descendantCount(tree)).toBe(5);
  expect(descendantCount(node('leaf'))).toBe(0);
  expect(flatten([tree, node('c')]).map((n) => n.id)).toEqual([
    'root',
    'a',
    'b',
    'b1',
    'b2',
    'b3',
    'c',
  ]);
});

it.each([
  [1023, '1023 B'],
  [1024, '1 KB'],
  [1.5 * 1024 * 1024, '1.5 MB'],
  [0, ''],
  [-5, ''],
  [undefined, ''],
])('size %s reads "%s"', (size, text) => {
  expect(sizeText(size)).toBe(text);
});

it.each([
  [new Error('x {bad'), 'x {bad'],
  [new Error('x {"error":"E"}'), 'E'],
  [new Error('x {"other":1}'), 'x {"other":1}'],
  [new Error('plain failure'), 'plain failure'],
])('the error text of %s is "%s"', (error, text) => {
  expect(errorText(error)).toBe(text);
});

describe('files offered to the form', () => {
  const MiB = 1024 * 1024;
  const file = (name: string, size = 1) => ({ name, size });
  it('twelve into an empty form: the first nine and the limit text', () => {
    const files = Array.from({ length: 12 }, (_, i) => file(`f${i}`));
    const picked = pickBoardFiles(0, files);
    expect(picked.taken.map((f) => f.name)).toEqual(files.slice(0, 9).map((f) => f.name));
    expect(picked.limitHit).toBe(true);
    expect(pickBoardFiles(9, [file('tenth')])).toEqual({
      taken: [],
      limitHit: true,
      tooLarge: [],
    });
  });
  it('10 MiB exactly is taken, a byte more is skipped while the others go on', () => {
    const picked = pickBoardFiles(0, [file('a', 10 * MiB), file('b', 10 * MiB + 1), file('c')]);
    expect(picked.taken.map((f) => f.name)).toEqual(['a', 'c']);
    expect(picked.tooLarge).toEqual(['b']);
    expect(picked.limitHit).toBe(false);
  });
});

describe('opening a stored attachment', () => {
  const base = 'http://127.0.0.1:3001';
  it.each([
    ['/files/f1', `${base}/files/f1`, true],
    [`${base}/files/f1`, `${base}/files/f1`, true],
    ['http://127.0.0.1:4000/files/f1', 'http://127.0.0.1:4000/files/f1', false],
    ['https://files.example.test/x.png', 'https://files.example.test/x.png', false],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA', false],
  ])('%s', (url, src, withToken) => {
    const source = attachmentSource({ name: 'x.png', url }, base, 'tok');
    expect(source.src).toBe(src);
    expect(source.headers?.Authorization).toBe(withToken ? 'Bearer tok' : undefined);
  });
});
