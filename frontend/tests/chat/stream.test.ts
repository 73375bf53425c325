import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import i18n from '../../src/i18n';
import { ApprovalQueue } from '../../src/chat/approvals/ApprovalQueue';
import { bindApprovalHooks } from '../../src/chat/approvals/bindApprovalHooks';
import type { Session } from '../../src/chat/model/Session';
import { sendWithRecovery } from '../../src/chat/model/sending';
import type { ChatMessage } from '../../src/chat/model/types';
import { getClientId } from '../../src/gateway/tokens';
import { until, withFakeGateway, type LoggedRequest } from '../gateway/fake';
import { approvalResponses, chatClient, seedAndSignIn, type ChatClient } from './client';

const gateway = withFakeGateway();
let token: string;
const clients: ChatClient[] = [];

beforeEach(async () => {
  token = (await seedAndSignIn(gateway.fake)).accessToken;
});
afterEach(() => {
  for (const c of clients.splice(0)) c.close();
  delete (globalThis as { __wsSend?: unknown }).__wsSend;
});

async function client(options: { clientId?: string; socket?: boolean } = {}) {
  const c = await chatClient(gateway.fake, token, options);
  clients.push(c);
  return c;
}

/** The client's session s1 with its messages loaded. */
async function openSession(c: ChatClient, id = 's1'): Promise<Session> {
  await c.manager.loadAgents();
  await c.manager.getCurrentAgent()!.loadSessionsAsync();
  const session = c.manager.findSession(id)!;
  await session.loadMessages();
  return session;
}

/** An observing client and the sending one, each with s1 open. */
async function senderAndObserver() {
  const observer = await client({ clientId: 'observer' });
  const watched = await openSession(observer);
  const sender = await client({ clientId: getClientId() });
  const session = await openSession(sender);
  return { observer, watched, sender, session };
}

/** A "session_stream" push of a content chunk for message `messageId` of s1. */
const pushContent = (messageId: string, data: string) =>
  gateway.fake.control('POST', '/__test/ws/push', {
    message: {
      type: 'session_stream',
      payload: {
        sessionId: 's1',
        agentId: 'a1',
        assistantMessageId: messageId,
        event: { type: 'content', data },
      },
    },
  });

/** A gateway holding only `messages` of s1, and a client that has not read them yet. */
async function observeSeeded(messages: Array<Record<string, unknown>>) {
  await gateway.fake.reset({ seed: { messages } });
  token = (await gateway.fake.issueToken(3600)).accessToken;
  const { setToken } = await import('../../src/gateway/tokens');
  setToken({ accessToken: token });
  const observer = await client();
  await observer.manager.loadAgents();
  await observer.manager.getCurrentAgent()!.loadSessionsAsync();
  return { observer, watched: observer.manager.findSession('s1')! };
}

const script = (body: Record<string, unknown>) =>
  gateway.fake.control('POST', '/__test/stream/script', body);
const requests = (path: string, method = 'POST') =>
  gateway.fake.requests((r: LoggedRequest) => r.method === method && r.path === `/api/v1${path}`);

const lastOf = (s: Session) => s.messages[s.messages.length - 1];

/** What both channels must agree on (arrival times differ per client). */
function comparable(message: ChatMessage) {
  return {
    id: message.id,
    role: message.role,
    content: message.content,
    status: message.status,
    modelName: message.modelName,
    usage: message.usage,
    toolCalls: (message.toolCalls ?? []).map((g) => ({
      ...g,
      toolCalls: (g.toolCalls ?? []).map((x) => {
        const copy = { ...x };
        delete copy.finishedAt;
        return copy;
      }),
    })),
  };
}

/** Completion notices of a session: [isError, content of the last message at that time]. */
function completions(session: Session) {
  const seen: Array<[boolean, string]> = [];
  session.subscribe((n) => {
    if (n.type === 'complete') seen.push([n.failed, lastOf(session).content]);
  });
  return seen;
}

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

const TOOL_TURN = [
  {
    event: {
      type: 'tool_call_start',
      toolCall: { id: 'g1', content: '', reasoningContent: '', toolCalls: [] },
    },
  },
  {
    event: { type: 'tool_call_start_reasoning_chunk', id: 'g1', chunk: '想一想 ', modelName: 'm1' },
  },
  { event: { type: 'tool_call_start_chunk', id: 'g1', chunk: 'list ', modelName: 'm1' } },
  {
    event: {
      type: 'tool_call_start',
      toolCall: { id: 'g1', content: '', reasoningContent: '', toolCalls: [] },
    },
  },
  { event: { type: 'tool_call_start_chunk', id: 'g1', chunk: 'files', modelName: 'm1' } },
  { event: EXECUTE },
  { event: EXECUTE },
  { event: { type: 'heartbeat' } },
  {
    event: {
      type: 'tool_call_result',
      toolCallId: 'g1',
      id: 'x1',
      status: 'success',
      output: 'a.txt',
      modelName: 'm1',
    },
  },
  { event: { type: 'content', data: '结果：', modelName: 'm1' } },
  { event: { type: 'content', data: 'a.txt', modelName: 'm1' } },
  {
    event: {
      type: 'message_usage',
      usage: { promptTokens: 5, completionTokens: 7, totalTokens: 12 },
    },
  },
  {
    event: {
      type: 'complete',
      status: 'success',
      modelName: 'm1',
      quota: {
        totalRemainingCredits: 100,
        totalRemainingCreditsDisplay: '1.00',
        freeTierRemainingCredits: 60,
        paidTierRemainingCredits: 40,
      },
    },
  },
];

describe('a turn seen by its sender and by an observer', () => {
  // "others": the sender's socket hears nothing of its own turn, as if it had none; "none":
  // nobody hears it, and the observer only sees it by reloading.
  it.each(['all', 'others', 'none'])(
    'gives sender and observer the same final message under the gateway id (mirror %s)',
    async (mirror) => {
      const { watched, session } = await senderAndObserver();
      await script({ events: TOOL_TURN, mirror, chunkBytes: 7 });
      const done = completions(session);
      await session.sendMessage('list files');
      expect(done).toHaveLength(1);
      expect(session.lastCompleteQuota?.totalRemainingCreditsDisplay).toBe('1.00');
      // A turn folded under a local id is replaced by the gateway's copy.
      await until(() => !lastOf(session).id.startsWith('assistant-'));
      const id = lastOf(session).id;
      expect(id).toMatch(/^msg-/);
      if (mirror === 'none') await watched.reloadMessages();
      await until(() => !watched.isLoading && watched.messages.some((m) => m.id === id));
      expect(comparable(lastOf(session))).toEqual(comparable(lastOf(watched)));
      expect(lastOf(watched)).toMatchObject({ content: '结果：a.txt', status: 'completed' });
      expect(lastOf(watched).toolCalls).toHaveLength(1);
      expect(lastOf(watched).toolCalls![0]).toMatchObject({
        content: 'list files',
        reasoningContent: '想一想 ',
        toolCalls: [{ id: 'x1', status: 'success', output: 'a.txt' }],
      });
      for (const s of [session, watched]) {
        expect(s.messages.filter((m) => m.content === 'list files')).toHaveLength(1);
        expect(s.messages.filter((m) => m.role === 'assistant')).toHaveLength(2);
      }
      expect(session.isLoading).toBe(false);
    },
  );

  it('sends the stream request with the bearer only, the data URLs and a local user id', async () => {
    const sender = await client({ socket: false });
    const session = await openSession(sender);
    const file = new File(['hi'], 'note.txt', { type: 'text/plain' });
    let shown: ChatMessage[] = [];
    session.subscribe((n) => {
      if (n.type === 'complete') shown = session.messages;
    });
    await session.sendMessage('hello', [
      file,
      { name: 'pic', dataUrl: 'data:image/png;base64,AAAA' },
    ]);
    const [post] = await requests('/agent/sessions/s1/stream');
    expect(post.headers.authorization).toBe(`Bearer ${token}`);
    expect(post.headers['x-client-id']).toBeUndefined();
    const body = post.body as Record<string, unknown>;
    expect(body).toMatchObject({
      content: 'hello',
      attachments: ['data:text/plain;base64,aGk=', 'data:image/png;base64,AAAA'],
      useSystemMode: true,
      chatMode: 'work',
      enableMemory: true,
    });
    expect(body.userMessageId).toMatch(/^user-[0-9a-f-]{36}$/);
    const user = shown.find((m) => m.id === body.userMessageId)!;
    expect(user.attachments).toEqual([
      { name: 'note.txt', type: 'file', url: 'data:text/plain;base64,aGk=' },
      { name: 'pic', type: 'image', url: 'data:image/png;base64,AAAA' },
    ]);
  });
});

describe('the notices of a turn', () => {
  // The chat page (header, sidebar) follows the manager and shows no message content: a turn's
  // writes into its messages go to the session's own listeners only, the rest to everyone.
  it.each(['sender', 'observer'])(
    "tells the %s's message views every write and the manager only the rest",
    async (who) => {
      const { observer, watched, sender, session: sent } = await senderAndObserver();
      const [c, session] = who === 'sender' ? [sender, sent] : [observer, watched];
      session.isCurrent = true;
      const notices: Array<{ write: boolean; content: string }> = [];
      session.subscribe((n) => {
        if (n.type === 'update')
          notices.push({ write: n.messageWrite, content: lastOf(session).content });
      });
      let managerNotices = 0;
      c.manager.subscribe(() => (managerNotices += 1));
      await script({ events: TOOL_TURN, mirror: 'all', chunkBytes: 7 });
      await sent.sendMessage('list files');
      await until(() => !watched.isLoading && lastOf(watched).status === 'completed');

      const writes = notices.filter((n) => n.write);
      const others = notices.length - writes.length;
      expect(writes.length).toBeGreaterThan(10);
      expect(writes.map((n) => n.content)).toContain('结果：a.txt');
      // The turn's start and end and the pushes around it, but none of its writes.
      expect(others).toBeGreaterThan(0);
      expect(managerNotices).toBeGreaterThan(0);
      expect(managerNotices).toBeLessThan(writes.length);
    },
  );
});

describe('stream edges', () => {
  it('keeps a character split across 1-byte chunks and ends at "[DONE]" as a JSON string', async () => {
    const sender = await client({ socket: false });
    const session = await openSession(sender);
    const contents: string[] = [];
    session.subscribe((n) => {
      if (n.type === 'update') contents.push(lastOf(session).content);
    });
    const done = completions(session);
    await script({
      events: [{ event: { type: 'content', data: '中文' } }],
      mirror: 'none',
      chunkBytes: 1,
      done: 'json-string',
    });
    await session.sendMessage('hi');
    expect(done).toEqual([[false, '中文']]);
    expect(contents.some((c) => c.includes('\uFFFD'))).toBe(false);
    // The end marker was seen: nobody asked whether the gateway still generates.
    expect(await requests('/agent/sessions/s1/state', 'GET')).toHaveLength(0);
  });

  it('hands a cut stream over to the mirror while the gateway generates, and ends at its "[DONE]"', async () => {
    const sender = await client({ clientId: 'sender' });
    const session = await openSession(sender);
    const handedOver: boolean[] = [];
    session.subscribe((n) => {
      if (n.type === 'update') handedOver.push(session.handedOverToMirror);
    });
    const done = completions(session);
    await script({
      events: [
        { event: { type: 'content', data: 'a' } },
        { event: { type: 'content', data: 'b' } },
        { event: { type: 'content', data: 'c' }, delayMs: 400 },
        { event: { type: 'complete', status: 'success' } },
      ],
      cutSseAfter: 2,
    });
    await session.sendMessage('go');
    expect(session.handedOverToMirror).toBe(true);
    expect(session.isLoading).toBe(true);
    await until(() => !session.isLoading, 10_000);
    expect(done).toEqual([[false, 'abc']]);
    expect(handedOver).toContain(true);
    expect(lastOf(session).id).toMatch(/^msg-/);
    expect(await requests('/agent/sessions/s1/state', 'GET')).toHaveLength(1);
  });

  it('leaves an empty text when the turn completes while it still says "compressing"', async () => {
    const sender = await client({ socket: false });
    const session = await openSession(sender);
    const seen: string[] = [];
    session.subscribe((n) => {
      if (n.type === 'update') seen.push(lastOf(session).content);
    });
    const done = completions(session);
    await script({
      events: [
        { event: { type: 'context_compressing' } },
        { event: { type: 'complete', status: 'success' } },
      ],
      mirror: 'none',
      done: 'object',
    });
    await session.sendMessage('hi');
    expect(seen).toContain(i18n.t('chat.contextCompressing'));
    expect(done).toEqual([[false, '']]);
    // The end marker as an object ended the read too.
    expect(await requests('/agent/sessions/s1/state', 'GET')).toHaveLength(0);
  });

  it('re-synchronises once for a mirror event of an unknown message and applies the events after it', async () => {
    const { watched } = await observeSeeded([
      { id: 'm1', sessionId: 's1', role: 'user', content: 'Hi' },
      { id: 'mx', sessionId: 's1', role: 'assistant', content: 'partial ', toolCalls: [] },
    ]);
    watched.setMessages([{ id: 'm1', sessionId: 's1', role: 'user', content: 'Hi' }]);
    for (const data of ['more ', 'text']) await pushContent('mx', data);
    await until(() => lastOf(watched).content === 'partial more text');
    expect(await requests('/agent/sessions/s1/messages/sync', 'GET')).toHaveLength(1);
    expect(watched.messages.map((m) => m.id)).toEqual(['m1', 'mx']);
  });

  it('tells the page that a session generates once a mirror joining half-way has found the turn', async () => {
    const { observer, watched } = await observeSeeded([
      { id: 'm1', sessionId: 's1', role: 'user', content: 'Hi' },
    ]);
    const heard: boolean[] = [];
    observer.manager.subscribe(() => heard.push(watched.isLoading));
    // The gateway has no copy of the turn yet: the mirror shows it from here on.
    await pushContent('my', 'one ');
    await until(() => watched.isLoading);
    await pushContent('my', 'two');
    await until(() => lastOf(watched).content === 'one two');
    expect(heard).toContain(true);
  });

  it('refreshes a refused token once and sends the request once more', async () => {
    const sender = await client({ socket: false });
    const session = await openSession(sender);
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/sessions/s1/stream',
      status: 401,
    });
    const errors: string[] = [];
    await session.sendMessage('again', [], undefined, (e) => errors.push(e));
    expect(errors).toEqual([]);
    expect(await requests('/agent/sessions/s1/stream')).toHaveLength(2);
    expect(await requests('/auth/refresh')).toHaveLength(1);
    expect(lastOf(session).content).toBe('echo: again');
  });
});

describe('inserting into a running turn', () => {
  it('shows an inserted message as its mark in the turn once the gateway reports it', async () => {
    const sender = await client({ clientId: getClientId() });
    const session = await openSession(sender);
    await script({
      events: [
        { event: { type: 'tool_call_start', toolCall: { id: 'g1', content: '', toolCalls: [] } } },
        { hold: true },
        { event: { type: 'content', data: 'done' } },
      ],
    });
    const sending = session.sendMessage('work');
    await until(() => (lastOf(session).toolCalls ?? []).length === 1);
    expect(await session.insertMessageMidTurn('also this')).toBe(true);
    const [insert] = await requests('/agent/sessions/s1/insert-message');
    const id = (insert.body as { userMessageId: string }).userMessageId;
    expect(id).toMatch(/^user-/);
    await until(() => (lastOf(session).toolCalls ?? []).some((g) => g.id === `insert-${id}`));
    expect(session.messages.some((m) => m.id === id)).toBe(false);
    expect(lastOf(session).toolCalls![1].userInsert).toMatchObject({ id, content: 'also this' });
    await gateway.fake.control('POST', '/__test/stream/release');
    await sending;
    // Without a running turn the gateway takes nothing: the optimistic message goes again.
    expect(await session.interruptToolAndInsert('too late')).toBe(false);
    expect(session.messages.some((m) => m.content === 'too late')).toBe(false);
  });
});

describe('stopping and retrying', () => {
  it('stops a held turn with one reset and ends idle', async () => {
    const sender = await client({ clientId: 'sender' });
    const session = await openSession(sender);
    const done = completions(session);
    await script({ events: [{ event: { type: 'content', data: 'partial' } }], hold: true });
    const sending = session.sendMessage('long job');
    await until(() => lastOf(session).content === 'partial');
    await session.stop();
    await sending;
    expect([session.isLoading, session.isStopping]).toEqual([false, false]);
    expect(done).toEqual([[true, 'partial']]);
    expect(await requests('/agent/sessions/s1/reset')).toHaveLength(1);
    // The gateway's notice of the stop arrives later and changes nothing.
    await until(() => sender.socket!.received.some((m) => m.type === 'session_stopped'));
    expect(session.isLoading).toBe(false);
    expect(done).toHaveLength(1);
  });

  it('closes an open approval dialog when the turn is stopped, and answers nothing', async () => {
    const sender = await client({ clientId: 'sender' });
    (globalThis as { __wsSend?: unknown }).__wsSend = sender.socket!.send;
    const session = await openSession(sender);
    const queue = new ApprovalQueue();
    const unbind = bindApprovalHooks(sender.manager, queue);
    await script({
      events: [
        {
          approval: { token: 't-stop', command: 'rm -rf build' },
          allow: [{ event: { type: 'content', data: 'removed' } }],
          deny: [{ event: { type: 'content', data: 'kept' } }],
        },
      ],
    });
    const sending = session.sendMessage('clean');
    await until(() => queue.getActiveApproval()?.command === 'rm -rf build');
    await session.stop();
    await sending;
    expect(queue.getQueueLength()).toBe(0);
    expect(session.getApprovalDialog()).toBeNull();
    expect(session.isLoading).toBe(false);
    expect(await approvalResponses(gateway.fake)).toEqual([]);
    unbind();
  });

  it('sends a network failure once more with its attachments, then shows the error', async () => {
    const sender = await client({ socket: false });
    const session = await openSession(sender);
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/sessions/s1/stream',
      destroy: true,
      count: 2,
    });
    const toasts: string[] = [];
    const attachment = { name: 'a.txt', dataUrl: 'data:text/plain;base64,aGk=' };
    await sendWithRecovery(session, 'hello', [attachment], {
      showToast: (message) => toasts.push(message),
      retryDelayMs: 20,
    });
    await until(() => toasts.length === 1, 10_000);
    expect(toasts[0].toLowerCase()).toContain('fetch failed');
    const posts = await requests('/agent/sessions/s1/stream');
    expect(posts.map((p) => (p.body as { attachments: string[] }).attachments)).toEqual([
      ['data:text/plain;base64,aGk='],
      ['data:text/plain;base64,aGk='],
    ]);
    await until(() => !session.isLoading);
    expect(session.messages.filter((m) => m.content === 'hello')).toHaveLength(1);
  });
});
