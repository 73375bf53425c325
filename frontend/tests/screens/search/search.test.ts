import { describe, expect, it } from 'vitest';
import { findMatch, snippetOf } from '../../../src/screens/search/snippet';
import { searchMessages, type SearchApi } from '../../../src/screens/search/searchMessages';

const A = 'a'.repeat(60);
const B = 'b'.repeat(60);

describe('snippet', () => {
  it.each<[string, string, string, { before: string; match: string; after: string }]>([
    [
      'long text on both sides: "..." and 50 characters each',
      `${A}Hello${B}`,
      'hello',
      { before: `...${'a'.repeat(50)}`, match: 'Hello', after: `${'b'.repeat(50)}...` },
    ],
    ['match at the start', 'HELLO there', 'hello', { before: '', match: 'HELLO', after: ' there' }],
    ['match at the end', 'say hello', 'HeLLo', { before: 'say ', match: 'hello', after: '' }],
    [
      '"İ" before the match does not shift it',
      'İstanbul hello',
      'hello',
      { before: 'İstanbul ', match: 'hello', after: '' },
    ],
    [
      'a query whose lower case is longer is found in the original',
      'visit İzmir',
      'İz',
      { before: 'visit ', match: 'İz', after: 'mir' },
    ],
    [
      'an emoji at the cut stays whole',
      `😀${'a'.repeat(50)}hello${'b'.repeat(49)}😀😀`,
      'hello',
      { before: `...${'a'.repeat(50)}`, match: 'hello', after: `${'b'.repeat(49)}😀...` },
    ],
    [
      'exactly 50 characters are not cut',
      `${'a'.repeat(50)}x${'b'.repeat(50)}`,
      'x',
      { before: 'a'.repeat(50), match: 'x', after: 'b'.repeat(50) },
    ],
  ])('%s', (_, text, query, expected) => {
    const match = findMatch(text, query);
    expect(match).not.toBeNull();
    expect(snippetOf(text, match![0], match![1])).toEqual(expected);
  });

  it('finds nothing when the text lacks the query', () => {
    expect(findMatch('hello', 'world')).toBeNull();
    expect(findMatch('İ', 'x')).toBeNull();
  });
});

/** An in-memory gateway: agents with their sessions and messages; listed ids answer failures. */
function fakeApi(
  agents: Array<{
    id: string;
    name: string;
    sessions: Array<{ id: string; title?: string; messages: object[] }>;
  }>,
  failing: string[] = [],
): SearchApi & { calls: string[] } {
  const calls: string[] = [];
  const ok = (data: unknown) => Promise.resolve({ success: true, data });
  const failed = () => Promise.resolve({ success: false, error: 'boom' });
  return {
    calls,
    listAgents: () => {
      calls.push('agents');
      return ok(agents.map(({ id, name }) => ({ id, name })));
    },
    listSessions: (agentId) => {
      calls.push(`sessions ${agentId}`);
      if (failing.includes(agentId)) return failed();
      const agent = agents.find((a) => a.id === agentId)!;
      return ok(agent.sessions.map(({ id, title }) => ({ id, title })));
    },
    firstMessages: (sessionId) => {
      calls.push(`messages ${sessionId}`);
      if (failing.includes(sessionId)) return failed();
      const session = agents.flatMap((a) => a.sessions).find((s) => s.id === sessionId)!;
      return ok(session.messages);
    },
  };
}

const user = (id: string, content: string) => ({ id, role: 'user', content });
const assistant = (id: string, content: string) => ({ id, role: 'assistant', content });

describe('searching', () => {
  it('keeps three hits per session, never the assistant, and skips what fails', async () => {
    const api = fakeApi(
      [
        {
          id: 'a1',
          name: 'Helper',
          sessions: [
            {
              id: 's1',
              title: 'Plans',
              messages: [1, 2, 3, 4, 5].map((n) => user(`m${n}`, `hello ${n}`)),
            },
            {
              id: 's2',
              messages: [assistant('x1', 'hello'), user('x2', ''), user('x3', 'Hello!')],
            },
            { id: 's3', title: 'Broken', messages: [user('y1', 'hello')] },
          ],
        },
        { id: 'a2', name: 'Gone', sessions: [] },
        { id: 'a3', name: 'Writer', sessions: [{ id: 's4', messages: [user('z1', 'say HELLO')] }] },
      ],
      ['s3', 'a2'],
    );
    const progress: Array<[number, number]> = [];
    const results = await searchMessages({
      query: 'hello',
      isLatest: () => true,
      onProgress: ({ total, done }) => progress.push([total, done]),
      api,
    });
    expect(results?.map((r) => [r.sessionId, r.messageId, r.agentName, r.sessionTitle])).toEqual([
      ['s1', 'm1', 'Helper', 'Plans'],
      ['s1', 'm2', 'Helper', 'Plans'],
      ['s1', 'm3', 'Helper', 'Plans'],
      ['s2', 'x3', 'Helper', ''],
      ['s4', 'z1', 'Writer', ''],
    ]);
    expect(results?.at(-1)).toMatchObject({ matchStart: 4, matchEnd: 9, agentId: 'a3' });
    expect(progress).toEqual([
      [4, 0],
      [4, 1],
      [4, 2],
      [4, 3],
      [4, 4],
    ]);
    // One request per agent and per session, in order.
    expect(api.calls).toEqual([
      'agents',
      'sessions a1',
      'sessions a2',
      'sessions a3',
      'messages s1',
      'messages s2',
      'messages s3',
      'messages s4',
    ]);
  });

  it('stops without results once a newer search started', async () => {
    const api = fakeApi([
      {
        id: 'a1',
        name: 'Helper',
        sessions: [
          { id: 's1', messages: [user('m1', 'hello')] },
          { id: 's2', messages: [] },
        ],
      },
    ]);
    let latest = true;
    const progress: number[] = [];
    const results = await searchMessages({
      query: 'hello',
      isLatest: () => latest,
      onProgress: ({ done }) => {
        progress.push(done);
        latest = false;
      },
      api,
    });
    expect(results).toBeNull();
    expect(progress).toEqual([0]);
    expect(api.calls).toEqual(['agents', 'sessions a1', 'messages s1']);
  });

  it('fails as a whole when the agent list fails', async () => {
    const api = fakeApi([]);
    api.listAgents = () => Promise.resolve(undefined);
    await expect(
      searchMessages({ query: 'x', isLatest: () => true, onProgress: () => {}, api }),
    ).rejects.toThrow();
  });
});
