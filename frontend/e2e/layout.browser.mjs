// The signed-in main window in Debian's chromium against the fake gateway: the layout's narrow
// and wide forms, the running-view shortcut, the theme (system scheme and "auto" rotation), the
// weather chip against the fake's service listener, the remote-desktop entry, the relay switch,
// and the pushes the application context reacts to. Only loopback addresses are ever reached.
import { fakeBridgeInit } from './fake-bridge.mjs';
import {
  CHROMIUM_ARGS,
  assert,
  expectEqual,
  loopbackOnly,
  poll,
  runCases,
  startAppBesideFake,
} from './harness.mjs';

const app = await startAppBesideFake({
  args: [...CHROMIUM_ARGS, '--host-resolver-rules=MAP gateway.test 127.0.0.1'],
});
const { browser, control, fake, site } = app;
// "gateway.test" is a remote-looking name for the fake (still 127.0.0.1).

const requests = async (filter) =>
  (await control('GET', '/__test/requests')).requests.filter(filter);

/**
 * A signed-in main window at `hash`. Options: `config` (config.js keys), `storage` (extra local
 * storage), `bridge` (command answers: the page runs as the desktop form), `viewport`, `clock`
 * (install the page clock first), `gateway` (the gateway base).
 */
async function openLayout(hash = '#/home', options = {}) {
  const page = await browser.context.newPage();
  if (options.viewport) await page.setViewportSize(options.viewport);
  page.on('pageerror', (e) => console.log('page error:', e.message));
  if (options.clock) await page.clock.install();
  await page.route('**/config.js', (route) =>
    route.fulfill({
      contentType: 'text/javascript',
      body: `window.__QUORVEL_CONFIG__ = ${JSON.stringify(options.config ?? {})};`,
    }),
  );
  const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
  const storage = {
    current_gateway_url: options.gateway ?? fake.url,
    'quorvel:token': JSON.stringify({
      accessToken: tokens.accessToken,
      refreshToken: tokens.refreshToken,
    }),
    'quorvel.language': options.language ?? 'zh-CN',
    ...options.storage,
  };
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  if (options.bridge) await page.addInitScript(fakeBridgeInit, { answers: options.bridge });
  await page.addInitScript(() => {
    window.__dataChanged = [];
    window.addEventListener('quorvel:data-changed', (e) => window.__dataChanged.push(e.detail));
  });
  await page.goto(`${site.url}/${hash}`);
  await page.waitForSelector('[data-testid="main-layout"]', { timeout: 20_000 });
  return page;
}

// The user's language comes from the gateway's settings: Chinese unless a case says otherwise.
// The user has a name, so the home screen asks nothing.
async function fresh(seed = {}) {
  const settings = {
    chatFontScale: 100,
    systemFontScale: 100,
    language: 'zh-CN',
    userName: 'Demo',
  };
  await control('POST', '/__test/reset', { seed: { settings, ...seed } });
  for (const page of browser.context.pages()) await page.close();
}

const visible = (page, selector) => page.locator(selector).isVisible();
const themeMode = (page) =>
  page.locator('[data-testid="main-layout"]').getAttribute('data-theme-mode');

try {
  const guard = await loopbackOnly(browser.context, ['gateway.test']);

  await runCases([
    [
      'a greeting "data_changed" of an unknown resource reaches the window; "Ctrl+ArrowDown" is written back as "Ctrl+Q" once',
      async () => {
        await fresh({
          localSettings: { themePreference: 'light', sessionSwitchShortcut: 'Ctrl+ArrowDown' },
        });
        await control('POST', '/__test/ws/greeting', {
          messages: [{ type: 'data_changed', payload: { resource: 'widgets', action: 'update' } }],
        });
        const page = await openLayout();
        await poll(
          () => page.evaluate(() => window.__dataChanged.length > 0),
          'data-changed event',
        );
        expectEqual(
          await page.evaluate(() => window.__dataChanged),
          [{ resource: 'widgets', action: 'update' }],
          'window events',
        );
        await poll(
          async () => (await requests((r) => r.method === 'PUT')).length > 0,
          'the write-back',
        );
        await page.waitForTimeout(500);
        const puts = await requests((r) => r.method === 'PUT');
        expectEqual(
          puts.map((r) => [r.path, r.body]),
          [['/api/v1/settings/local', { sessionSwitchShortcut: 'Ctrl+Q' }]],
          'PUTs',
        );
      },
    ],
    [
      '"system" follows the colour scheme without a reload',
      async () => {
        await fresh({ localSettings: { themePreference: 'system' } });
        const page = await openLayout();
        await page.emulateMedia({ colorScheme: 'dark' });
        await poll(async () => (await themeMode(page)) === 'dark', 'dark');
        await page.emulateMedia({ colorScheme: 'light' });
        await poll(async () => (await themeMode(page)) === 'light', 'light');
      },
    ],
    [
      'the rail at 769 px, the bottom bar with every label at 768 px (English)',
      async () => {
        await fresh({ settings: { language: 'en-US', userName: 'Demo' } });
        const page = await openLayout('#/home', { viewport: { width: 769, height: 700 } });
        assert(await visible(page, '[data-testid="nav-rail"]'), 'rail at 769');
        assert(!(await visible(page, '[data-testid="nav-bottom"]')), 'no bottom bar at 769');
        await page.setViewportSize({ width: 768, height: 700 });
        await poll(() => visible(page, '[data-testid="nav-bottom"]'), 'bottom bar at 768');
        assert(!(await visible(page, '[data-testid="nav-rail"]')), 'no rail at 768');
        expectEqual(
          await page.locator('[data-testid="nav-bottom"] button').allInnerTexts(),
          ['Home', 'Chat', 'Model', 'Skills', 'Task', 'Notes', 'Settings'],
          'bottom bar labels',
        );
        await page.locator('[data-nav="/settings"]').click();
        await poll(async () => page.url().endsWith('#/settings'), 'navigated');
        // The address changes before the bar re-renders.
        await poll(
          async () =>
            (await page.locator('[data-nav="/settings"]').getAttribute('aria-current')) === 'page',
          'active item',
        );
      },
    ],
    [
      'F6 toggles the running view on /chat only; a changed shortcut applies without a reload',
      async () => {
        await fresh();
        const page = await openLayout('#/home');
        await page.keyboard.press('F6');
        assert(!(await visible(page, '[data-testid="running-view-button"]')), 'no button on /home');
        assert(await visible(page, '[data-testid="nav-rail"]'), 'rail stays on /home');

        await page.locator('[data-nav="/chat"]').click();
        const button = page.locator('[data-testid="running-view-button"]');
        await button.waitFor();
        expectEqual(await button.getAttribute('title'), '运行视图 (F6)', 'tooltip');
        await page.keyboard.press('F6');
        await poll(async () => (await button.getAttribute('aria-pressed')) === 'true', 'on');
        assert(!(await visible(page, '[data-testid="nav-rail"]')), 'rail hidden in running view');
        await page.keyboard.press('F6');
        await poll(async () => (await button.getAttribute('aria-pressed')) === 'false', 'off');

        // Another window saved a new shortcut: the settings push reloads it.
        await fetch(`${fake.url}/api/v1/settings/local`, {
          method: 'PUT',
          headers: {
            'Content-Type': 'application/json',
            Authorization: `Bearer ${(await control('POST', '/__test/tokens/issue', { expInSec: 60 })).accessToken}`,
          },
          body: JSON.stringify({ runningViewShortcut: 'Ctrl+Shift+R' }),
        });
        await control('POST', '/__test/ws/push', {
          message: { type: 'data_changed', payload: { resource: 'settings', action: 'update' } },
        });
        await poll(
          async () => (await button.getAttribute('title')) === '运行视图 (Ctrl+Shift+R)',
          'new shortcut loaded',
        );
        await page.keyboard.press('F6');
        await page.waitForTimeout(200);
        expectEqual(await button.getAttribute('aria-pressed'), 'false', 'F6 no longer acts');
        await page.keyboard.press('Control+Shift+R');
        await poll(async () => (await button.getAttribute('aria-pressed')) === 'true', 'new key');
        await page.locator('[data-testid="search-button"]').click({ force: true });
        await poll(async () => page.url().endsWith('#/search'), 'left /chat');
        // The URL changes before React commits the route, so the rail comes back a frame later.
        await poll(
          async () => visible(page, '[data-testid="nav-rail"]'),
          'leaving /chat ends the view',
        );
      },
    ],
    [
      '"auto" moves to another palette within 10 to 119 minutes, and again after that',
      async () => {
        await fresh();
        const page = await openLayout('#/home', { clock: true });
        await page.locator('[data-testid="theme-button"]').click();
        await page.locator('[data-theme-value="auto"]').click();
        await poll(
          async () => (await requests((r) => r.method === 'PUT')).length > 0,
          'preference saved',
        );
        const first = await themeMode(page);
        await page.clock.fastForward(9 * 60_000 + 59_000);
        expectEqual(await themeMode(page), first, 'before 10 minutes');
        await page.clock.fastForward(109 * 60_000 + 1000);
        const second = await poll(async () => {
          const mode = await themeMode(page);
          return mode !== first && mode;
        }, 'rotated by 119 minutes');
        await page.clock.fastForward(119 * 60_000);
        await poll(async () => (await themeMode(page)) !== second, 'rotated again');
        expectEqual(
          (await requests((r) => r.method === 'PUT')).map((r) => r.body),
          [{ themePreference: 'auto' }],
          'one save',
        );
      },
    ],
    [
      'weather chip: a refused position and no IP city show Beijing; with a position the reverse geocoder names the city',
      async () => {
        await fresh();
        const config = {
          WEATHER_GEOCODE_URL: fake.servicesUrl,
          WEATHER_IP_URL: fake.servicesUrl,
          WEATHER_URL: fake.servicesUrl,
        };
        await control('POST', '/__test/services', { ip: { body: {} } });
        let page = await openLayout('#/home', { config });
        const chip = page.locator('[data-testid="weather-chip"]');
        await chip.waitFor();
        expectEqual(await chip.textContent(), '🌤️21℃', 'chip text');
        expectEqual(
          await chip.getAttribute('title'),
          'Beijing：局部多云 21℃，体感：20℃，湿度：40%，风速：9km/h',
          'tooltip',
        );
        const served = await requests((r) => r.server === 'services');
        expectEqual(
          served.map((r) => r.path),
          ['/json/', '/Beijing'],
          'services asked',
        );
        expectEqual(served[0].query, { lang: 'zh-CN' }, 'IP query');
        expectEqual(served[1].query, { format: 'j1' }, 'weather query');
        await page.close();

        await fresh();
        await browser.context.grantPermissions(['geolocation']);
        await browser.context.setGeolocation({ latitude: 22.5, longitude: 114.06 });
        try {
          page = await openLayout('#/home', { config });
          await page.locator('[data-testid="weather-chip"]').waitFor();
          const asked = await requests((r) => r.server === 'services');
          expectEqual(
            asked.map((r) => r.path),
            ['/reverse', `/${encodeURIComponent('深圳市')}`],
            'position path',
          );
          expectEqual(
            asked[0].query,
            { lat: '22.5', lon: '114.06', format: 'json', 'accept-language': 'zh' },
            'reverse query',
          );
        } finally {
          await browser.context.clearPermissions();
        }
      },
    ],
    [
      'weather chip: every service failing shows no chip, the layout stays',
      async () => {
        await fresh();
        await control('POST', '/__test/services', {
          ip: { status: 500, body: {} },
          weather: { '*': { status: 500, body: {} } },
        });
        const page = await openLayout('#/home', {
          config: { WEATHER_IP_URL: fake.servicesUrl, WEATHER_URL: fake.servicesUrl },
        });
        await poll(
          async () => (await requests((r) => r.server === 'services')).length >= 2,
          'both tries',
        );
        await page.waitForTimeout(300);
        assert(!(await visible(page, '[data-testid="weather-chip"]')), 'no chip');
        assert(await visible(page, '[data-testid="theme-button"]'), 'title bar intact');
      },
    ],
    [
      'remote-desktop entry: loopback hidden, a remote Windows host shown, this host or a failing probe hidden',
      async () => {
        const port = new URL(fake.url).port;
        const remote = `http://gateway.test:${port}`;
        const bridge = { get_local_hostname: 'fake-host', get_pet_enabled: false };
        const cases = [
          ['loopback', fake.url, { isWindows: true, hostname: 'other-pc' }, null, false],
          ['remote Windows', remote, { isWindows: true, hostname: 'OTHER-PC' }, null, true],
          ['remote Linux', remote, { isWindows: false, hostname: 'other-pc' }, null, false],
          ['this host', remote, { isWindows: true, hostname: 'FAKE-HOST.' }, null, false],
          ['info 500', remote, { isWindows: true, hostname: 'other-pc' }, 500, false],
        ];
        for (const [name, gateway, systemInfo, status, shown] of cases) {
          await fresh({ systemInfo });
          if (status) {
            await control('POST', '/__test/fault', { path: '/api/v1/system/info', status });
          }
          const page = await openLayout('#/home', { gateway, bridge });
          if (gateway !== fake.url) {
            await poll(
              async () => (await requests((r) => r.path === '/api/v1/system/info')).length > 0,
              `${name}: probe`,
            );
          }
          const entries = () => page.locator('[data-nav="/remote-desktop"]').count();
          if (shown) {
            await poll(async () => (await entries()) === 1, `${name}: entry`);
          } else {
            await page.waitForTimeout(400);
            expectEqual(await entries(), 0, `${name}: entry`);
          }
          await page.close();
        }
      },
    ],
    [
      'relay switch: the chosen gateway adopts the token, a toast tells, the page reloads 700 ms later',
      async () => {
        await fresh({
          relayGateways: [
            { id: 'g1', name: 'Office PC', online: true },
            { id: 'g2', name: 'Lab', online: true },
          ],
        });
        const page = await openLayout('#/home', {
          clock: true,
          storage: {
            connection_mode: 'relay',
            relay_url_override: fake.relayUrl,
            relay_target: JSON.stringify({ gatewayId: 'g1', name: 'Office PC' }),
          },
        });
        const button = page.locator('[data-testid="relay-button"]');
        expectEqual(await button.getAttribute('title'), '中继网关 · Office PC', 'tooltip');
        await button.click();
        const menu = page.locator('[data-testid="relay-menu"]');
        await menu.locator('[data-gateway-id="g2"]').waitFor();
        expectEqual(
          await menu.locator('[data-gateway-id="g1"]').innerText(),
          'Office PC\ng1 · 在线',
          'current entry',
        );
        await page.evaluate(() => (window.__beforeReload = true));
        // From here the page's time moves only when the test says so.
        await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
        await menu.locator('[data-gateway-id="g2"]').click();
        await page.getByText('已切换到「Lab」，正在重新连接…').waitFor();
        expectEqual(
          (await requests((r) => r.path.endsWith('/auth/adopt-token'))).map((r) => r.path),
          ['/relay/g/g2/api/v1/auth/adopt-token'],
          'token adopted by',
        );
        await page.clock.runFor(650);
        assert(await page.evaluate(() => window.__beforeReload === true), 'not before 700 ms');
        await page.clock.runFor(100);
        await poll(
          () => page.evaluate(() => window.__beforeReload !== true).catch(() => false),
          'reloaded',
        );
        expectEqual(
          await page.evaluate(() => JSON.parse(localStorage.getItem('relay_target')).gatewayId),
          'g2',
          'stored target',
        );
      },
    ],
  ]);
  guard.check();
} finally {
  await app.close();
}
