import { beforeEach, describe, expect, it } from 'vitest';
import { Agent } from '../../../src/chat/model/Agent';
import { Session } from '../../../src/chat/model/Session';
import {
  PINNED_KEY,
  readPinned,
  runningCards,
  togglePinned,
} from '../../../src/screens/chat/runningView';

type Spec = [id: string, current?: boolean, generating?: boolean];

function agent(id: string, sessions: Spec[] | null): Agent {
  const a = new Agent({ id, name: id });
  a.sessions =
    sessions?.map(([sid, current = false, generating = false]) => {
      const s = new Session({ id: sid, agentId: id, isGenerating: generating }, id);
      s.isCurrent = current;
      return s;
    }) ?? null;
  return a;
}

const ids = (agents: Agent[], pinned: string[] = []) =>
  runningCards(agents, new Set(pinned)).map(
    (c) => `${c.agent.id}/${c.session.id}${c.pinned ? '*' : ''}`,
  );

beforeEach(() => localStorage.clear());

describe('running cards', () => {
  it.each<[string, Agent[], string[], string[]]>([
    [
      'two current sessions and a third generating: three cards in agent and session order',
      [agent('A', [['a1', true], ['a2'], ['a3', false, true]]), agent('B', [['b1', true]])],
      [],
      ['A/a1', 'A/a3', 'B/b1'],
    ],
    [
      'a current session that also generates is shown once',
      [agent('A', [['a1', true, true]])],
      [],
      ['A/a1'],
    ],
    [
      'the pinned card goes first, the others keep their order',
      [
        agent('A', [['a1', true]]),
        agent('B', [
          ['b1', true],
          ['b2', false, true],
        ]),
      ],
      ['b1'],
      ['B/b1*', 'A/a1', 'B/b2'],
    ],
    [
      'agents without loaded sessions and idle non-current sessions are left out',
      [agent('A', null), agent('B', [['b1'], ['b2']])],
      [],
      [],
    ],
    [
      'a pinned id that is not running pins nothing',
      [agent('A', [['a1', true]])],
      ['gone'],
      ['A/a1'],
    ],
  ])('%s', (_, agents, pinned, expected) => expect(ids(agents, pinned)).toEqual(expected));

  it('a session that stops generating and is not current leaves at the next build', () => {
    const agents = [
      agent('A', [
        ['a1', true],
        ['a2', false, true],
      ]),
    ];
    expect(ids(agents)).toEqual(['A/a1', 'A/a2']);
    agents[0].sessions![1].isLoading = false;
    expect(ids(agents)).toEqual(['A/a1']);
  });
});

describe('pinned set', () => {
  it.each([
    ['missing', null, []],
    ['not JSON', '{oops', []],
    ['not a list', '{"a":1}', []],
    ['a list', '["s1"]', ['s1']],
    ['a list with other values', '["s1", 2, null]', ['s1']],
  ])('%s reads as %j', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(PINNED_KEY, stored);
    expect([...readPinned()]).toEqual(expected);
  });

  it('pinning B while A is pinned keeps only B; toggling B again unpins it', () => {
    let pinned = togglePinned(new Set(), 'A');
    expect(localStorage.getItem(PINNED_KEY)).toBe('["A"]');
    pinned = togglePinned(pinned, 'B');
    expect([...pinned]).toEqual(['B']);
    expect(localStorage.getItem(PINNED_KEY)).toBe('["B"]');
    pinned = togglePinned(pinned, 'B');
    expect([...pinned]).toEqual([]);
    expect(localStorage.getItem(PINNED_KEY)).toBe('[]');
  });
});
