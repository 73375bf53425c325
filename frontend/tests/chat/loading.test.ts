import { beforeEach, describe, expect, it } from 'vitest';
import { AgentManager } from '../../src/chat/model/AgentManager';
import { summaryOf } from '../../src/chat/model/helpers';
import { emptyFold, foldText } from '../../src/chat/model/turnFold';
import { chooseSession } from '../../src/chat/model/sessionChoice';
import {
  RECENT_SESSIONS_KEY,
  readRecentIds,
  recordRecentSession,
} from '../../src/chat/model/recent';
import { until, withFakeGateway, type LoggedRequest } from '../gateway/fake';
import { seedAndSignIn } from './client';

const gateway = withFakeGateway();
const calls = (path: string, method = 'GET') =>
  gateway.fake.requests((r: LoggedRequest) => r.path === `/api/v1${path}` && r.method === method);

/** n messages of s1, "m1" the oldest. */
const history = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    id: `m${i + 1}`,
    sessionId: 's1',
    role: i % 2 ? 'assistant' : 'user',
    content: `message ${i + 1}`,
  }));

const session = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  agentId: 'a1',
  title: id,
  ...extra,
});

describe('loading agents', () => {
  it('makes one default agent for an empty gateway, also for two loads at once', async () => {
    await seedAndSignIn(gateway.fake, { agents: [], sessions: [] });
    const manager = new AgentManager();
    const [first, second] = await Promise.all([manager.loadAgents(), manager.loadAgents()]);
    expect(first).toBe(second);
    expect(first.map((a) => [a.name, a.isCurrent])).toEqual([['Velmaro', true]]);
    expect(await calls('/agent/create', 'POST')).toHaveLength(1);
    expect((await calls('/agent/create', 'POST'))[0].body).toEqual({
      name: 'Velmaro',
      description: '',
      systemPrompt: '',
      avatar: null,
    });
  });

  it('loads the sessions of an agent once for two callers at once', async () => {
    await seedAndSignIn(gateway.fake, { agents: [{ id: 'a1', name: 'One', isCurrent: true }] });
    const manager = new AgentManager();
    await manager.loadAgents();
    const agent = manager.getAgent('a1')!;
    await Promise.all([agent.loadSessionsAsync(), agent.loadSessionsAsync()]);
    await until(() => agent.hasLoadedSessions);
    expect(await calls('/agent/a1/sessions')).toHaveLength(1);
  });

  it('creates nothing when the list is refused, and loads again later', async () => {
    await seedAndSignIn(gateway.fake, { agents: [] });
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/list',
      status: 200,
      body: { success: false, error: 'busy' },
    });
    const manager = new AgentManager();
    expect(await manager.loadAgents()).toEqual([]);
    expect(manager.isLoaded).toBe(false);
    expect(await calls('/agent/create', 'POST')).toHaveLength(0);
  });

  it('makes the first agent current locally when none is, and pre-loads sessions', async () => {
    await seedAndSignIn(gateway.fake, {
      agents: [
        { id: 'a1', name: 'One', isCurrent: false },
        { id: 'a2', name: 'Two', isCurrent: false },
      ],
      sessions: [
        session('s1'),
        session('s2', { agentId: 'a2', isGenerating: true, currentMessageId: 'm9' }),
      ],
    });
    const manager = new AgentManager();
    const agents = await manager.loadAgents();
    expect(agents.map((a) => a.isCurrent)).toEqual([true, false]);
    expect(await calls('/agent/set-current', 'POST')).toHaveLength(0);
    await until(() => agents.every((a) => a.hasLoadedSessions));
    const generating = manager.findSession('s2')!;
    expect([
      generating.isLoading,
      generating.handedOverToMirror,
      generating.currentStreamMessageId,
    ]).toEqual([true, true, 'm9']);
    expect(manager.getAgent('a2')!.isLoading).toBe(true);
  });

  it('drops a load that answers after sign-out', async () => {
    await seedAndSignIn(gateway.fake);
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/list',
      delayMs: 300,
    });
    const manager = new AgentManager();
    const load = manager.loadAgents();
    manager.clearAll();
    await load;
    expect(manager.getAgents()).toEqual([]);
    expect(manager.isLoaded).toBe(false);
  });
});

describe('sessions and messages', () => {
  beforeEach(async () => {
    await seedAndSignIn(gateway.fake, {
      sessions: [session('s1', { unreadCount: 3 }), session('s2', { unreadCount: 2 })],
      messages: history(45),
    });
  });

  it('pages by 20, drops messages already held when the pages shifted, and trims back', async () => {
    const manager = new AgentManager();
    await manager.loadAgents();
    const agent = manager.getCurrentAgent()!;
    await agent.loadSessionsAsync();
    const s1 = agent.getSession('s1')!;
    await s1.loadMessages();
    expect([s1.messages.length, s1.messages[0].id, s1.hasMore]).toEqual([20, 'm26', true]);
    // Two new messages arrive: page 2 now overlaps what is held by two.
    await seedAndSignIn(gateway.fake, { sessions: [session('s1')], messages: history(47) });
    await s1.loadMoreMessages();
    const ids = s1.messages.map((m) => m.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.slice(0, 2)).toEqual(['m8', 'm9']);
    expect(ids).toHaveLength(38);
    s1.trimMessagesToLastPage();
    expect([s1.messages.length, s1.messages[0].id, s1.page, s1.hasMore]).toEqual([
      20,
      'm26',
      1,
      true,
    ]);
  });

  it('reloads the session list keeping known objects and the current unread count at 0', async () => {
    const manager = new AgentManager();
    await manager.loadAgents();
    const agent = manager.getCurrentAgent()!;
    await agent.loadSessionsAsync();
    const [s1, s2] = agent.sessions!;
    s1.isCurrent = true;
    await seedAndSignIn(gateway.fake, {
      sessions: [
        session('s3'),
        session('s1', { title: 'renamed', unreadCount: 7 }),
        session('s2', { unreadCount: 5, totalTotalTokens: 9 }),
      ],
    });
    await agent.reloadSessionsAsync();
    expect(agent.sessions!.map((s) => s.id)).toEqual(['s3', 's1', 's2']);
    expect(agent.sessions![1]).toBe(s1);
    expect(agent.sessions![2]).toBe(s2);
    expect([s1.title, s1.unreadCount, s2.unreadCount, s2.totalTotalTokens]).toEqual([
      'renamed',
      0,
      5,
      9,
    ]);
  });

  it('changes nothing locally when the gateway refuses a change', async () => {
    const manager = new AgentManager();
    await manager.loadAgents();
    const agent = manager.getCurrentAgent()!;
    await agent.loadSessionsAsync();
    const s1 = agent.getSession('s1')!;
    await s1.loadMessages();
    const refuse = (path: string, method: string) =>
      gateway.fake.control('POST', '/__test/fault', {
        path,
        method,
        status: 200,
        body: { success: false, error: 'no' },
      });
    await refuse('/api/v1/agent/a1/sessions/s1', 'PUT');
    await expect(s1.updateChatModeAsync('chat')).rejects.toThrow('no');
    await refuse('/api/v1/agent/sessions/s1/messages', 'DELETE');
    await expect(s1.clearMessages()).rejects.toThrow('no');
    await refuse('/api/v1/agent/a1/sessions/s2', 'DELETE');
    await expect(agent.deleteSession('s2')).rejects.toThrow('no');
    await refuse('/api/v1/agent/a1/sessions', 'POST');
    await expect(agent.createSession()).rejects.toThrow('创建会话失败');
    expect([s1.chatMode, s1.messages.length, agent.sessions!.length]).toEqual(['work', 20, 2]);
  });

  it('saves queue changes in order, each with the queue as it was', async () => {
    const manager = new AgentManager();
    await manager.loadAgents();
    await manager.getCurrentAgent()!.loadSessionsAsync();
    const s1 = manager.findSession('s1')!;
    const a = s1.addToQueue('a');
    s1.addToQueue('b');
    s1.prioritizeQueueItem(s1.messageQueue[1].id);
    s1.removeFromQueue(a.id);
    await s1.saveMessageQueueState();
    const puts = await gateway.fake.requests(
      (r: LoggedRequest) => r.method === 'PUT' && r.path === '/api/v1/agent/a1/sessions/s1',
    );
    const contents = puts.map((p) =>
      (p.body as { messageQueue: Array<{ content: string; priority: boolean }> }).messageQueue.map(
        (q) => `${q.content}${q.priority ? '!' : ''}`,
      ),
    );
    expect(contents).toEqual([['a'], ['a', 'b'], ['b!', 'a'], ['b!'], ['b!']]);
    expect(s1.messageQueue[0].id).toMatch(/^queue-\d+-[0-9a-z]{9}$/);
  });
});

describe('recent sessions', () => {
  beforeEach(() => localStorage.clear());

  it('keeps 100 ids, most recent first', () => {
    const ids = Array.from({ length: 100 }, (_, i) => `s${i}`);
    localStorage.setItem(RECENT_SESSIONS_KEY, JSON.stringify(ids));
    expect(recordRecentSession('new')).toEqual(['new', ...ids.slice(0, 99)]);
    expect(recordRecentSession('s50').slice(0, 3)).toEqual(['s50', 'new', 's0']);
    expect(readRecentIds(RECENT_SESSIONS_KEY)).toHaveLength(100);
  });

  it.each([
    ['missing', null, []],
    ['garbage', '{not json', []],
    ['an object', '{"a":1}', []],
    ['mixed entries', '["a", 3, null, "b"]', ['a', 'b']],
  ])('reads %s as a clean list', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(RECENT_SESSIONS_KEY, stored);
    expect(readRecentIds(RECENT_SESSIONS_KEY)).toEqual(expected);
  });
});

describe('choosing the session', () => {
  const s = (id: string, isCurrent = false) => ({ id, isCurrent });
  const list = [s('a'), s('b', true), s('c')];
  it.each([
    ['empty list, loaded', { sessions: [], sessionsLoaded: true, selected: s('a') }, null, false],
    ['empty list, loading', { sessions: [], sessionsLoaded: false, selected: s('a') }, 'a', false],
    [
      'named session',
      { sessions: list, sessionsLoaded: true, selected: null, sessionId: 'c' },
      'c',
      true,
    ],
    [
      'named with a message',
      { sessions: list, sessionsLoaded: true, selected: null, sessionId: 'c', messageId: 'm' },
      'c',
      false,
    ],
    ['kept selection', { sessions: list, sessionsLoaded: true, selected: s('a') }, 'a', false],
    ['selection gone', { sessions: list, sessionsLoaded: true, selected: s('x') }, 'a', false],
    ['current one', { sessions: list, sessionsLoaded: true, selected: null }, 'b', false],
    [
      'unknown name',
      { sessions: list, sessionsLoaded: true, selected: null, sessionId: 'x' },
      'b',
      false,
    ],
  ])('%s', (_, input, expected, clearParams) => {
    const result = chooseSession(input);
    expect(result.select?.id ?? null).toBe(expected);
    expect(result.clearParams).toBe(clearParams);
  });
});

describe('the last-message summary', () => {
  const long = `${'😀'.repeat(30)}${'字'.repeat(40)}`;
  it.each([
    [
      'the first 50 characters',
      [{ id: 'a', role: 'user', content: long }],
      long.slice(0, 60) + '字'.repeat(20),
    ],
    [
      'the tool count',
      [{ id: 'a', role: 'assistant', content: '', toolCalls: [{ id: 'g1' }, { id: 'g2' }] }],
      '使用了2个工具',
    ],
    ['a message without text', [{ id: 'a', role: 'assistant', content: '' }], '新消息'],
    ['no message', [], ''],
  ])('is %s', (_, messages, expected) => {
    expect(summaryOf(messages)).toBe(expected);
  });

  it('reads a folded turn from its head, the same as from its text', () => {
    let fold = emptyFold();
    for (let i = 0; i < 500; i++) fold = foldText(fold, `${i % 10}abc `);
    const messages = [{ id: 'a', role: 'assistant', content: fold.text }];
    expect(summaryOf(messages, fold)).toBe(Array.from(fold.text).slice(0, 50).join(''));
    expect(summaryOf(messages, fold)).toHaveLength(50);
  });
});
