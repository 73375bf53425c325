// The desktop notifications of the chat: what the native command is asked for at the end of a
// turn, and what the notification's answers do to the sessions (fake bridge, the chat model on the
// fake gateway).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApprovalQueue, answerApproval } from '../../../src/chat/approvals/ApprovalQueue';
import { bindApprovalHooks } from '../../../src/chat/approvals/bindApprovalHooks';
import type { LoggedRequest } from '../../gateway/fake';
import { until, withFakeGateway } from '../../gateway/fake';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../platform.fakeBridge';
import {
  approvalResponses,
  chatClient,
  seedAndSignIn,
  TWO_AGENTS,
  type ChatClient,
} from '../client';

const gateway = withFakeGateway();

// The page's modules as the desktop program loads them (the platform layer decides once, at
// load, whether the bridge is there).
async function desktopModules() {
  vi.resetModules();
  return {
    i18n: await import('../../../src/i18n'),
    desktop: await import('../../../src/chat/notifications/desktopNotification'),
    ends: await import('../../../src/chat/notifications/sessionEndNotification'),
    replies: await import('../../../src/chat/notifications/notificationReply'),
    approvals: await import('../../../src/chat/notifications/notificationApproval'),
  };
}
type Modules = Awaited<ReturnType<typeof desktopModules>>;

const LONG = 'x'.repeat(130);
let c: ChatClient;
let bridge: FakeBridge;
let m: Modules;
let logs: string[];

beforeEach(async () => {
  const { accessToken } = await seedAndSignIn(gateway.fake, {
    agents: TWO_AGENTS,
    sessions: [
      { id: 's1', agentId: 'a1', title: 'first', lastMessageSummary: 'all done' },
      { id: 'blank', agentId: 'a1', title: '  ', lastMessageSummary: '' },
      { id: 'long', agentId: 'a1', title: 'long', lastMessageSummary: `a\nb\r\n\tc ${LONG}` },
      { id: 'busy', agentId: 'a1', title: 'busy', isGenerating: true, currentMessageId: 'run-1' },
    ],
  });
  c = await chatClient(gateway.fake, accessToken);
  (globalThis as { __wsSend?: unknown }).__wsSend = c.socket!.send;
  await c.manager.loadAgents();
  await c.manager.getAgent('a1')!.loadSessionsAsync();
  bridge = installFakeBridge('main');
  bridge.handlers.set('notify_when_main_hidden', () => true);
  m = await desktopModules();
  await m.i18n.changeLanguage(m.i18n.default, 'zh-CN');
  logs = [];
  for (const level of ['debug', 'info', 'warn', 'error', 'log'] as const)
    vi.spyOn(console, level).mockImplementation((...values: unknown[]) => {
      logs.push(values.map((v) => (typeof v === 'string' ? v : JSON.stringify(v))).join(' '));
    });
});
afterEach(() => {
  c.close();
  removeFakeBridge();
  vi.restoreAllMocks();
  delete (globalThis as { __wsSend?: unknown }).__wsSend;
});

const session = (id: string) => c.manager.findSession(id)!;
const notifyCalls = () =>
  bridge.calls.filter((call) => call.cmd === 'notify_when_main_hidden').map((call) => call.args);
const logged = (text: string) => logs.some((line) => line.includes(text));
const streamPosts = (id: string) =>
  gateway.fake.requests(
    (r: LoggedRequest) => r.method === 'POST' && r.path === `/api/v1/agent/sessions/${id}/stream`,
  );

const replyForm = {
  replyText: '回复',
  viewText: '查看',
  replyPlaceholder: '输入回复…',
  approvalToken: null,
  allowText: null,
  denyText: null,
};

describe('what the native command is asked for', () => {
  it.each<[string, (m: Modules) => Promise<unknown>, Record<string, unknown> | null]>([
    ['a blank title: nothing', (m) => m.desktop.sendDesktopNotification({ title: ' \n ' }), null],
    [
      'a body of 130 characters: 120 and "…"',
      (m) => m.desktop.sendDesktopNotification({ title: 't', body: LONG }),
      { title: 't', body: `${'x'.repeat(120)}…`, sessionId: null },
    ],
    [
      'line breaks in the body: blanks',
      (m) => m.desktop.sendDesktopNotification({ title: 't', body: ' a\n\nb\r\n\tc ' }),
      { title: 't', body: 'a b c', sessionId: null },
    ],
    [
      'an ended turn: its title, its summary and the reply form',
      (m) => m.ends.notifySessionEnd(session('s1'), false),
      { title: 'first', body: 'all done', sessionId: 's1', ...replyForm },
    ],
    [
      'a failed turn: the failure wins over the summary',
      (m) => m.ends.notifySessionEnd(session('s1'), true),
      { title: 'first', body: '本次回复执行失败，点击查看详情', sessionId: 's1', ...replyForm },
    ],
    [
      'an untitled session without a summary',
      (m) => m.ends.notifySessionEnd(session('blank'), false),
      { title: '会话已完成', body: '助手已完成回复，点击查看', sessionId: 'blank', ...replyForm },
    ],
    [
      'the same in English',
      async (m) => {
        await m.i18n.changeLanguage(m.i18n.default, 'en-US');
        return m.ends.notifySessionEnd(session('blank'), false);
      },
      {
        title: 'Session completed',
        body: 'The assistant finished replying. Click to view.',
        sessionId: 'blank',
        replyText: 'Reply',
        viewText: 'View',
        replyPlaceholder: 'Type a reply…',
      },
    ],
    [
      'a long summary with line breaks',
      (m) => m.ends.notifySessionEnd(session('long'), false),
      { title: 'long', body: `a b c ${'x'.repeat(114)}…`, sessionId: 'long' },
    ],
  ])('%s', async (_, act, expected) => {
    await act(m);
    if (expected === null) expect(notifyCalls()).toEqual([]);
    else expect(notifyCalls()).toEqual([expect.objectContaining(expected)]);
  });

  it('follows every loaded session, and stops when the context ends', async () => {
    const off = m.ends.watchSessionEnds(c.manager);
    // Sessions loaded later (a second agent) are followed from the manager's next notice.
    await c.manager.getAgent('a2')!.loadSessionsAsync();
    c.manager.triggerUpdate();
    await gateway.fake.control('POST', '/__test/stream/script', {
      events: [
        { event: { type: 'content', data: 'Done.' } },
        { event: { type: 'complete', status: 'success' } },
      ],
    });
    await session('s1').sendMessage('go');
    await until(() => notifyCalls().length === 1);
    expect(notifyCalls()[0]).toMatchObject({ title: 'first', sessionId: 's1' });
    await until(() => logged('[Notification] 桌面通知结果'));
    expect(logged('[Notification] 会话完成，尝试发送桌面通知')).toBe(true);

    off();
    await gateway.fake.control('POST', '/__test/stream/script', {
      events: [{ event: { type: 'complete', status: 'success' } }],
    });
    await session('s1').sendMessage('again');
    expect(notifyCalls()).toHaveLength(1);
  });

  it('answers false in the web form while the page is visible and focused', async () => {
    removeFakeBridge();
    const shown: string[] = [];
    class FakeNotification {
      static permission = 'granted';
      static requestPermission = vi.fn();
      constructor(title: string) {
        shown.push(title);
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const web = await desktopModules();
    expect(await web.desktop.sendDesktopNotification({ title: 'Done' })).toBe(false);
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    expect(await web.desktop.sendDesktopNotification({ title: 'Done' })).toBe(true);
    expect(shown).toEqual(['Done']);
    vi.unstubAllGlobals();
  });
});

describe('a reply typed into the notification', () => {
  it.each<[string, Record<string, unknown>, string, string | null, string[]]>([
    ['a blank reply is ignored', { sessionId: 's1', text: ' \n ' }, 'ignored', null, []],
    ['a reply without a session is ignored', { text: 'hi' }, 'ignored', null, []],
    ['a padded reply is sent trimmed', { sessionId: 's1', text: '  hi  ' }, 'sent', 'hi', []],
    ['an unknown session is logged', { sessionId: 'gone', text: 'hi' }, 'missing', null, []],
    [
      'a running turn gets it queued',
      { sessionId: 'busy', text: ' later ' },
      'queued',
      null,
      ['later'],
    ],
  ])('%s', async (_, payload, outcome, sent, queued) => {
    await gateway.fake.control('POST', '/__test/stream/script', {
      events: [{ event: { type: 'complete', status: 'success' } }],
    });
    expect(await m.replies.handleNotificationReply(c.manager, payload)).toBe(outcome);
    const id = String(payload.sessionId ?? 's1');
    const posts = await streamPosts(id);
    expect(posts.map((p) => (p.body as { content?: string }).content)).toEqual(sent ? [sent] : []);
    if (sent) expect(session(id).messages.some((x) => x.content === sent)).toBe(true);
    const target = c.manager.findSession(id);
    expect((target?.messageQueue ?? []).map((q) => q.content)).toEqual(queued);
    const line = {
      sent: '[Notification] 通知回复已代发',
      missing: '[Notification] 回复失败：会话不存在',
      queued: '[Notification] 会话正在生成，通知回复已加入队列',
    }[outcome];
    if (line) expect(logged(line)).toBe(true);
  });

  it('arrives as the "notification-reply" event until the context ends', async () => {
    const off = m.replies.listenNotificationReplies(c.manager);
    bridge.fire('notification-reply', { sessionId: 'busy', text: 'one' });
    await until(() => session('busy').messageQueue.length === 1);
    off();
    bridge.fire('notification-reply', { sessionId: 'busy', text: 'two' });
    expect(bridge.listenerCount('notification-reply')).toBe(0);
    expect(session('busy').messageQueue.map((q) => q.content)).toEqual(['one']);
  });
});

describe('an approval answered in the notification', () => {
  it('finds no pending request once the dialog has answered it', async () => {
    const queue = new ApprovalQueue();
    const unbind = bindApprovalHooks(c.manager, queue);
    const off = m.approvals.listenNotificationApprovals(c.manager);
    await gateway.fake.control('POST', '/__test/ws/push', {
      message: {
        type: 'session_stream',
        payload: {
          sessionId: 'busy',
          agentId: 'a1',
          assistantMessageId: 'run-1',
          type: 'approval_pending',
          event: { type: 'approval_pending', approvalToken: 'tk', input: { command: 'rm x' } },
        },
      },
    });
    await until(() => queue.getQueueLength() === 1);
    answerApproval(queue, queue.getActiveApproval()!, false);
    bridge.fire('notification-approval', { token: 'tk', approved: true });
    await until(() => logged('[Notification] 通知审批决定'));
    expect(logs.find((l) => l.includes('通知审批决定'))).toContain('"hit":false');
    await until(async () => (await approvalResponses(gateway.fake)).length === 1);
    expect(await approvalResponses(gateway.fake)).toEqual([{ token: 'tk', approved: false }]);
    off();
    unbind();
  });
});
