// How a turn's events fold into the session's messages, on both channels: this client's own
// stream and the WebSocket mirror of a turn run elsewhere. Each script lists events; the table
// holds the messages the turn leaves, the completion notice and the error texts shown.
import { beforeEach, describe, expect, it } from 'vitest';
import i18n from '../../src/i18n';
import { Session } from '../../src/chat/model/Session';
import type { ChatMessage, StreamEvent } from '../../src/chat/model/types';
import { withFakeGateway } from '../gateway/fake';
import { chatClient, seedAndSignIn } from './client';

const gateway = withFakeGateway();
let token: string;
beforeEach(async () => {
  token = (await seedAndSignIn(gateway.fake, { messages: [] })).accessToken;
});

const TYPING = () => i18n.t('chat.assistantTyping');

type Channel = 'stream' | 'mirror';

interface Outcome {
  /** The messages the turn added (the sent message aside), reduced to what the fold decides. */
  messages: Array<Record<string, unknown>>;
  /** The completion notice: whether the turn failed; null when none came. */
  failed: boolean | null;
  summary: string;
  quota: string | null;
  errors: string[];
}

const QUOTA = {
  totalRemainingCredits: 100,
  totalRemainingCreditsDisplay: '1.00',
  freeTierRemainingCredits: 60,
  paidTierRemainingCredits: 40,
};

function shape(message: ChatMessage): Record<string, unknown> {
  const out: Record<string, unknown> = { role: message.role, content: message.content };
  if (message.role === 'user') out.id = message.id;
  for (const key of ['status', 'modelName', 'usage', 'midTurn'] as const)
    if (message[key] !== undefined) out[key] = message[key];
  if (message.toolCalls !== undefined) {
    out.toolCalls = message.toolCalls.map((g) => ({
      ...g,
      ...(g.toolCalls
        ? {
            toolCalls: g.toolCalls.map((x) => {
              const copy: Record<string, unknown> = { ...x };
              // Arrival times differ from run to run; that one was set is what counts.
              if ('finishedAt' in copy) copy.finishedAt = typeof copy.finishedAt;
              if (copy.startedAt !== EXECUTE.startedAt) copy.startedAt = typeof copy.startedAt;
              return copy;
            }),
          }
        : {}),
    }));
  }
  return out;
}

/** Runs the script through this client's own stream (no socket: nothing mirrors it). */
async function viaStream(events: StreamEvent[]): Promise<Outcome> {
  await gateway.fake.control('POST', '/__test/stream/script', {
    events: events.map((event) => ({ event })),
    mirror: 'none',
  });
  const client = await chatClient(gateway.fake, token, { socket: false });
  try {
    await client.manager.loadAgents();
    await client.manager.getCurrentAgent()!.loadSessionsAsync();
    const session = client.manager.findSession('s1')!;
    await session.loadMessages();
    const before = session.messages.length;
    const outcome: Outcome = { messages: [], failed: null, summary: '', quota: null, errors: [] };
    // Taken at the completion: a turn held under a local id is then replaced by the gateway's copy.
    session.subscribe((notice) => {
      if (notice.type !== 'complete') return;
      outcome.failed = notice.failed;
      outcome.messages = session.messages
        .slice(before)
        .filter((m) => !(m.role === 'user' && m.id.startsWith('user-')))
        .map(shape);
      outcome.summary = session.lastMessageSummary;
      outcome.quota = session.lastCompleteQuota?.totalRemainingCreditsDisplay ?? null;
    });
    await session.sendMessage('hi', [], undefined, (text) => outcome.errors.push(text));
    return outcome;
  } finally {
    client.close();
  }
}

/** Runs the script as the mirror of message "m-1", from its start to the end marker. */
function viaMirror(events: StreamEvent[]): Outcome {
  const session = new Session({ id: 's1' } as never, 'a1');
  const outcome: Outcome = { messages: [], failed: null, summary: '', quota: null, errors: [] };
  session.subscribe((notice) => {
    if (notice.type === 'complete') outcome.failed = notice.failed;
  });
  const push = (event: StreamEvent) =>
    session.applyRemoteStreamEvent({ sessionId: 's1', assistantMessageId: 'm-1', event } as never);
  push({ type: 'message_start' });
  for (const event of events) push(event);
  if (!events.some((e) => e.type === 'error')) push({ type: '[DONE]' });
  outcome.messages = session.messages.map(shape);
  outcome.summary = session.lastMessageSummary;
  outcome.quota = session.lastCompleteQuota?.totalRemainingCreditsDisplay ?? null;
  return outcome;
}

const run = (channel: Channel, events: StreamEvent[]) =>
  channel === 'stream' ? viaStream(events) : Promise.resolve(viaMirror(events));

interface Case {
  name: string;
  events: StreamEvent[];
  /** The outcome on both channels, or per channel where they differ. */
  expected: Outcome | Record<Channel, Outcome>;
}

const GROUP = { id: 'g1', content: '', reasoningContent: '', toolCalls: [] };
const EXECUTE = {
  type: 'tool_call_execute',
  toolCallId: 'g1',
  id: 'x1',
  toolName: 'shell',
  actionName: 'run',
  input: { command: 'ls' },
  startedAt: 1_700_000_000_000,
  modelName: 'm1',
};
const RESULT = {
  type: 'tool_call_result',
  toolCallId: 'g1',
  id: 'x1',
  status: 'success',
  output: 'a.txt',
  modelName: 'm1',
};
const INSERTED = { id: 'u9', role: 'user', content: 'also this', attachments: ['data:x'] };

const CASES: Case[] = [
  {
    name: 'content pieces, usage and a completion with its quota',
    events: [
      { type: 'content', data: 'Hel', modelName: 'm1' },
      { type: 'content', data: 'lo' },
      { type: 'message_usage', usage: { promptTokens: 1, completionTokens: 2, totalTokens: 3 } },
      { type: 'complete', status: 'success', modelName: 'm2', quota: QUOTA },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: 'Hello',
          status: 'completed',
          modelName: 'm2',
          usage: { promptTokens: 1, completionTokens: 2, totalTokens: 3 },
          toolCalls: [],
        },
      ],
      failed: false,
      summary: 'Hello',
      quota: '1.00',
      errors: [],
    },
  },
  {
    name: 'a group with chunks, repeated starts and executions, a result and text',
    events: [
      { type: 'tool_call_start', toolCall: GROUP },
      { type: 'tool_call_start_reasoning_chunk', id: 'g1', chunk: 'think ', modelName: 'm1' },
      { type: 'tool_call_start_chunk', id: 'g1', chunk: 'list ', modelName: 'm1' },
      { type: 'tool_call_start', toolCall: { ...GROUP, content: 'again' } },
      { type: 'tool_call_start_chunk', id: 'g1', chunk: 'files', modelName: 'm1' },
      EXECUTE,
      { ...EXECUTE, toolName: 'other' },
      { type: 'heartbeat' },
      RESULT,
      { type: 'content', data: 'done: ', modelName: 'm1' },
      { type: 'content', data: 'a.txt', modelName: 'm1' },
      { type: 'complete', status: 'success', modelName: 'm1' },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: 'done: a.txt',
          status: 'completed',
          modelName: 'm1',
          toolCalls: [
            {
              id: 'g1',
              content: 'list files',
              reasoningContent: 'think ',
              toolCalls: [
                {
                  id: 'x1',
                  toolName: 'shell',
                  actionName: 'run',
                  status: 'success',
                  input: { command: 'ls' },
                  startedAt: 1700000000000,
                  output: 'a.txt',
                  finishedAt: 'number',
                },
              ],
            },
          ],
        },
      ],
      failed: false,
      summary: 'done: a.txt',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'events for unknown groups and executions change nothing',
    events: [
      { type: 'tool_call_start', toolCall: GROUP },
      { type: 'tool_call_start', toolCall: { id: 'g2', content: 'second' } },
      { type: 'tool_call_start_chunk', id: 'g3', chunk: 'lost' },
      { type: 'tool_call_start_chunk', id: 'g2', chunk: 42 },
      { ...EXECUTE, toolCallId: 'g3' },
      { ...RESULT, id: 'x9' },
      { ...RESULT, toolCallId: 'g2' },
      { type: 'tool_call_start', toolCall: 'not a group' },
      { type: 'complete' },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: '',
          status: 'completed',
          modelName: 'm1',
          toolCalls: [
            { id: 'g1', content: '', reasoningContent: '', toolCalls: [] },
            { id: 'g2', content: 'second', toolCalls: [] },
          ],
        },
      ],
      failed: false,
      summary: '使用了2个工具',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'a result without a status keeps the execution pending',
    events: [
      { type: 'tool_call_start', toolCall: GROUP },
      { ...EXECUTE, startedAt: 'soon' },
      { ...RESULT, status: undefined, output: { lines: 2 } },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: '',
          status: 'streaming',
          modelName: 'm1',
          toolCalls: [
            {
              id: 'g1',
              content: '',
              reasoningContent: '',
              toolCalls: [
                {
                  id: 'x1',
                  toolName: 'shell',
                  actionName: 'run',
                  status: 'pending',
                  input: { command: 'ls' },
                  startedAt: 'number',
                  output: { lines: 2 },
                  finishedAt: 'number',
                },
              ],
            },
          ],
        },
      ],
      failed: false,
      summary: '使用了1个工具',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'an error before any tool call removes the message',
    events: [
      { type: 'content', data: 'partial' },
      { type: 'error', error: 'model overloaded' },
    ],
    expected: {
      stream: {
        messages: [],
        failed: true,
        summary: 'hi',
        quota: null,
        errors: ['model overloaded'],
      },
      mirror: { messages: [], failed: true, summary: '', quota: null, errors: [] },
    },
  },
  {
    name: 'an error after a tool call marks the message',
    events: [
      { type: 'tool_call_start', toolCall: GROUP },
      { type: 'content', data: 'partial' },
      { type: 'error', error: { message: 'tool crashed' } },
    ],
    expected: {
      stream: {
        messages: [
          {
            role: 'assistant',
            content: 'partial',
            status: 'error',
            toolCalls: [{ id: 'g1', content: '', reasoningContent: '', toolCalls: [] }],
          },
        ],
        failed: true,
        summary: 'partial',
        quota: null,
        errors: ['tool crashed'],
      },
      mirror: {
        messages: [
          {
            role: 'assistant',
            content: 'partial',
            status: 'error',
            toolCalls: [{ id: 'g1', content: '', reasoningContent: '', toolCalls: [] }],
          },
        ],
        failed: true,
        summary: 'partial',
        quota: null,
        errors: [],
      },
    },
  },
  {
    name: 'a completion with an error status',
    events: [
      { type: 'content', data: 'x' },
      { type: 'complete', status: 'error' },
    ],
    expected: {
      stream: {
        messages: [{ role: 'assistant', content: 'x', status: 'error', toolCalls: [] }],
        failed: false,
        summary: 'x',
        quota: null,
        errors: [],
      },
      mirror: {
        messages: [{ role: 'assistant', content: 'x', status: 'completed', toolCalls: [] }],
        failed: false,
        summary: 'x',
        quota: null,
        errors: [],
      },
    },
  },
  {
    name: 'a completion while compressing leaves an empty text',
    events: [
      { type: 'tool_call_start', toolCall: GROUP },
      { type: 'context_compressing' },
      { type: 'complete', status: 'success' },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: '',
          status: 'completed',
          toolCalls: [{ id: 'g1', content: '', reasoningContent: '', toolCalls: [] }],
        },
      ],
      failed: false,
      summary: '使用了1个工具',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'compression done, then text',
    events: [
      { type: 'context_compressing' },
      { type: 'context_compress_done' },
      { type: 'content', data: 'after' },
      { type: 'context_compress_done' },
      { type: 'complete' },
    ],
    expected: {
      stream: {
        messages: [{ role: 'assistant', content: 'after', status: 'completed', toolCalls: [] }],
        failed: false,
        summary: 'after',
        quota: null,
        errors: [],
      },
      mirror: {
        messages: [{ role: 'assistant', content: TYPING(), status: 'completed', toolCalls: [] }],
        failed: false,
        summary: TYPING(),
        quota: null,
        errors: [],
      },
    },
  },
  {
    name: 'an inserted message before any group stands on its own',
    events: [
      { type: 'content', data: 'first' },
      { type: 'user_insert_message', message: INSERTED },
      { type: 'user_insert_message', message: INSERTED },
      { type: 'complete' },
    ],
    expected: {
      messages: [
        { role: 'assistant', content: 'first', status: 'completed', toolCalls: [] },
        { role: 'user', content: 'also this', id: 'u9', midTurn: true },
      ],
      failed: false,
      summary: 'also this',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'an inserted message inside the groups becomes their entry, once',
    events: [
      { type: 'tool_call_start', toolCall: GROUP },
      { type: 'user_insert_message', message: INSERTED },
      { type: 'user_insert_message', message: INSERTED },
      { type: 'user_insert_message', message: { content: 'no id' } },
      { type: 'complete' },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: '',
          status: 'completed',
          toolCalls: [
            { id: 'g1', content: '', reasoningContent: '', toolCalls: [] },
            {
              id: 'insert-u9',
              userInsert: { id: 'u9', content: 'also this', attachments: ['data:x'] },
            },
          ],
        },
      ],
      failed: false,
      summary: '使用了2个工具',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'a long text is summarised by its first fifty characters',
    events: [
      { type: 'content', data: 'x'.repeat(40) },
      { type: 'content', data: 'y'.repeat(40) },
      { type: 'complete' },
    ],
    expected: {
      messages: [
        {
          role: 'assistant',
          content:
            'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy',
          status: 'completed',
          toolCalls: [],
        },
      ],
      failed: false,
      summary: 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyyyyyyyy',
      quota: null,
      errors: [],
    },
  },
  {
    name: 'a turn without text or completion',
    events: [{ type: 'tool_call_start', toolCall: GROUP }, EXECUTE],
    expected: {
      messages: [
        {
          role: 'assistant',
          content: '',
          status: 'streaming',
          modelName: 'm1',
          toolCalls: [
            {
              id: 'g1',
              content: '',
              reasoningContent: '',
              toolCalls: [
                {
                  id: 'x1',
                  toolName: 'shell',
                  actionName: 'run',
                  status: 'pending',
                  input: { command: 'ls' },
                  startedAt: 1700000000000,
                },
              ],
            },
          ],
        },
      ],
      failed: false,
      summary: '使用了1个工具',
      quota: null,
      errors: [],
    },
  },
];

describe('a turn folded into messages', () => {
  const rows = CASES.flatMap((c) =>
    (['stream', 'mirror'] as const).map((channel) => ({ ...c, channel })),
  );
  it.each(rows)('$name ($channel)', async ({ events, expected, channel }) => {
    const want = 'stream' in expected ? expected[channel] : expected;
    expect(await run(channel, events)).toEqual(want);
  });
});
