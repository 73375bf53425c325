// The remote desktop page in chromium against the fake gateway, with a second page playing the
// gateway's side through the fake's rd: bridge: a real RTCPeerConnection that answers the offer,
// encodes a moving picture with VideoEncoder (H.264, Annex B, a key frame every 10) into the
// video envelope and answers pings with a clock 5000 ms ahead. Checked: the badges up to
// "已连接", the decoded picture and its size, a direct link, a click and a key at the peer, the
// latency measured across the clock offset, the environment progress card, a rejected session,
// healing after the gateway socket drops and after the picture stalls (the watchdog's rebuild),
// and "rd:bye" on "断开" and on sign-out.
//
// With loopback alone chromium gathers no ICE candidates, so the run re-executes itself inside
// a private network namespace (private-net.sh; root: `unshare -n`, else the suite is skipped)
// with `lo` up and a veth pair whose ends both stay inside it (192.0.2.1/24, the default route
// over it); nothing can leave the namespace.
// With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  clickAndKeyProblem,
  enterPrivateNetwork,
  launchPeerBrowser,
  startPeerPage,
} from './rd-peer.mjs';

await enterPrivateNetwork(import.meta.url);

const { assert, loopbackOnly, poll, runCases, startAppWithFake } = await import('./harness.mjs');

const app = await startAppWithFake();
const { site, control, fake } = app;
const browser = await launchPeerBrowser();
const shots = process.env.VELMARO_SCREENSHOTS;
if (shots) mkdirSync(shots, { recursive: true });
async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

const WIDTH = 320;
const HEIGHT = 240;
const AHEAD_MS = 5000;

await control('POST', '/__test/reset', {
  seed: {
    settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN', userName: 'Demo' },
  },
});
const t = await control('POST', '/__test/tokens/issue', { expInSec: 48 * 3600 });
const token = JSON.stringify({ accessToken: t.accessToken, refreshToken: t.refreshToken });
const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
const guard = await loopbackOnly(context);
await context.addInitScript(
  ({ stored, appOrigin }) => {
    if (location.origin !== appOrigin || sessionStorage.getItem('__seeded')) return;
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    sessionStorage.setItem('__seeded', '1');
  },
  { stored: { 'quorvel.language': 'zh-CN', 'quorvel:token': token }, appOrigin: site.url },
);
const errors = [];
// A plain file of the site (a loopback, secure origin for WebCodecs and the bridge socket), not
// the app itself.
const peer = await startPeerPage(
  context,
  `${site.url}/config.js`,
  {
    bridgeUrl: `${fake.url.replace('http', 'ws')}/__test/rd`,
    width: WIDTH,
    height: HEIGHT,
    aheadMs: AHEAD_MS,
  },
  errors,
);
const peerPage = peer.page;
const page = await context.newPage();
page.on('pageerror', (e) => errors.push(e.message));
await page.goto(`${site.url}/#/remote-desktop`);

const byTestId = (id) => page.locator(`[data-testid="${id}"]`);
const text = async (id) =>
  (
    await byTestId(id)
      .innerText()
      .catch(() => '')
  ).trim();
const peerState = peer.state;
const byesAtFake = async () =>
  (await control('GET', '/__test/ws/received')).received
    .map((r) => r.message)
    .filter((m) => m?.type === 'rd:bye');
const untilBadge = (badge) => poll(async () => (await text('rd-badge')) === badge, badge);
const connect = async () => {
  await poll(() => byTestId('rd-connect').isEnabled(), 'connect enabled (socket up)');
  await byTestId('rd-connect').click();
};
/** The middle of the decoded picture: the blue desk, or null while nothing is drawn. */
const pictureColour = () =>
  page.evaluate(() => {
    const canvas = document.querySelector('[data-testid="rd-canvas"]');
    if (!canvas || canvas.width === 0) return null;
    const [r, g, b] = canvas.getContext('2d').getImageData(4, canvas.height / 2, 1, 1).data;
    return { r, g, b };
  });

await runCases([
  [
    'idle: the hint and the connect button',
    async () => {
      await poll(async () => (await text('rd-hint')) === '点击「发起连接」开始远程桌面', 'hint');
      assert((await text('rd-badge')) === '未连接', 'badge 未连接');
      await poll(
        async () => (await text('rd-connect')) === '发起连接',
        'connect once the socket is up',
      );
      await shot(page, 'rd-idle');
    },
  ],
  [
    'environment progress, then a rejected session',
    async () => {
      await peerPage.evaluate(() => {
        window.__peer.hold = true;
      });
      await connect();
      await untilBadge('请求会话…');
      await poll(async () => (await peerState()).requests.length === 1, 'request at the peer');
      await peerPage.evaluate(() =>
        window.__peer.send('rd:download-progress', {
          sessionId: window.__peer.requests.at(-1).sessionId,
          percent: 42,
          downloadedBytes: 1536,
          totalBytes: 4096,
          message: 'screen capture component',
        }),
      );
      await poll(async () => (await text('rd-progress')).includes('1.5 KB / 4.0 KB'), 'progress');
      const card = await text('rd-progress');
      assert(card.includes('正在下载必要组件') && card.includes('42%'), `card: ${card}`);
      await shot(page, 'rd-progress');
      await peerPage.evaluate(() =>
        window.__peer.send('rd:session-reject', {
          sessionId: window.__peer.requests.at(-1).sessionId,
          message: '被控端未开启远程桌面',
        }),
      );
      await untilBadge('错误');
      assert(
        (await text('rd-hint')) === '连接出错：网关拒绝: 被控端未开启远程桌面',
        `error hint: ${await text('rd-hint')}`,
      );
      await shot(page, 'rd-rejected');
      await peerPage.evaluate(() => {
        window.__peer.hold = false;
      });
    },
  ],
  [
    "the fake's automatic answer: a reject with its reason",
    async () => {
      await peerPage.evaluate(() => {
        window.__peer.hold = true;
      });
      await control('POST', '/__test/rd/auto', { mode: 'reject', reason: 'busy' });
      await connect();
      await poll(async () => (await text('rd-hint')) === '连接出错：网关拒绝: busy', 'reject');
      await control('POST', '/__test/rd/auto', { mode: 'off' });
      await peerPage.evaluate(() => {
        window.__peer.hold = false;
      });
    },
  ],
  [
    'connect: badges up to 已连接, the decoded picture at its size, a direct link',
    async () => {
      await page.evaluate(() => {
        const badge = document.querySelector('[data-testid="rd-badge"]');
        window.__badges = [badge.textContent];
        new MutationObserver(() => {
          if (window.__badges.at(-1) !== badge.textContent) window.__badges.push(badge.textContent);
        }).observe(badge, { childList: true, characterData: true, subtree: true });
      });
      await connect();
      await untilBadge('已连接');
      const badges = await page.evaluate(() => window.__badges);
      assert(
        JSON.stringify(badges.slice(1)) ===
          JSON.stringify(['请求会话…', '信令协商…', '建立连接…', '已连接']),
        `badges: ${badges.join(' → ')}`,
      );
      await poll(
        () =>
          page.evaluate(
            ({ w, h }) => {
              const c = document.querySelector('[data-testid="rd-canvas"]');
              return c.width === w && c.height === h;
            },
            { w: WIDTH, h: HEIGHT },
          ),
        'the canvas takes the frame size',
      );
      await poll(async () => {
        const c = await pictureColour();
        return c && c.b > 150 && c.r < 90;
      }, 'the decoded blue desk on the canvas');
      await poll(async () => /帧率=[1-9]\d*fps/.test(await text('rd-stats')), 'frames decode');
      await poll(async () => (await text('rd-stats')).startsWith('连接=直连(host→host)'), 'direct');
      await shot(page, 'rd-active');
    },
  ],
  [
    'a click and the key A on the picture reach the peer',
    async () => {
      const box = await byTestId('rd-canvas').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.keyboard.press('a');
      const inputs = await poll(async () => {
        const { inputs } = await peerState();
        return inputs.some((m) => m.t === 'key' && !m.down) && inputs;
      }, 'input at the peer');
      const problem = clickAndKeyProblem(inputs, WIDTH, HEIGHT);
      assert(problem === null, problem);
    },
  ],
  [
    'the latency is measured across a gateway clock 5000 ms ahead',
    async () => {
      // Without the pong's offset every frame would look 5 s early and be refused ("-").
      const latency = await poll(async () => {
        const match = /延迟=(\d+)ms/.exec(await text('rd-stats'));
        return match && Number(match[1]) + 1;
      }, 'a latency figure');
      assert(latency - 1 < 1000, `latency ${latency - 1} ms`);
    },
  ],
  [
    'the gateway socket drops: the session is rebuilt under its id and the picture comes back',
    async () => {
      const before = await peerState();
      const id = before.requests.at(-1).sessionId;
      await control('POST', '/__test/ws/close', { code: 4000, reason: 'drop' });
      await poll(
        async () => (await peerState()).requests.length > before.requests.length,
        'rebuild',
      );
      const after = await peerState();
      assert(after.requests.at(-1).sessionId === id, 'the same session id');
      await untilBadge('已连接');
      const sent = after.framesSent;
      await poll(async () => (await peerState()).framesSent > sent + 10, 'new frames flow');
      await poll(
        async () => /帧率=[1-9]\d*fps/.test(await text('rd-stats')),
        'frames decode again',
      );
    },
  ],
  [
    'the picture stalls: the watchdog restarts ICE twice, then rebuilds the session, which heals',
    async () => {
      const before = await peerState();
      const id = before.requests.at(-1).sessionId;
      await peerPage.evaluate(() => {
        window.__peer.paused = true;
      });
      // 8 s without a picture: "connecting" until it comes back (the 2 s tick notices it).
      await untilBadge('建立连接…');
      // Two more stalls of 8 s (ICE restarts), then the third rebuilds under the same id.
      await poll(
        async () => (await peerState()).requests.length > before.requests.length,
        'the rebuild',
        90_000,
      );
      assert((await peerState()).requests.at(-1).sessionId === id, 'the same session id');
      await untilBadge('已连接');
      await poll(
        async () => /帧率=[1-9]\d*fps/.test(await text('rd-stats')),
        'frames decode again',
      );
    },
  ],
  [
    '断开 tells the gateway',
    async () => {
      const id = (await peerState()).requests.at(-1).sessionId;
      await byTestId('rd-disconnect').click();
      await untilBadge('未连接');
      await poll(async () => (await byesAtFake()).some((m) => m.payload?.sessionId === id), 'bye');
      const bye = (await byesAtFake()).find((m) => m.payload?.sessionId === id);
      assert(bye.payload.reason === 'user-close', JSON.stringify(bye));
      assert((await text('rd-stats')) === '', 'the statistics line is cleared');
      assert(!(await byTestId('rd-canvas').isVisible()), 'the canvas is hidden');
    },
  ],
  [
    'signing out with a session tells the gateway before the socket closes',
    async () => {
      await connect();
      await untilBadge('已连接');
      const id = (await peerState()).requests.at(-1).sessionId;
      await page.evaluate(() =>
        window.dispatchEvent(new CustomEvent('quorvel:auth:event', { detail: { type: 'logout' } })),
      );
      await poll(async () => page.url().includes('#/login'), 'the login page');
      await poll(async () => (await byesAtFake()).some((m) => m.payload?.sessionId === id), 'bye');
      guard.check();
      assert(errors.length === 0, `page errors: ${errors.join('; ')}`);
    },
  ],
]);

await context.close();
await browser.close();
await app.close();
