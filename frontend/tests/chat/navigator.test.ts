import { describe, expect, it } from 'vitest';
import { activeEntry, navigatorEntries } from '../../src/chat/messages/navigator';
import type { ChatMessage } from '../../src/chat/model/types';

const msg = (id: string, role: string, content: string, extra: Partial<ChatMessage> = {}) =>
  ({ id, role, content, ...extra }) as ChatMessage;

describe('navigator entries', () => {
  it('summarises each question and the answers up to the next one', () => {
    const entries = navigatorEntries([
      msg('a0', 'assistant', 'before any question'),
      msg('u1', 'user', `  many\n\n  spaces ${'q'.repeat(130)}`),
      msg('a1', 'assistant', 'first part'),
      msg('a2', 'assistant', 'r'.repeat(200)),
      msg('u2', 'user', '', { attachments: ['data:image/png;base64,AAAA'] }),
      msg('a3', 'assistant', '', {
        toolCalls: [
          { id: 'g', toolCalls: [{ id: 'x', status: 'success', startedAt: 1 }] },
          { id: 'h', toolCalls: [{ id: 'y', status: 'success', startedAt: 1 }] },
        ],
      }),
      msg('u3', 'user', 'last'),
    ]);
    expect(entries.map((e) => e.id)).toEqual(['u1', 'u2', 'u3']);
    expect(entries[0].summary).toBe(('many spaces ' + 'q'.repeat(130)).slice(0, 120) + '…');
    expect(entries[0].reply).toBe(('first part ' + 'r'.repeat(200)).slice(0, 160) + '…');
    expect(entries[1]).toMatchObject({ summary: null, reply: null, toolRuns: 2 });
    expect(entries[2]).toMatchObject({ summary: 'last', reply: null, toolRuns: 0 });
  });

  it.each([
    [[0, 50, 80, 81, 400], 0, 2],
    [[200, 300], 0, 0],
    [[-500, -10, 90], 10, 2],
    [[-900, -800, -700, -600, -500, -400, -300, -200, -100, 0, 100], 0, 9],
    [[0, 10, Infinity], 0, 1],
    [[], 0, 0],
  ])('active dot of tops %j under a list at %i is %i', (tops, listTop, expected) => {
    expect(activeEntry(tops.length, (i) => tops[i], listTop)).toBe(expected);
  });
});
