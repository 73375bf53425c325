// The sidebar's session tree, its flattening and the cascade collection, with the orderings
// the session switcher builds on.
import { describe, expect, it } from 'vitest';
import {
  buildSessionTree,
  collectDescendants,
  flattenSessionTree,
} from '../../../src/screens/chat/sessionTree';

interface S {
  id: string;
  parentSessionId?: string | null;
  isLoading: boolean;
}

/** "a", "b<a" (b under a), "c*" (generating). */
const list = (...specs: string[]): S[] =>
  specs.map((spec) => {
    const [head, parent] = spec.split('<');
    return {
      id: head.replace('*', ''),
      parentSessionId: parent ?? null,
      isLoading: head.endsWith('*'),
    };
  });

const rows = (sessions: S[], collapsed: string[] = [], generatingFirst = true) =>
  flattenSessionTree(buildSessionTree(sessions, { generatingFirst }), new Set(collapsed)).map(
    (r) => `${'-'.repeat(r.depth)}${r.session.id}${r.hasChildren ? '+' : ''}`,
  );

describe('session tree rows', () => {
  it.each([
    ['flat list keeps its order', list('a', 'b', 'c'), [], ['a', 'b', 'c']],
    ['children under their parent', list('a', 'b<a', 'c<b', 'd'), [], ['a+', '-b+', '--c', 'd']],
    ['orphan becomes a root', list('a', 'b<gone', 'c<a'), [], ['a+', '-c', 'b']],
    ['self-parent is a root', list('a<a', 'b'), [], ['a', 'b']],
    ['parent loop is not lost', list('x<y', 'y<x', 'z'), [], ['z', 'x+', '-y']],
    ['generating first, stable', list('a', 'b*', 'c', 'd*'), [], ['b', 'd', 'a', 'c']],
    [
      'generating first at every level',
      list('p', 'q<p', 'r*<p', 's<p'),
      [],
      ['p+', '-r', '-q', '-s'],
    ],
    ['collapse hides all descendants', list('a', 'b<a', 'c<b', 'd'), ['a'], ['a+', 'd']],
    ['collapse a middle node', list('a', 'b<a', 'c<b', 'e<a'), ['b'], ['a+', '-b+', '-e']],
  ])('%s', (_name, sessions, collapsed, expected) => {
    expect(rows(sessions, collapsed)).toEqual(expected);
  });

  it('keeps the list order when generating sessions are not moved', () => {
    expect(rows(list('a', 'b*', 'c'), [], false)).toEqual(['a', 'b', 'c']);
  });
});

describe('cascade collection', () => {
  it.each([
    ['no children', list('a', 'b'), 'a', []],
    [
      'depth first in list order',
      list('p', 'c1<p', 'g1<c1', 'c2<p', 'g2<c1'),
      'p',
      ['c1', 'g1', 'g2', 'c2'],
    ],
    ['a loop ends', list('x<y', 'y<x'), 'x', ['y']],
  ])('%s', (_name, sessions, id, expected) => {
    expect(collectDescendants(sessions, id).map((s) => s.id)).toEqual(expected);
  });
});
