// The remote desktop page in the real program with its native peer switched off
// (VELMARO_NATIVE_PEER=0), as on a webview without WebRTC: connecting says so and the gateway
// hears no "rd:" message at all. WebKit's own H.264 decoder is there either way.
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
      env: { VELMARO_NATIVE_PEER: '0' },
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

  test('the webview decodes H.264', async () => {
    const support = await app.session.run(() =>
      VideoDecoder.isConfigSupported({ codec: 'avc1.42E01E' }).then((s) => s.supported),
    );
    assert.deepEqual(support, { ok: true });
  });

  test('connecting without WebRTC is an error and sends nothing', async () => {
    // Enabled once the socket is up, in Chinese once the user's settings have loaded.
    await until(
      () =>
        app.session.exec(() => {
          const button = document.querySelector('[data-testid="rd-connect"]');
          return !button.disabled && button.textContent === '发起连接';
        }),
      'connect enabled',
    );
    assert.equal(
      await app.session.exec(() => typeof RTCPeerConnection),
      'undefined',
      'no peer connection with the native peer off',
    );
    // A click the busy page may not have taken yet is repeated: in the error state the button
    // connects again, which ends in the same error.
    await until(async () => {
      if ((await text('rd-badge')) === '错误') return true;
      await app.click('[data-testid="rd-connect"]').catch(() => {});
      return false;
    }, 'the error badge');
    assert.equal(await text('rd-hint'), '连接出错：当前环境不支持 WebRTC，无法建立远程桌面连接');
    const { received } = await app.control('GET', '/__test/ws/received');
    assert.deepEqual(
      received.map((r) => r.message?.type).filter((type) => type?.startsWith('rd:')),
      [],
    );
  });
});
