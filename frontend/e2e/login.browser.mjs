// The app root and the login screen in chromium against the fake gateway: start-up with and
// without a stored session, the route guards, the health checks before a sign-in, the relay's
// choice of target gateway, the local gateway panels and the outside-link guard. Cases in the
// desktop form carry the stand-in page bridge. Nothing may leave the loopback interface.
// With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots of what they show.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { bridgeCalls, fakeBridgeInit } from './fake-bridge.mjs';
import {
  CHROMIUM,
  CHROMIUM_ARGS,
  assert,
  expectEqual,
  gatewayControl,
  loopbackOnly,
  runCases,
  serveStatic,
  startAppWithFake,
} from './harness.mjs';

const app = await startAppWithFake();
const { fake, site } = app;
// An outside site: another origin, still on loopback.
const outsideRoot = mkdtempSync(path.join(tmpdir(), 'velmaro-outside-'));
writeFileSync(path.join(outsideRoot, 'index.html'), '<title>outside</title><h1>outside</h1>');
const outside = await serveStatic(outsideRoot);
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: CHROMIUM_ARGS,
});
const shots = process.env.VELMARO_SCREENSHOTS;
if (shots) mkdirSync(shots, { recursive: true });

const CLOSED_PORT_URL = 'http://127.0.0.1:9';
const open = [];

const control = gatewayControl(fake.url);
const requests = async (filter) =>
  (await control('GET', '/__test/requests')).requests.filter(filter);

/**
 * A fresh browser context (its own storage) with `storage` seeded once, optionally the page
 * bridge of the desktop form, and the page opened at `hash`.
 */
async function openApp({ storage = {}, bridge = null, hash = '', lang = 'zh-CN' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const guard = await loopbackOnly(context);
  await context.addInitScript(
    ({ seed, appOrigin }) => {
      if (location.origin !== appOrigin || sessionStorage.getItem('__seeded')) return;
      for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
      sessionStorage.setItem('__seeded', '1');
    },
    { seed: { 'quorvel.language': lang, ...storage }, appOrigin: site.url },
  );
  if (bridge) {
    await context.addInitScript(
      ({ options, appOrigin }) => {
        if (location.origin === appOrigin) (0, eval)(`(${options.init})`)(options);
      },
      { options: { ...bridge, init: fakeBridgeInit.toString() }, appOrigin: site.url },
    );
  }
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(`${site.url}/${hash}`);
  open.push(context);
  return { page, context, guard };
}

async function finish({ context, guard }) {
  guard.check();
  await context.close();
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

const loginCard = (page) => page.locator('[data-screen="login"] form');
const storedToken = (page) => page.evaluate(() => localStorage.getItem('quorvel:token'));

async function untilHash(page, hash) {
  await page.waitForFunction((h) => location.hash === h, hash, { timeout: 20_000 });
}

async function tokens() {
  const t = await control('POST', '/__test/tokens/issue', { expInSec: 48 * 3600 });
  return JSON.stringify({ accessToken: t.accessToken, refreshToken: t.refreshToken });
}

async function signInThroughForm(page, user = 'demo', password = 'demo-pass') {
  await page.fill('input[name="username"]', user);
  await page.fill('input[name="password"]', password);
  await page.press('input[name="password"]', 'Enter');
}

/** Each case starts from the fake's defaults. */
const fresh = (fn) => async () => {
  await control('POST', '/__test/reset', {});
  await fn();
};

try {
  await runCases(
    [
      [
        'start without a token: the login screen, no session check',
        async () => {
          const app = await openApp();
          await loginCard(app.page).waitFor();
          await untilHash(app.page, '#/login');
          expectEqual(await app.page.locator('h1').textContent(), '登录 Velmaro', 'the card title');
          expectEqual(await requests((r) => r.path.endsWith('/auth/isAuth')), [], 'isAuth calls');
          await shot(app.page, 'login-zh-CN');
          await finish(app);
        },
      ],
      [
        'start with a refused token: deleted, login screen; gateway down: kept, login screen',
        async () => {
          const token = await tokens();
          await control('POST', '/__test/tokens/revoke', { all: true });
          // The check is held back a moment: meanwhile the window shows only "Loading...".
          await control('POST', '/__test/fault', {
            path: '/api/v1/auth/isAuth',
            delayMs: 1500,
            status: 401,
            body: { success: false, error: 'unauthorized' },
          });
          const refused = await openApp({ storage: { 'quorvel:token': token } });
          await refused.page.getByText('Loading...', { exact: true }).waitFor();
          await loginCard(refused.page).waitFor();
          await refused.page.waitForFunction(() => !localStorage.getItem('quorvel:token'));
          await shot(refused.page, 'toast-unauthorized-zh-CN');
          await finish(refused);

          const down = await openApp({
            storage: { 'quorvel:token': token, current_gateway_url: CLOSED_PORT_URL },
          });
          await loginCard(down.page).waitFor();
          expectEqual(
            await storedToken(down.page),
            token,
            'the token after an unreachable gateway',
          );
          await finish(down);
        },
      ],
      [
        'start with a valid token lands on /home; the guards redirect both ways',
        async () => {
          const token = await tokens();
          const app = await openApp({ storage: { 'quorvel:token': token }, hash: '#/login' });
          await untilHash(app.page, '#/home');
          await app.page.locator('[data-screen="home"]').waitFor();
          await app.page.goto(`${site.url}/#/nowhere/at/all`);
          await untilHash(app.page, '#/home');
          await finish(app);

          const out = await openApp({ hash: '#/settings' });
          await untilHash(out.page, '#/login');
          await loginCard(out.page).waitFor();
          await finish(out);
        },
      ],
      [
        'the channel closed with 4001 and the refresh refused: signed out, token gone',
        async () => {
          const token = await tokens();
          const app = await openApp({ storage: { 'quorvel:token': token } });
          await untilHash(app.page, '#/home');
          for (let i = 0; i < 200; i++) {
            if ((await control('GET', '/__test/ws/clients')).clients?.length) break;
            await new Promise((r) => setTimeout(r, 100));
          }
          await control('POST', '/__test/tokens/revoke', { all: true });
          await control('POST', '/__test/ws/close', { code: 4001 });
          await untilHash(app.page, '#/login');
          await loginCard(app.page).waitFor();
          expectEqual(await storedToken(app.page), null, 'the token after the refusal');
          await finish(app);
        },
      ],
      [
        'sign-in through the form: wrong password shows the failure, the right one lands on /home',
        async () => {
          const app = await openApp();
          await loginCard(app.page).waitFor();
          await signInThroughForm(app.page, 'demo', 'wrong');
          const error = app.page.locator('[role="alert"]');
          await error.waitFor();
          assert((await error.textContent()).includes('用户名或密码错误'), 'the gateway message');
          await signInThroughForm(app.page);
          await untilHash(app.page, '#/home');
          assert(JSON.parse(await storedToken(app.page)).accessToken, 'a stored access token');
          await finish(app);
        },
      ],
      [
        'health checks before signing in: a degraded gateway and a closed port have their texts',
        async () => {
          const app = await openApp();
          await loginCard(app.page).waitFor();
          await control('POST', '/__test/fault', {
            path: '/health',
            status: 200,
            body: { status: 'degraded' },
          });
          await signInThroughForm(app.page);
          const error = app.page.locator('[role="alert"]');
          await error.waitFor();
          expectEqual(
            await error.textContent(),
            '网关服务异常，请检查网关是否正常运行',
            'degraded',
          );
          await finish(app);

          const closed = await openApp({ storage: { current_gateway_url: CLOSED_PORT_URL } });
          await loginCard(closed.page).waitFor();
          await signInThroughForm(closed.page);
          await closed.page.locator('[role="alert"]').waitFor();
          expectEqual(
            await closed.page.locator('[role="alert"]').textContent(),
            '无法连接到网关，请检查网关地址与运行状态',
            'closed port',
          );
          expectEqual(
            await requests((r) => r.path.endsWith('/auth/login')),
            [],
            'no login after failed checks',
          );
          await finish(closed);
        },
      ],
      [
        'relay with two online gateways: choose the target, confirm signs in with the kept credentials',
        async () => {
          const app = await openApp({ storage: { connection_mode: 'relay' } });
          await control('POST', '/__test/relay', {
            gateways: [
              { id: 'g1', name: 'Office PC', online: true, platform: 'win32', version: '1.4.0' },
              { id: 'g2', name: 'Home PC', online: true, platform: 'linux' },
              { id: 'g3', name: 'Old laptop', online: false },
            ],
          });
          await loginCard(app.page).waitFor();
          await signInThroughForm(app.page);
          const panel = app.page.locator('[data-panel="relayTarget"]');
          await panel.waitFor();
          expectEqual(await panel.locator('h2').textContent(), '选择目标网关', 'panel title');
          const rows = panel.locator('button').filter({ hasText: /PC|laptop/ });
          expectEqual(
            await rows.allTextContents(),
            ['Office PC在线 · win32 · v1.4.0', 'Home PC在线 · linux', 'Old laptop离线（不可选）'],
            'rows',
          );
          assert(await rows.nth(2).isDisabled(), 'the offline row cannot be chosen');
          await shot(app.page, 'relay-target-zh-CN');
          await rows.nth(1).click();
          await app.page.fill('input[name="password"]', '');
          await panel.getByText('确认并登录').click();
          await untilHash(app.page, '#/home');
          const logins = await requests(
            (r) => r.server === 'relay' && r.path === '/api/v1/auth/login',
          );
          expectEqual(
            logins.map((r) => r.body.password),
            ['demo-pass', 'demo-pass'],
            'both relay logins',
          );
          const adopted = await requests((r) => r.path.endsWith('/auth/adopt-token'));
          expectEqual(
            adopted.map((r) => r.path),
            ['/relay/g/g2/api/v1/auth/adopt-token'],
            'the token went to the chosen gateway',
          );
          expectEqual(
            JSON.parse(await app.page.evaluate(() => localStorage.getItem('relay_target'))),
            { gatewayId: 'g2', name: 'Home PC' },
            'stored target',
          );
          await finish(app);
        },
      ],
      [
        'gateway menu: add a configuration (blank name refused), label follows, delete keeps it open',
        async () => {
          const app = await openApp();
          await loginCard(app.page).waitFor();
          const button = app.page.locator('[data-testid="gateway-menu-button"]');
          await button.click();
          await shot(app.page, 'gateway-menu-zh-CN');
          await app.page.getByText('添加网关配置').click();
          const panel = app.page.locator('[data-panel="addConfig"]');
          await panel.waitFor();
          await panel.locator('input').nth(1).fill(fake.url);
          await panel.getByText('确认').click();
          assert(await panel.isVisible(), 'a blank name keeps the panel');
          await panel.locator('input').nth(0).fill('Lab');
          await shot(app.page, 'add-config-zh-CN');
          await panel.getByText('确认').click();
          await panel.waitFor({ state: 'detached' });
          expectEqual((await button.textContent()).includes('Lab'), true, 'the label names it');
          await button.click();
          await app.page.locator('[data-testid="gateway-menu"]').getByText('删除').click();
          assert(
            await app.page.locator('[data-testid="gateway-menu"]').isVisible(),
            'the menu stays open',
          );
          expectEqual(
            await app.page.evaluate(() => localStorage.getItem('gateway_configs')),
            '[]',
            'stored list',
          );
          await finish(app);
        },
      ],
      [
        'desktop form: no local gateway opens "gatewayInstall"; saved configurations skip the test',
        async () => {
          const bridge = { answers: { check_service: false, get_msix_info: { isMsix: false } } };
          const app = await openApp({ bridge });
          const panel = app.page.locator('[data-panel="gatewayInstall"]');
          await panel.waitFor({ timeout: 20_000 });
          expectEqual(await panel.locator('h2').textContent(), '未检测到默认网关', 'panel title');
          await shot(app.page, 'gateway-install-zh-CN');
          expectEqual(
            (await bridgeCalls(app.page, 'check_service')).map((c) => c.args),
            [{ serviceName: 'quorvel-gateway' }],
            'the service check',
          );
          // The install hint of the menu, and a sign-in without a gateway is stopped with its text.
          await panel.getByText('取消').click();
          await signInThroughForm(app.page);
          await app.page.locator('[role="alert"]').waitFor();
          expectEqual(
            await app.page.locator('[role="alert"]').textContent(),
            '未检测到默认网关，请先安装默认网关后再登录',
            'sign-in without a gateway',
          );
          await finish(app);

          const saved = await openApp({
            bridge,
            storage: { gateway_configs: JSON.stringify([{ id: '1', name: 'Lab', url: fake.url }]) },
          });
          await loginCard(saved.page).waitFor();
          await saved.page.waitForTimeout(2500); // the port probe's time-out has passed
          expectEqual(await bridgeCalls(saved.page, 'check_service'), [], 'no service check');
          expectEqual(await saved.page.locator('[data-panel]').count(), 0, 'no panel');
          await finish(saved);
        },
      ],
      [
        'desktop form, packaged: "serviceStarting" follows the installer progress events',
        async () => {
          const bridge = {
            answers: {
              check_service: false,
              get_msix_info: { isMsix: true, packageFamilyName: 'Quorvel_x' },
              get_bundled_gateway_installer: '/pkg/gateway-installer.exe',
              run_installer: { pending: true },
            },
          };
          const app = await openApp({ bridge });
          const panel = app.page.locator('[data-panel="serviceStarting"]');
          await panel.waitFor({ timeout: 20_000 });
          await app.page.evaluate(() => window.__fakeBridge.emit('installer-progress', 40));
          await app.page.waitForFunction(
            () =>
              document.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow') ===
              '40',
          );
          await shot(app.page, 'service-starting-zh-CN');
          await finish(app);
        },
      ],
      [
        'outside links: prompt twice (Escape refuses, Enter agrees), then open without asking; frame on',
        async () => {
          const app = await openApp({
            bridge: { answers: { check_service: true, get_msix_info: { isMsix: false } } },
          });
          const { page } = app;
          await loginCard(page).waitFor();
          const decorations = async () =>
            (await bridgeCalls(page, 'set_window_decorations')).map((c) => c.args.decorations);
          await page.waitForFunction(() =>
            (localStorage.getItem('__fake_bridge_calls') || '').includes('set_window_decorations'),
          );
          expectEqual(await decorations(), [false], 'frame off when the app mounts');

          const clickOutside = async () => {
            await page.evaluate((href) => {
              const a = document.createElement('a');
              a.href = href;
              a.textContent = 'outside';
              a.id = 'outside-link';
              document.body.appendChild(a);
            }, `${outside.url}/`);
            await page.click('#outside-link');
          };
          const count = () =>
            page.evaluate(() => localStorage.getItem('external_link_prompt_count'));
          const dialog = page.locator('.confirm-dialog');

          await clickOutside();
          await dialog.waitFor();
          assert((await dialog.textContent()).includes('返回方式：Alt+←'), 'the return hint');
          await shot(page, 'confirm-outside-link-zh-CN');
          await page.keyboard.press('Escape');
          await dialog.waitFor({ state: 'detached' });
          expectEqual(await count(), null, 'refused: no count');
          expectEqual(page.url().startsWith(site.url), true, 'still in the app');

          for (const expected of ['1', '2']) {
            await clickOutside();
            await dialog.waitFor();
            await page.keyboard.press('Enter');
            await page.waitForURL(`${outside.url}/`);
            await page.goBack();
            await loginCard(page).waitFor();
            expectEqual(await count(), expected, 'count after agreeing');
          }
          await clickOutside();
          await page.waitForURL(`${outside.url}/`);
          await page.goBack();
          await loginCard(page).waitFor();
          expectEqual(await count(), '2', 'no third prompt');
          expectEqual(
            await decorations(),
            [false, true, false, true, false, true, false],
            'frame on for each visit, off at each return',
          );
          await finish(app);
        },
      ],
      [
        'English texts of the login screen and its panels',
        async () => {
          const app = await openApp({ lang: 'en-US', storage: { connection_mode: 'auto' } });
          await loginCard(app.page).waitFor();
          expectEqual(
            await app.page.locator('form button[type="submit"]').textContent(),
            'Login In',
            'button',
          );
          await shot(app.page, 'login-en-US');
          await app.page.locator('[data-testid="gateway-menu-button"]').click();
          const menu = app.page.locator('[data-testid="gateway-menu"]');
          for (const text of ['Connection mode', 'Automatic', 'Target gateway', 'Direct address']) {
            await menu.getByText(text, { exact: true }).waitFor();
          }
          await shot(app.page, 'gateway-menu-en-US');
          await menu.getByText('+ Add Gateway Config').click();
          await app.page.locator('[data-panel="addConfig"]').waitFor();
          await shot(app.page, 'add-config-en-US');
          await finish(app);
        },
      ],
    ].map(([name, fn]) => [name, fresh(fn)]),
  );
} finally {
  for (const context of open) await context.close().catch(() => {});
  await browser.close();
  await outside.close();
  await app.close();
  rmSync(outsideRoot, { recursive: true, force: true });
}
