import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ApprovalHost } from '../../src/chat/approvals/ApprovalHost';
import { ApprovalQueue, answerApproval } from '../../src/chat/approvals/ApprovalQueue';
import { bindApprovalHooks } from '../../src/chat/approvals/bindApprovalHooks';
import { parsePlanConfirmation } from '../../src/chat/approvals/planConfirm';
import type { Session } from '../../src/chat/model/Session';
import { handleNotificationApproval } from '../../src/chat/notifications/notificationApproval';
import { PlanRing } from '../../src/chat/plans/PlanRing';
import '../../src/i18n';
import { until, withFakeGateway } from '../gateway/fake';
import {
  approvalResponses,
  chatClient,
  seedAndSignIn,
  TWO_AGENTS,
  type ChatClient,
} from './client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const gateway = withFakeGateway();
let c: ChatClient;
let queue: ApprovalQueue;
let unbind: () => void;

const generating = (id: string, agentId = 'a1') => ({
  id,
  agentId,
  title: id,
  isGenerating: true,
  currentMessageId: `run-${id}`,
});

beforeEach(async () => {
  const { accessToken } = await seedAndSignIn(gateway.fake, {
    agents: TWO_AGENTS,
    sessions: [
      generating('s1'),
      generating('s2', 'a2'),
      { id: 's3', agentId: 'a1', title: 'idle' },
    ],
  });
  c = await chatClient(gateway.fake, accessToken);
  (globalThis as { __wsSend?: unknown }).__wsSend = c.socket!.send;
  await c.manager.loadAgents();
  await Promise.all(c.manager.getAgents().map((a) => a.loadSessionsAsync()));
  queue = new ApprovalQueue();
  unbind = bindApprovalHooks(c.manager, queue);
});
afterEach(() => {
  unbind();
  c.close();
  delete (globalThis as { __wsSend?: unknown }).__wsSend;
});

/** An "approval_pending" of the mirror, as the gateway pushes it. */
function pushApproval(sessionId: string, agentId: string, token: string, command: string) {
  return gateway.fake.control('POST', '/__test/ws/push', {
    message: {
      type: 'session_stream',
      payload: {
        sessionId,
        agentId,
        assistantMessageId: `run-${sessionId}`,
        type: 'approval_pending',
        event: { type: 'approval_pending', approvalToken: token, input: { command } },
      },
    },
  });
}

const active = () => {
  const entry = queue.getActiveApproval();
  return entry ? [entry.session.id, entry.command] : null;
};

async function answer(approved: boolean) {
  answerApproval(queue, queue.getActiveApproval()!, approved);
}

describe('approval requests', () => {
  it('shows requests of two sessions in arrival order and answers each token once', async () => {
    await pushApproval('s1', 'a1', 't1', 'cmd A');
    await pushApproval('s2', 'a2', 't2', 'cmd B');
    await until(() => queue.getQueueLength() === 2);
    expect(active()).toEqual(['s1', 'cmd A']);
    await answer(true);
    expect(active()).toEqual(['s2', 'cmd B']);
    await answer(false);
    expect(active()).toBeNull();
    await until(async () => (await approvalResponses(gateway.fake)).length === 2);
    expect(await approvalResponses(gateway.fake)).toEqual([
      { token: 't1', approved: true },
      { token: 't2', approved: false },
    ]);
  });

  it('answers the command that was shown when one session asks twice', async () => {
    await pushApproval('s1', 'a1', 't1', 'cmd A');
    await pushApproval('s1', 'a1', 't2', 'cmd B');
    const s1 = c.manager.findSession('s1')!;
    await until(() => s1.getApprovalDialog()?.command === 'cmd A');
    await until(() => c.socket!.received.filter((m) => m.type === 'session_stream').length === 2);
    expect(queue.getQueueLength()).toBe(1);
    expect(active()).toEqual(['s1', 'cmd A']);
    await answer(false);
    expect(active()).toEqual(['s1', 'cmd B']);
    await answer(true);
    await until(async () => (await approvalResponses(gateway.fake)).length === 2);
    expect(await approvalResponses(gateway.fake)).toEqual([
      { token: 't1', approved: false },
      { token: 't2', approved: true },
    ]);
  });

  it('takes the notification answer: one response, the dialog closed, a late answer missed', async () => {
    await pushApproval('s2', 'a2', 't9', 'deploy');
    await until(() => queue.getQueueLength() === 1);
    expect(handleNotificationApproval(c.manager, { token: 't9', approved: true })).toBe(true);
    expect(queue.getQueueLength()).toBe(0);
    expect(c.manager.findSession('s2')!.getApprovalDialog()).toBeNull();
    expect(handleNotificationApproval(c.manager, { token: 't9', approved: false })).toBe(false);
    expect(handleNotificationApproval(c.manager, { approved: true })).toBe(false);
    await until(async () => (await approvalResponses(gateway.fake)).length === 1);
    expect(await approvalResponses(gateway.fake)).toEqual([{ token: 't9', approved: true }]);
  });

  it('shows a stream approval without a token for a session that is not current', async () => {
    const s3 = c.manager.findSession('s3')!;
    expect(s3.isCurrent).toBe(false);
    await gateway.fake.control('POST', '/__test/stream/script', {
      events: [
        {
          approval: { command: 'deploy --prod' },
          allow: [{ event: { type: 'content', data: 'deployed' } }],
          deny: [{ event: { type: 'content', data: 'skipped' } }],
        },
      ],
      mirror: 'none',
    });
    let shown = '';
    s3.subscribe((n) => {
      if (n.type === 'complete') shown = s3.messages[s3.messages.length - 1].content;
    });
    const sending = s3.sendMessage('ship it');
    await until(() => active()?.[0] === 's3');
    expect(active()).toEqual(['s3', 'deploy --prod']);
    await answer(true);
    await sending;
    expect(shown).toBe('deployed');
    expect(await approvalResponses(gateway.fake)).toEqual([{ approved: true }]);
  });
});

describe('plans', () => {
  it.each([
    [
      'valid and invalid steps',
      '  {"kind":"plan_confirm","summary":"Two things","steps":[{"step":"a"},{"x":1},{"step":2},"s",{"step":"b","status":"completed"}]}',
      {
        summary: 'Two things',
        steps: [
          { step: 'a', status: 'pending' },
          { step: 'b', status: 'completed' },
        ],
      },
    ],
    ['an empty list', '{"kind":"plan_confirm","steps":[]}', { steps: [] }],
    ['another kind', '{"kind":"other","steps":[]}', null],
    ['broken JSON', '{"kind":"plan_confirm",', null],
    ['plain text', 'rm -rf /', null],
  ])('reads a plan confirmation with %s', (_, text, expected) => {
    expect(parsePlanConfirmation(text)).toEqual(expected);
  });

  it('follows "plan_updated" for a loaded session', async () => {
    await gateway.fake.control('POST', '/__test/ws/push', {
      message: {
        type: 'plan_updated',
        payload: { sessionId: 's3', agentId: 'a1', steps: [{ step: 'x', status: 'pending' }] },
      },
    });
    const s3 = c.manager.findSession('s3')!;
    await until(() => s3.plan.length === 1);
    expect(s3.planStatus).toBe('active');
  });
});

describe('dialogs and the ring', () => {
  let root: Root;
  let host: HTMLDivElement;
  beforeEach(() => {
    host = document.createElement('div');
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  const click = (element: Element | null) =>
    act(() => {
      element!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });

  it('shows the command and the message, and rejects on a click beside the dialog', async () => {
    const session = c.manager.findSession('s1')!;
    const answered = session.showApprovalDialog('rm -rf /tmp/x', 'outside the workspace');
    await until(() => queue.getQueueLength() === 1);
    act(() => root.render(<ApprovalHost queue={queue} />));
    expect(host.querySelector('[data-testid=approval-command]')!.textContent).toBe('rm -rf /tmp/x');
    expect(host.querySelector('[data-testid=approval-message]')!.textContent).toBe(
      'outside the workspace',
    );
    click(host.querySelector('[data-testid=approval-backdrop]'));
    expect(await answered).toBe(false);
    expect(host.textContent).toBe('');
  });

  it('shows a plan confirmation as the plan dialog with its valid steps', async () => {
    const session: Session = c.manager.findSession('s1')!;
    const plan = JSON.stringify({
      kind: 'plan_confirm',
      steps: [{ step: 'one' }, { bad: true }, { step: 'two' }],
    });
    const answered = session.showApprovalDialog('', plan);
    act(() => root.render(<ApprovalHost queue={queue} />));
    await until(() => host.querySelector('[data-testid=plan-steps]') !== null);
    const steps = [...host.querySelectorAll('[data-testid=plan-steps] li')].map(
      (li) => li.textContent,
    );
    expect(steps).toEqual(['one', 'two']);
    const start = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Start');
    click(start!);
    expect(await answered).toBe(true);
  });

  it('draws 2 done and 1 running of 4 as 62.5 % and "2/4", and pins the card on a Control tap', () => {
    const steps = [
      { step: 'a', status: 'completed' },
      { step: 'b', status: 'completed' },
      { step: 'c', status: 'in_progress' },
      { step: 'd', status: 'pending' },
    ];
    act(() => root.render(<PlanRing steps={steps} generating />));
    const bar = host.querySelector('[role=progressbar]')!;
    expect(bar.getAttribute('data-progress')).toBe('0.625');
    expect([bar.getAttribute('aria-valuemax'), bar.getAttribute('aria-valuenow')]).toEqual([
      '4',
      '2',
    ]);
    expect(bar.textContent).toBe('2/4');
    const key = (type: string, init: KeyboardEventInit) =>
      act(() => {
        window.dispatchEvent(new KeyboardEvent(type, init));
      });
    key('keydown', { key: 'Control', ctrlKey: true });
    key('keydown', { key: 'c', ctrlKey: true });
    key('keyup', { key: 'Control' });
    expect(host.querySelector('[data-testid=plan-card]')).toBeNull();
    key('keydown', { key: 'Control', ctrlKey: true });
    key('keyup', { key: 'Control' });
    expect(host.querySelector('[data-testid=plan-card]')!.getAttribute('data-pinned')).toBe('true');
    expect(host.querySelectorAll('li')).toHaveLength(4);
    key('keydown', { key: 'Escape' });
    expect(host.querySelector('[data-testid=plan-card]')).toBeNull();
  });
});
