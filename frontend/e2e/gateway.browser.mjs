// The gateway client in a real browser: Debian's chromium (headless) loads the built front end
// from 127.0.0.1 and talks to the fake gateway on another loopback port, so CORS, preflights,
// FormData uploads, the Web Locks API and the shared local storage of two pages are the
// browser's own. The client modules are built for the page by Vite and added to it as a script.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startFakeGateway } from './fake-gateway/index.mjs';
import { distDir, expectEqual, launchBrowser, runCases, serveStatic } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = mkdtempSync(path.join(tmpdir(), 'velmaro-gateway-e2e-'));
cpSync(distDir(), root, { recursive: true });
await build({
  root: path.join(here, '..'),
  configFile: false,
  logLevel: 'warn',
  define: { 'process.env.NODE_ENV': '"production"' },
  build: {
    outDir: path.join(root, '__gateway'),
    emptyOutDir: true,
    minify: false,
    lib: {
      entry: path.join(here, '..', 'src', 'gateway', 'index.ts'),
      name: '__gateway',
      formats: ['iife'],
      fileName: () => 'gateway.js',
    },
  },
});

// The client runs in a bare page of the app's origin: the app itself, started in the same page,
// would sign out on its own start-up check (it talks to another gateway) and clear the shared
// stored token under the case's feet whenever it started late.
writeFileSync(path.join(root, '__gateway', 'page.html'), '<!doctype html><title>gateway</title>');

const site = await serveStatic(root);
const fake = await startFakeGateway();
const browser = await launchBrowser();

async function control(method, route, body) {
  const response = await fetch(`${fake.url}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
}
const requests = async (filter) =>
  (await control('GET', '/__test/requests')).requests.filter(filter);

function assert(condition, what) {
  if (!condition) throw new Error(what);
}

/** A page of the built front end with the gateway client loaded and pointed at the fake. */
async function openPage() {
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(`${site.url}/__gateway/page.html`);
  await page.waitForLoadState('load');
  await page.addScriptTag({ url: '/__gateway/gateway.js' });
  await page.evaluate((url) => {
    window.__gateway.setGatewayUrl(url);
  }, fake.url);
  return page;
}

async function fresh() {
  await control('POST', '/__test/reset', {});
  for (const page of browser.context.pages()) await page.close();
}

try {
  await runCases([
    [
      'calls without a login: health checks, the relay status and the login itself, across origins',
      async () => {
        await fresh();
        const page = await openPage();
        const result = await page.evaluate(
          async ({ gateway, relay }) => {
            const g = window.__gateway;
            g.setRelayUrlOverride(relay);
            return {
              gateway: await g.checkGatewayHealth(gateway),
              relay: await g.checkRelayHealth(relay),
              status: await g.relayApi.status(),
              login: await g.authService.login('demo', 'demo-pass'),
            };
          },
          { gateway: fake.url, relay: fake.relayUrl },
        );
        expectEqual(result.gateway, { status: 'healthy' }, 'gateway health');
        expectEqual(result.relay, { status: 'healthy' }, 'relay health');
        expectEqual(result.status.paired, false, 'relay status');
        assert(result.login.success && result.login.data.accessToken, 'login answered tokens');
        // JSON with x-client-id is not a simple request: the browser asked first.
        const [preflight] = await requests(
          (r) => r.method === 'OPTIONS' && r.path === '/api/v1/auth/login',
        );
        assert(preflight, 'the login was preflighted');
        expectEqual(preflight.headers.origin, site.url, 'preflight origin');
        const [login] = await requests(
          (r) => r.method === 'POST' && r.path === '/api/v1/auth/login',
        );
        expectEqual(login.body, { username: 'demo', password: 'demo-pass' }, 'login body');
        assert(login.headers['x-client-id'], 'client id sent');
      },
    ],
    [
      'the port probe finds the fake gateway on a free port in 3001-3011',
      async () => {
        await fresh();
        const { port } = await control('POST', '/__test/probe-port', {});
        try {
          const page = await openPage();
          const result = await page.evaluate(() => window.__gateway.probeGatewayPorts());
          assert(result.reachable === true, `reachable: ${JSON.stringify(result)}`);
          assert(result.port <= port, `port ${result.port} <= ${port}`);
          const asked = await requests(
            (r) => r.path === '/health' && r.headers.host === `localhost:${port}`,
          );
          // Another gateway on a lower port (another program on this machine) ends the probe
          // before ours; the app's own installed check may ask our port too.
          assert(
            result.port === port ? asked.length >= 1 : asked.length === 0,
            `our port probed ${asked.length} times; found ${result.port}, ours ${port}`,
          );
        } finally {
          await control('DELETE', '/__test/probe-port');
        }
      },
    ],
    [
      'two pages refresh one expired token pair once, under the Web Locks API',
      async () => {
        await fresh();
        const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
        // The first refresh is slow, so both pages are refreshing at the same time.
        await control('POST', '/__test/fault', { path: '/api/v1/auth/refresh', delayMs: 400 });
        const a = await openPage();
        const b = await openPage();
        const expired = `${tokens.accessToken.split('.')[0]}.${Buffer.from(JSON.stringify({ exp: 1 })).toString('base64url')}.`;
        await a.evaluate(
          ([accessToken, refreshToken]) => window.__gateway.setToken({ accessToken, refreshToken }),
          [expired, tokens.refreshToken],
        );
        const watch = (page) =>
          page.evaluate(() => {
            window.__authEvents = [];
            window.__gateway.onAuthEvent((t) => window.__authEvents.push(t));
            return typeof navigator.locks?.request;
          });
        expectEqual(await watch(a), 'function', 'Web Locks in page a');
        await watch(b);
        const call = (page) =>
          page.evaluate(() => window.__gateway.agentsApi.list().then((r) => r && r.success));
        const [okA, okB] = await Promise.all([call(a), call(b)]);
        expectEqual([okA, okB], [true, true], 'both calls succeeded');
        const refreshes = await requests(
          (r) => r.method === 'POST' && r.path === '/api/v1/auth/refresh',
        );
        // Never two at once: a second page waits for the lock. Its storage may not show the first
        // page's new pair yet (the browser syncs storage between pages on its own schedule); then
        // its refresh is refused as spent and it takes the pair that arrives.
        assert(refreshes.length >= 1 && refreshes.length <= 2, `refreshes: ${refreshes.length}`);
        if (refreshes.length === 2) {
          assert(
            refreshes[1].at >= refreshes[0].at + 400,
            'the second refresh waited for the first',
          );
        }
        const state = async (page) =>
          page.evaluate(() => ({
            token: window.__gateway.getToken(),
            events: window.__authEvents,
          }));
        const [sa, sb] = [await state(a), await state(b)];
        expectEqual(sa.events.concat(sb.events), [], 'no logout');
        expectEqual(sa.token, sb.token, 'one stored pair');
        assert(
          sa.token.accessToken !== expired && sa.token.refreshToken !== tokens.refreshToken,
          'rotated',
        );
        const calls = await requests((r) => r.method === 'GET' && r.path === '/api/v1/agent/list');
        expectEqual(
          calls.map((c) => c.headers.authorization),
          [`Bearer ${sa.token.accessToken}`, `Bearer ${sa.token.accessToken}`],
          'both calls carried the new token',
        );
      },
    ],
    [
      'uploads a file from the page and fetches it back with the bearer token only on its own origin',
      async () => {
        await fresh();
        const other = await startFakeGateway();
        try {
          const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
          const page = await openPage();
          const text = await page.evaluate(
            async ([accessToken, otherUrl]) => {
              const g = window.__gateway;
              g.setToken({ accessToken });
              const up = await g.requirementsApi.uploadAttachment(
                new File(['hello page'], 'n.txt', { type: 'text/plain' }),
              );
              const blob = await g.requirementsApi.fetchAttachmentBlob(up.data.url);
              await g.fetchAttachmentBlob(`${otherUrl}/files/x`).catch(() => {});
              return blob.text();
            },
            [tokens.accessToken, other.url],
          );
          expectEqual(text, 'hello page', 'downloaded text');
          const [download] = await requests(
            (r) => r.method === 'GET' && r.path.startsWith('/files/'),
          );
          expectEqual(
            download.headers.authorization,
            `Bearer ${tokens.accessToken}`,
            'own origin bearer',
          );
          const response = await fetch(`${other.url}/__test/requests`);
          const [foreign] = (await response.json()).requests.filter((r) => r.path === '/files/x');
          expectEqual(foreign.headers.authorization, undefined, 'no bearer to another origin');
        } finally {
          await other.close();
        }
      },
    ],
    [
      'the WebSocket connects from the page, acknowledges and answers after a reconnect',
      async () => {
        await fresh();
        const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 48 * 3600 });
        const page = await openPage();
        await page.evaluate((accessToken) => {
          const g = window.__gateway;
          g.setToken({ accessToken });
          window.__channel = new g.GatewayChannel();
          window.__heard = [];
          window.__channel.subscribe('*', (m) => window.__heard.push(m.type));
          window.__channel.start();
        }, tokens.accessToken);
        await page.waitForFunction(() => window.__channel.getState().isConnected);
        const pushed = await control('POST', '/__test/ws/push', {
          message: { type: 'task_trigger', payload: { id: 't1' } },
          requireAck: true,
        });
        await page.waitForFunction(() => window.__heard.includes('task_trigger'));
        await control('POST', '/__test/ws/close', { code: 1011 });
        await page.waitForFunction(() => !window.__channel.getState().isConnected);
        await page.evaluate(() =>
          window.__channel.send({
            type: 'approval_response',
            payload: { token: 'ap', approved: true },
          }),
        );
        // Generous: on a busy machine the reconnect timer and the server's record run late.
        await page.waitForFunction(() => window.__channel.getState().isConnected, null, {
          timeout: 30_000,
        });
        const deadline = Date.now() + 30_000;
        let received = [];
        while (Date.now() < deadline) {
          received = (await control('GET', '/__test/ws/received')).received.map((r) => r.message);
          if (received.some((m) => m.type === 'approval_response')) break;
          await new Promise((r) => setTimeout(r, 50));
        }
        assert(
          received.some((m) => m.type === 'ack' && m.payload.messageId === pushed.messageId),
          'ack sent',
        );
        assert(
          received.some((m) => m.type === 'approval_response'),
          'answer sent after the reconnect',
        );
        await page.evaluate(() => window.__channel.stop());
      },
    ],
  ]);
} finally {
  await browser.close();
  await fake.close();
  await site.close();
  rmSync(root, { recursive: true, force: true });
}
