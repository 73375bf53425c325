// The remote desktop page in the real program: its webview has no WebRTC, so connecting says so
// and the gateway hears no "rd:" message at all.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, openChat } from './chatapp.mjs';
import { until } from './x11.mjs';

assert.ok(process.env.VELMARO_BINARY, 'VELMARO_BINARY must be set');

describe('remote desktop in the desktop program', () => {
  let app;

  before(async () => {
    app = await openChat({
      prefix: 'velmaro-remote-',
      seed: chineseSeed(),
      hash: '#/remote-desktop',
      ready: '[data-testid="rd-connect"]',
    });
  });

  after(async () => {
    await app?.close();
  });

  const text = (id) =>
    app.session.exec(
      (sel) => document.querySelector(sel)?.textContent ?? '',
      `[data-testid="${id}"]`,
    );

  test('connecting without WebRTC is an error and sends nothing', async () => {
    await until(
      () => app.session.exec(() => !document.querySelector('[data-testid="rd-connect"]').disabled),
      'connect enabled once the socket is up',
    );
    assert.equal(
      await app.session.exec(() => typeof RTCPeerConnection),
      'undefined',
      'this webview is built without WebRTC',
    );
    await app.click('[data-testid="rd-connect"]');
    await until(async () => (await text('rd-badge')) === '错误', 'the error badge');
    assert.equal(await text('rd-hint'), '连接出错：当前环境不支持 WebRTC，无法建立远程桌面连接');
    const { received } = await app.control('GET', '/__test/ws/received');
    assert.deepEqual(
      received.map((r) => r.message?.type).filter((type) => type?.startsWith('rd:')),
      [],
    );
  });
});
