// Desktop notifications of the real program: it runs inside a private session bus with the
// tests' notification service (a program of its own on that bus), signed in to the fake gateway.
// While main is minimised, a turn's approval and its end show as notifications, and the service's
// answers (allow, an inline reply, the default action) reach the page, the gateway and the window.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, openChat } from './chatapp.mjs';
import { activate, minimise, until, xtool, xwininfo } from './x11.mjs';

const SERVICE = process.env.VELMARO_FAKE_NOTIFICATIONS;
assert.ok(process.env.VELMARO_BINARY && SERVICE, 'VELMARO_BINARY and VELMARO_FAKE_NOTIFICATIONS must be set');
assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, 'run inside dbus-run-session');

// The service: every Notify it answered, and its signals on request.
function startService() {
  const proc = spawn(SERVICE, ['actions', 'body', 'body-markup', 'inline-reply'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const service = { proc, ready: false, toasts: [] };
  createInterface({ input: proc.stdout }).on('line', (line) => {
    if (line === 'ready') service.ready = true;
    else service.toasts.push(JSON.parse(line));
  });
  service.send = (command) => proc.stdin.write(`${command}\n`);
  return service;
}

describe('desktop notifications of the running program', () => {
  let service;
  let app;

  before(async () => {
    service = startService();
    await until(() => service.ready, 'the notification service');
    app = await openChat({ prefix: 'velmaro-notify-', seed: chineseSeed() });
  });

  after(async () => {
    await app?.close();
    service?.proc.kill();
  });

  const toastAfter = (count, what) =>
    until(() => service.toasts.length > count && service.toasts[count], what);
  const streamed = async () =>
    (await app.control('GET', '/__test/requests')).requests
      .filter((r) => r.method === 'POST' && r.path.endsWith('/agent/sessions/s1/stream'))
      .map((r) => (typeof r.body === 'string' ? JSON.parse(r.body) : r.body).content);
  const turnOver = () =>
    until(
      () =>
        app.session.exec(
          () => document.querySelector('[data-testid="main-button"]')?.dataset.kind !== 'stop',
        ),
      'the turn over',
    );
  const mapped = () => xwininfo(app.main).mapped;
  const minimiseMain = () => minimise(app.main, 'main minimised');
  const inFront = () => mapped() && xtool('active') === app.main;
  const send = async (text) => {
    await app.type('[data-testid="chat-input-box"]', text);
    await app.click('[data-testid="main-button"]');
    await until(async () => (await streamed()).includes(text), `the turn of "${text}"`);
  };

  test('approval, turn end, inline reply and the default action', async () => {
    // Main in front: an ended turn shows nothing.
    await activate(app.main);
    await send('hello');
    await turnOver();
    assert.equal(service.toasts.length, 0, 'no notification while main is in front');

    // A turn that asks for approval once main is minimised.
    await app.control('POST', '/__test/stream/script', {
      events: [
        { hold: true },
        {
          approval: { token: 'tok-1', command: 'rm -rf build' },
          allow: [{ event: { type: 'content', data: 'Cleaned.', modelName: 'free-model' } }],
          deny: [],
        },
        { event: { type: 'complete', status: 'success', modelName: 'free-model' } },
      ],
    });
    await send('clean the build');
    await minimiseMain();
    await app.control('POST', '/__test/stream/release');

    const approval = await toastAfter(0, 'the approval notification');
    assert.equal(approval.app_name, 'Velmaro');
    assert.equal(approval.summary, '需要权限批准');
    assert.equal(approval.body, 'rm -rf build');
    assert.deepEqual(approval.actions, [
      'approval=allow',
      '允许',
      'approval=deny',
      '拒绝',
      'default',
      '',
    ]);
    assert.equal(approval.hints['desktop-entry'], 'com.quorvel.app');

    service.send(`action ${approval.id} approval=allow`);
    await until(
      async () =>
        (await app.control('GET', '/__test/ws/received')).received.some(
          ({ message }) =>
            message?.type === 'approval_response' &&
            message.payload?.token === 'tok-1' &&
            message.payload?.approved === true,
        ),
      'the approval answer at the gateway',
    );

    const ended = await toastAfter(1, 'the notification of the ended turn');
    assert.equal(ended.summary, 'First chat');
    assert.deepEqual(ended.actions, ['inline-reply', '回复', 'action=open', '查看', 'default', '']);
    assert.equal(ended.hints['x-kde-reply-placeholder-text'], '输入回复…');
    assert.equal(mapped(), false, 'main stays minimised after the approval');

    // The inline reply goes into the session (its turn held until main is minimised again) and
    // brings main back.
    await app.control('POST', '/__test/stream/script', {
      events: [
        { hold: true },
        { event: { type: 'content', data: 'Noted.', modelName: 'free-model' } },
        { event: { type: 'complete', status: 'success', modelName: 'free-model' } },
      ],
    });
    service.send(`reply ${ended.id} ok`);
    await until(async () => (await streamed()).includes('ok'), 'the reply sent into the session');
    await until(inFront, 'main back after the reply');

    await minimiseMain();
    await app.control('POST', '/__test/stream/release');
    const next = await toastAfter(2, 'the notification of the reply turn');
    assert.equal(next.summary, 'First chat');
    service.send(`action ${next.id} default`);
    await until(inFront, 'main mapped and active after the default action');
  });
});
