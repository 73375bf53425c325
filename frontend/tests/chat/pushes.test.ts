import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applySessionUpdated,
  deleteConfirmMessage,
  reloadModelForDataChanged,
} from '../../src/chat/model/pushes';
import type { AgentManager } from '../../src/chat/model/AgentManager';
import i18n from '../../src/i18n';
import { installFakeBridge, removeFakeBridge } from '../platform.fakeBridge';
import { until, withFakeGateway, type LoggedRequest } from '../gateway/fake';
import { chatClient, seedAndSignIn, TWO_AGENTS, wsReceived, type ChatClient } from './client';

const gateway = withFakeGateway();
let c: ChatClient;
let manager: AgentManager;

beforeEach(async () => {
  const { accessToken } = await seedAndSignIn(gateway.fake, {
    agents: TWO_AGENTS,
    sessions: [
      { id: 's1', agentId: 'a1', title: 'first', unreadCount: 4, lastMessageSummary: 'old' },
      { id: 's2', agentId: 'a1', title: 'second', selectModelId: 'mod-1', useSystemMode: false },
    ],
  });
  c = await chatClient(gateway.fake, accessToken);
  manager = c.manager;
  await manager.loadAgents();
  await manager.getAgent('a1')!.loadSessionsAsync();
});
afterEach(() => c.close());

const push = (type: string, payload: Record<string, unknown>) =>
  gateway.fake.control('POST', '/__test/ws/push', { message: { type, payload } });

describe('"session_updated"', () => {
  it.each([
    [
      'unread count with its companions',
      {
        sessionId: 's1',
        agentId: 'a1',
        unreadCount: 2,
        lastMessageSummary: null,
        permissionMode: 'auto_execute',
      },
      { unreadCount: 2, lastMessageSummary: '', permissionMode: 'auto_execute', title: 'first' },
    ],
    [
      'a title, memory and parent',
      { sessionId: 's1', agentId: 'a1', title: 'renamed', memory: null, parentSessionId: 'p1' },
      { title: 'renamed', memory: '', parentSessionId: 'p1', unreadCount: 4 },
    ],
    [
      'the model back to automatic',
      { sessionId: 's2', agentId: 'a1', selectModelId: null, useSystemMode: true },
      { selectModelId: undefined, useSystemMode: true },
    ],
    [
      'an agent id that does not match',
      { sessionId: 's1', agentId: 'a2', unreadCount: 9, title: 'x' },
      { unreadCount: 4, title: 'first' },
    ],
  ])('applies %s', (_, payload, expected) => {
    applySessionUpdated(manager, payload);
    const session = manager.findSession(String(payload.sessionId))!;
    for (const [key, value] of Object.entries(expected))
      expect(session[key as keyof typeof session], key).toEqual(value);
  });

  it('puts a new session first only where the agent has its sessions loaded', () => {
    applySessionUpdated(manager, { sessionId: 'n1', agentId: 'a1', title: 'fresh', isNew: true });
    applySessionUpdated(manager, {
      sessionId: 'n2',
      agentId: 'a2',
      title: 'elsewhere',
      isNew: true,
    });
    expect(manager.getAgent('a1')!.sessions!.map((s) => s.id)).toEqual(['n1', 's1', 's2']);
    expect(manager.getAgent('a1')!.sessions![0]).toMatchObject({ title: 'fresh', unreadCount: 0 });
    expect(manager.getAgent('a2')!.sessions).toBeNull();
  });
});

describe('deletions the agent asks for', () => {
  it.each([
    [{ title: 'Report', childCount: 0, generatingCount: 0 }, ['aiDeleteSessionConfirm']],
    [
      { title: '', childCount: 2, generatingCount: 0 },
      ['aiDeleteSessionConfirm', 'deleteCascadeChildren'],
    ],
    [
      { title: 'Report', childCount: 3, generatingCount: 1 },
      ['aiDeleteSessionConfirm', 'deleteCascadeChildren', 'deleteCascadeGenerating'],
    ],
  ])('words the confirmation for %o', (payload, keys) => {
    const full = { sessionId: 's9', token: 'tok', ...payload };
    const title = payload.title || 's9';
    const expected = keys
      .map((k) =>
        i18n.t(`chat.${k}`, {
          title,
          count: k === 'deleteCascadeChildren' ? payload.childCount : payload.generatingCount,
        }),
      )
      .join(' ');
    expect(deleteConfirmMessage(full)).toBe(expected);
  });

  it('asks through the confirmation dialog and sends the answer with the token', async () => {
    c.confirm.mockResolvedValueOnce(false);
    await push('session_delete_confirm', {
      sessionId: 's1',
      title: 'first',
      token: 'del-1',
      childCount: 1,
    });
    await until(async () =>
      (await wsReceived(gateway.fake)).some(
        (r) => r.message.type === 'session_delete_confirm_response',
      ),
    );
    expect(c.confirm).toHaveBeenCalledWith({
      message: deleteConfirmMessage({ title: 'first', childCount: 1 }),
      type: 'danger',
    });
    const answers = (await wsReceived(gateway.fake)).filter(
      (r) => r.message.type === 'session_delete_confirm_response',
    );
    expect(answers.map((a) => a.message.payload)).toEqual([{ token: 'del-1', confirmed: false }]);
  });

  it('removes a deleted session and tells the user unless it was not a root', async () => {
    await push('session_deleted', { sessionId: 's2', title: 'second', isRoot: false });
    await push('session_deleted', { sessionId: 's1', title: 'first' });
    await until(() => manager.getAgent('a1')!.sessions!.length === 0);
    expect(c.toasts).toEqual([
      { message: i18n.t('chat.sessionDeletedToast', { title: 'first' }), type: 'info' },
    ]);
  });
});

describe('"data_changed"', () => {
  it('reloads the loaded session lists and loaded messages only', async () => {
    await until(() => manager.getAgents().every((a) => a.hasLoadedSessions));
    const s1 = manager.findSession('s1')!;
    await s1.loadMessages();
    await gateway.fake.clearRequests();
    await reloadModelForDataChanged(manager, 'session');
    await reloadModelForDataChanged(manager, 'message');
    await reloadModelForDataChanged(manager, 'quota');
    const paths = (await gateway.fake.requests((r: LoggedRequest) => r.method === 'GET')).map(
      (r) => r.path,
    );
    expect(paths.sort()).toEqual([
      '/api/v1/agent/a1/sessions',
      '/api/v1/agent/a2/sessions',
      '/api/v1/agent/sessions/s1/messages',
    ]);
    expect(manager.findSession('s1')).toBe(s1);
  });

  it('replaces the agents and shows a generating session as running', async () => {
    await gateway.fake.control('POST', '/__test/stream/script', {
      events: [{ event: { type: 'content', data: 'x' } }],
      hold: true,
    });
    const sender = manager.findSession('s2')!;
    void sender.sendMessage('long');
    await until(() => sender.messages.some((m) => m.content === 'x'));
    const before = manager.getAgent('a1');
    await reloadModelForDataChanged(manager, 'agent');
    expect(manager.getAgent('a1')).not.toBe(before);
    await until(() => manager.getAgent('a1')!.hasLoadedSessions);
    const reloaded = manager.findSession('s2')!;
    expect([reloaded.isLoading, reloaded.handedOverToMirror]).toEqual([true, true]);
    expect(reloaded.currentStreamMessageId).toMatch(/^msg-/);
    await gateway.fake.control('POST', '/__test/stream/release');
    await until(() => !reloaded.isLoading);
  });
});

describe('desktop notifications', () => {
  afterEach(() => {
    removeFakeBridge();
    vi.resetModules();
  });

  it('cuts the body, drops a blank title and sends every optional value as null', async () => {
    const bridge = installFakeBridge('main');
    bridge.handlers.set('notify_when_main_hidden', () => true);
    vi.resetModules();
    const { sendDesktopNotification } =
      await import('../../src/chat/notifications/desktopNotification');
    expect(await sendDesktopNotification({ title: '   ', body: 'x' })).toBe(false);
    const body = `${'a'.repeat(60)}\n\n${'b'.repeat(69)}`;
    expect(await sendDesktopNotification({ title: ' Done ', body, sessionId: 's1' })).toBe(true);
    expect(bridge.calls.filter((call) => call.cmd === 'notify_when_main_hidden')).toEqual([
      {
        cmd: 'notify_when_main_hidden',
        args: {
          title: 'Done',
          body: `${'a'.repeat(60)} ${'b'.repeat(59)}…`,
          sessionId: 's1',
          replyText: null,
          viewText: null,
          replyPlaceholder: null,
          approvalToken: null,
          allowText: null,
          denyText: null,
        },
      },
    ]);
    bridge.handlers.set('notify_when_main_hidden', () => {
      throw 'notify_when_main_hidden is not available in this build';
    });
    expect(await sendDesktopNotification({ title: 'x' })).toBe(false);
  });
});
