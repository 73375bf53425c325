// The remote desktop page in the real program with its native peer connection, against a
// chromium page that plays the gateway's side through the fake gateway's rd: bridge (a real
// RTCPeerConnection answering the offer, H.264 from VideoEncoder in the video envelope, pongs).
// Checked: the connection up to "已连接" with decoded frames at the picture's size, a key frame
// over 64 KiB, a click and the key A at the peer, a 720p stream at 8 Mbit/s whose key frames are
// all over 64 KiB with a round-trip time on the statistics line, healing after the link drops
// (and a fresh ICE ufrag in the next offer after restartIce), "rd:bye" on "断开", and no native
// pipeline left after a disconnect or a reload.
//
// Runs inside the private network of frontend/e2e/private-net.sh (CTest starts it there): both
// peers' host candidates are 192.0.2.1 and nothing can leave the namespace.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, e2eDir, openChat } from './chatapp.mjs';
import { sleep, until } from './x11.mjs';

assert.ok(process.env.VELMARO_BINARY, 'VELMARO_BINARY must be set');
const inPrivateNetwork = process.env.VELMARO_RD_NETNS === '1';
const { clickAndKeyProblem, holdLink, launchPeerBrowser, releaseLink, startPeerPage } =
  await import(join(e2eDir, 'rd-peer.mjs'));
const { loopbackOnly } = await import(join(e2eDir, 'harness.mjs'));

const WIDTH = 320;
const HEIGHT = 240;

describe(
  'remote desktop over the native peer',
  {
    skip: !inPrivateNetwork && 'needs the private network of frontend/e2e/private-net.sh',
  },
  () => {
    let app;
    let browser;
    let context;
    let guard;
    let peer;
    const errors = [];

    before(async () => {
      app = await openChat({
        prefix: 'velmaro-remotepeer-',
        seed: chineseSeed(),
        hash: '#/remote-desktop',
        ready: '[data-testid="rd-connect"]',
      });
      browser = await launchPeerBrowser();
      context = await browser.newContext();
      guard = await loopbackOnly(context);
      peer = await startPeerPage(
        context,
        `${app.fake.url}/health`,
        {
          bridgeUrl: `${app.fake.url.replace('http', 'ws')}/__test/rd`,
          width: WIDTH,
          height: HEIGHT,
        },
        errors,
      );
    });

    after(async () => {
      await browser?.close();
      await app?.close();
    });

    const exec = (fn, ...args) => app.session.exec(fn, ...args);
    const text = (id) =>
      exec((sel) => document.querySelector(sel)?.textContent ?? '', `[data-testid="${id}"]`);
    const untilBadge = (badge) => until(async () => (await text('rd-badge')) === badge, badge);
    const pipelines = async () => {
      const answer = await app.session.invoke('rtc_peer_count');
      assert.ok(answer.ok, `rtc_peer_count: ${answer.rejected}`);
      return answer.ok.pipelines;
    };
    /** Pictures drawn since the page was loaded (counted where the renderer draws them). */
    const drawn = () => exec(() => window.__drawn ?? 0);
    const countPictures = () =>
      exec(() => {
        if (window.__drawn !== undefined) return;
        window.__drawn = 0;
        const draw = CanvasRenderingContext2D.prototype.drawImage;
        CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
          if (image instanceof VideoFrame) window.__drawn++;
          return draw.call(this, image, ...rest);
        };
      });
    const connect = async () => {
      await until(
        () =>
          exec(() => {
            const button = document.querySelector('[data-testid="rd-connect"]');
            return button && !button.disabled && button.textContent === '发起连接';
          }),
        'connect enabled',
      );
      // A click the busy page may not have taken yet is repeated.
      await until(async () => {
        if ((await text('rd-badge')) !== '未连接') return true;
        await app.click('[data-testid="rd-connect"]').catch(() => {});
        return false;
      }, 'the session request');
      await untilBadge('已连接');
    };
    const canvasIs = (width, height) =>
      exec(
        (w, h) => {
          const canvas = document.querySelector('[data-testid="rd-canvas"]');
          return canvas.width === w && canvas.height === h;
        },
        width,
        height,
      );
    const byesAtFake = async () =>
      (await app.control('GET', '/__test/ws/received')).received
        .map((r) => r.message)
        .filter((m) => m?.type === 'rd:bye');

    test('connects, shows 已连接 and decodes the picture at its size', async () => {
      assert.equal(await exec(() => typeof RTCPeerConnection), 'function');
      await countPictures();
      await connect();
      await until(() => canvasIs(WIDTH, HEIGHT), 'the canvas takes the frame size');
      await until(async () => (await drawn()) > 0, 'decoded frames');
      await until(async () => /帧率=[1-9]\d*fps/.test(await text('rd-stats')), 'the frame rate');
      await until(
        () =>
          exec(() => {
            const canvas = document.querySelector('[data-testid="rd-canvas"]');
            const [r, , b] = canvas.getContext('2d').getImageData(4, canvas.height / 2, 1, 1).data;
            return b > 150 && r < 90;
          }),
        'the blue desk on the canvas',
      );
      assert.ok((await pipelines()) >= 1, 'a native pipeline while connected');
    });

    test('a key frame over 64 KiB arrives whole and is decoded', async () => {
      // The decoder is handed the large chunk, and the picture it makes is drawn.
      await exec(() => {
        window.__large = { handed: null, drawn: false };
        const decode = VideoDecoder.prototype.decode;
        VideoDecoder.prototype.decode = function (chunk) {
          if (chunk.byteLength > 65536) window.__large.handed = chunk.timestamp;
          return decode.call(this, chunk);
        };
        const draw = CanvasRenderingContext2D.prototype.drawImage;
        CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
          if (image instanceof VideoFrame && image.timestamp === window.__large.handed)
            window.__large.drawn = true;
          return draw.call(this, image, ...rest);
        };
      });
      try {
        // At the stream's own size: the page's decoder keeps the size it started with.
        const size = await peer.page.evaluate(
          ([w, h]) => window.__peer.sendLargeKeyFrame(w, h),
          [WIDTH, HEIGHT],
        );
        assert.ok(
          size > 65536,
          size
            ? `a key frame of only ${size} bytes`
            : 'refused: over the advertised max-message-size',
        );
        await until(() => exec(() => window.__large.drawn), 'the large picture decoded');
      } finally {
        await peer.set({ paused: false });
      }
      const before = await drawn();
      await until(async () => (await drawn()) > before + 10, 'the stream goes on');
    });

    test('a click and the key A reach the peer as input messages', async () => {
      // A user's pointer moves onto the picture before it clicks (an element click alone
      // would press where the pointer never went).
      const middle = await exec(() => {
        const box = document.querySelector('[data-testid="rd-canvas"]').getBoundingClientRect();
        return {
          x: Math.round(box.x + box.width / 2),
          y: Math.round(box.y + box.height / 2),
        };
      });
      await app.session.keys([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', ...middle },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ]);
      await app.session.keys([
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: 'a' },
            { type: 'keyUp', value: 'a' },
          ],
        },
      ]);
      const inputs = await until(async () => {
        const { inputs } = await peer.state();
        return inputs.some((m) => m.t === 'key' && !m.down) && inputs;
      }, 'input at the peer');
      assert.equal(clickAndKeyProblem(inputs, WIDTH, HEIGHT), null);
    });

    test('at 720p and 8 Mbit/s every key frame is over 64 KiB, decoded, with a round-trip time', async () => {
      const { sendErrors: refusedBefore } = await peer.state();
      // The gateway's stream as a screen makes it: 720p, 30 frames a second, a key frame every
      // second, 8 Mbit/s; encoded once, sent in a loop from the next session on.
      const recording = await peer.page.evaluate(() =>
        window.__peer.record(60, {
          width: 1280,
          height: 720,
          bitrate: 8_000_000,
          keyEvery: 30,
          codec: 'avc1.42E01F',
        }),
      );
      assert.ok(recording.smallestKey > 65536, `key frames of ${recording.smallestKey} bytes`);
      // The decoder is handed every key frame that arrived (the renderer waits for one).
      await exec(() => {
        window.__keys = [];
        const decode = VideoDecoder.prototype.decode;
        VideoDecoder.prototype.decode = function (chunk) {
          if (chunk.type === 'key') window.__keys.push(chunk.byteLength);
          return decode.call(this, chunk);
        };
      });
      await app.click('[data-testid="rd-disconnect"]');
      await untilBadge('未连接');
      const before = await drawn();
      await connect();
      await until(() => canvasIs(1280, 720), 'the 720p picture');
      await until(
        () => exec(() => window.__keys.filter((size) => size > 65536).length >= 3),
        'three key frames over 64 KiB at the decoder',
      );
      await until(async () => (await drawn()) > before + 60, 'two seconds of pictures drawn');
      await until(async () => /RTT=\d+ms/.test(await text('rd-stats')), 'a round-trip time');
      const { sendErrors } = await peer.state();
      assert.equal(sendErrors, refusedBefore, 'every frame was sent');
    });

    test('the link drops: ICE restarts and the picture comes back', async () => {
      await exec(() => {
        window.__iceRestarts = [];
        const restart = RTCPeerConnection.prototype.restartIce;
        RTCPeerConnection.prototype.restartIce = function () {
          window.__iceRestarts.push(this.iceConnectionState);
          window.__restarted = this;
          return restart.call(this);
        };
      });
      // Held for 3 s and until the page has asked for an ICE restart: it asks 2 s after the
      // peer reports the link "disconnected", and a link back before then cancels the request.
      holdLink();
      try {
        await sleep(3000);
        await until(() => exec(() => window.__iceRestarts.length > 0), 'an ICE restart');
      } finally {
        releaseLink();
      }
      assert.equal(
        await exec(() => window.__iceRestarts[0]),
        'disconnected',
        'the peer noticed the drop',
      );
      const sent = (await peer.state()).framesSent;
      const before = await drawn();
      await until(async () => (await peer.state()).framesSent > sent + 10, 'frames sent again');
      await until(async () => (await drawn()) > before + 10, 'frames decoded again');
      await untilBadge('已连接');
      // The restart gave the next offer fresh ICE credentials, as the web platform does.
      const { ok: ufrags, rejected } = await app.session.run(async () => {
        const ufrag = (sdp) => /a=ice-ufrag:(\S+)/.exec(sdp)?.[1];
        const pc = window.__restarted;
        const offer = await pc.createOffer();
        return [ufrag(pc.localDescription.sdp), ufrag(offer.sdp)];
      });
      assert.ok(ufrags?.[0] && ufrags?.[1], `ufrags: ${ufrags} ${rejected ?? ''}`);
      assert.notEqual(ufrags[1], ufrags[0], 'a fresh ufrag after restartIce');
    });

    test('断开 sends rd:bye and ends the native pipeline', async () => {
      const id = (await peer.state()).requests.at(-1).sessionId;
      await app.click('[data-testid="rd-disconnect"]');
      await untilBadge('未连接');
      const bye = await until(
        async () => (await byesAtFake()).find((m) => m.payload?.sessionId === id),
        'rd:bye at the gateway',
      );
      assert.equal(bye.payload.reason, 'user-close');
      await until(async () => (await pipelines()) === 0, 'no pipeline after 断开');
    });

    test('a reload with a live session ends its pipeline', async () => {
      await connect();
      assert.ok((await pipelines()) >= 1, 'a native pipeline while connected');
      await exec(() => location.reload());
      await until(
        () => exec(() => !!window.__VELMARO__ && document.readyState === 'complete'),
        'the reloaded page',
      );
      await until(async () => (await pipelines()) === 0, 'no pipeline after the reload');
      guard.check();
      assert.deepEqual(errors, []);
    });
  },
);
