// The local default gateway's screens in chromium, desktop form (the stand-in page bridge), in
// both languages: every state of the login screen's install panels, the packaged build's
// automatic install and upgrade, the port probe past busy ports, the gateway update dialog after
// sign-in and the settings section's uninstall. Commands the flows wait on are answered from
// the test through `window.__ctl`. Nothing may leave the loopback interface.
// With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots of what they show.
import { mkdirSync } from 'node:fs';
import http from 'node:http';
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
  startAppWithFake,
  until,
} from './harness.mjs';

const app = await startAppWithFake();
const { fake, site } = app;
const control = gatewayControl(fake.url);
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: CHROMIUM_ARGS,
});
const shots = process.env.VELMARO_SCREENSHOTS;
if (shots) mkdirSync(shots, { recursive: true });
const open = [];
const DOWNLOAD_BASE = 'http://127.0.0.1:9/dl';

const TEXTS = {
  'zh-CN': {
    notDetected: '未检测到默认网关',
    hint: '未检测到默认网关，请先安装默认网关后再使用。',
    install: '安装默认网关',
    skip: '取消',
    cancel: '取消',
    confirm: '确认',
    downloading: '正在下载安装包...',
    installing: '默认网关正在安装...',
    success: '✅ 默认网关安装成功！',
    timeout: '未检测到默认网关服务，安装可能未完成。请稍后手动检查或重新安装默认网关。',
    startingTitle: '安装默认网关',
    startingDesc: '正在为您安装默认网关，请稍候…',
    failedTitle: '安装默认网关失败',
    failedDesc: '默认网关未能安装完成，请点击重试。若多次失败，请重启应用后再试。',
    retry: '重试',
    updatingTitle: '更新默认网关',
    updatingDesc: '正在为您更新默认网关，请稍候',
    noGateway: '暂无默认网关',
    defaultGateway: '默认网关',
  },
  'en-US': {
    notDetected: 'Default gateway not detected',
    hint: 'Default gateway not detected. Please install the default gateway before using.',
    install: 'Install Default Gateway',
    skip: 'Cancel',
    cancel: 'Cancel',
    confirm: 'Confirm',
    downloading: 'Downloading installer...',
    installing: 'Installing default gateway...',
    success: '✅ Default gateway installed successfully!',
    timeout:
      'Default gateway service not detected. Installation may not have completed. Please check manually or try again.',
    startingTitle: 'Installing Default Gateway',
    startingDesc: 'Installing the default gateway for you, please wait…',
    failedTitle: 'Default Gateway Installation Failed',
    failedDesc:
      'The default gateway could not be installed. Please retry. If it keeps failing, restart the app and try again.',
    retry: 'Retry',
    updatingTitle: 'Updating Default Gateway',
    updatingDesc: 'Updating the default gateway for you, please wait',
    noGateway: 'No default gateway',
    defaultGateway: 'Default Gateway',
  },
};

/** Page side: `check_service` answers `__ctl.installed`; `controlled` commands wait for the test. */
function controlInit({ controlled, installed }) {
  const ctl = { installed, checks: 0, pending: {} };
  window.__ctl = ctl;
  window.__fakeBridge.handle('check_service', () => {
    ctl.checks += 1;
    return ctl.installed;
  });
  for (const cmd of controlled) {
    window.__fakeBridge.handle(
      cmd,
      (args) =>
        new Promise((resolve, reject) => {
          ctl.pending[cmd] = { args, resolve, reject };
        }),
    );
  }
}

/**
 * A fresh context in the desktop form at the login screen (or `hash`), with `answers` for the
 * bridge, `controlled` commands held for the test, and `storage` seeded once.
 */
async function openApp({
  lang = 'zh-CN',
  answers = {},
  controlled = [],
  installed = false,
  storage = {},
  hash = '',
}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const guard = await loopbackOnly(context);
  await context.addInitScript(
    ({ seed, appOrigin, options, control }) => {
      if (location.origin !== appOrigin) return;
      if (!sessionStorage.getItem('__seeded')) {
        for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
        sessionStorage.setItem('__seeded', '1');
      }
      (0, eval)(`(${options.init})`)(options);
      (0, eval)(`(${options.control})`)(control);
    },
    {
      seed: { 'quorvel.language': lang, ...storage },
      appOrigin: site.url,
      options: {
        answers: { get_host_target: 'linux-x64', ...answers },
        init: fakeBridgeInit.toString(),
        control: controlInit.toString(),
      },
      control: { controlled, installed },
    },
  );
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(`${site.url}/${hash}`);
  await page.waitForFunction(() => window.__QUORVEL_CONFIG__);
  await page.evaluate((base) => {
    window.__QUORVEL_CONFIG__.DOWNLOAD_BASE_URL = base;
  }, DOWNLOAD_BASE);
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

const panelAt = (page, name, view) =>
  page.locator(`[data-panel="${name}"]${view ? `[data-view="${view}"]` : ''}`);

async function panelShows(page, name, view) {
  const panel = panelAt(page, name, view);
  await panel.waitFor({ timeout: 30_000 });
  return panel;
}

/** Waits until the page holds a call of `cmd`; answers its arguments. */
async function held(page, cmd) {
  await page.waitForFunction((c) => Boolean(window.__ctl.pending[c]), cmd, { timeout: 30_000 });
  return page.evaluate((c) => window.__ctl.pending[c].args, cmd);
}

async function settle(page, cmd, how, value) {
  await held(page, cmd);
  await page.evaluate(
    ([c, h, v]) => {
      const p = window.__ctl.pending[c];
      delete window.__ctl.pending[c];
      p[h](v);
    },
    [cmd, how, value],
  );
}

const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__fakeBridge.emit(e, p), [event, payload]);

/** The bar's shown percent, its fill as a share of the track, its label and its height. */
async function barOf(panel) {
  return panel.locator('[data-testid="gateway-progress"]').evaluate((track) => {
    const fill = track.firstElementChild.getBoundingClientRect().width;
    const whole = track.getBoundingClientRect();
    return {
      value: track.getAttribute('aria-valuenow'),
      filled: Math.round((fill / whole.width) * 100),
      label: track.parentElement.textContent,
      height: whole.height,
    };
  });
}

async function expectBar(panel, percent, what) {
  const bar = await until(async () => {
    const b = await barOf(panel);
    return b.value === String(percent) && b.filled === percent ? b : null;
  }, `${what}: bar at ${percent}`);
  expectEqual(
    bar,
    { value: String(percent), filled: percent, label: `${percent}%`, height: 8 },
    what,
  );
}

const menuLabel = (page) =>
  page.locator('[data-testid="gateway-menu-button"] .label').textContent();

const buttons = (panel) => panel.locator('button').allTextContents();

async function walkInstall(lang) {
  const T = TEXTS[lang];
  const app = await openApp({
    lang,
    answers: { get_msix_info: { isMsix: false } },
    controlled: ['download_installer', 'run_installer'],
  });
  const { page } = app;
  let panel = await panelShows(page, 'gatewayInstall', 'prompt');
  expectEqual(await panel.locator('h2').textContent(), T.notDetected, 'prompt title');
  expectEqual(await panel.locator('p').textContent(), T.hint, 'prompt text');
  expectEqual(await buttons(panel), [T.skip, T.install], 'prompt buttons');
  expectEqual(await menuLabel(page), T.noGateway, 'menu label without a gateway');
  await shot(page, `gateway-prompt-${lang}`);

  await panel.getByText(T.install, { exact: true }).click();
  expectEqual(
    await held(page, 'download_installer'),
    { url: `${DOWNLOAD_BASE}/installs/quorvel-gateway-linux` },
    'the download address',
  );
  panel = await panelShows(page, 'gatewayInstall', 'downloading');
  await emit(page, 'installer-download-progress', 37.4);
  await expectBar(panel, 37, 'download');
  expectEqual(await panel.locator('h2').textContent(), T.downloading, 'downloading title');
  expectEqual(await buttons(panel), [T.cancel], 'downloading button');
  await shot(page, `gateway-downloading-${lang}`);

  await settle(page, 'download_installer', 'resolve', '/home/u/installers/gateway-installer.exe');
  expectEqual(
    await held(page, 'run_installer'),
    { path: '/home/u/installers/gateway-installer.exe' },
    'the installer run',
  );
  panel = await panelShows(page, 'gatewayInstall', 'installing');
  await emit(page, 'installer-progress', 30);
  await expectBar(panel, 30, 'install');
  expectEqual(await panel.locator('h2').textContent(), T.installing, 'installing title');
  expectEqual(await buttons(panel), [T.skip], 'installing button');
  await shot(page, `gateway-installing-${lang}`);

  await page.evaluate(() => {
    window.__ctl.installed = true;
  });
  await settle(page, 'run_installer', 'resolve', null);
  panel = await panelShows(page, 'gatewayInstall', 'success');
  expectEqual(await panel.locator('h2').textContent(), T.success, 'success text');
  await shot(page, `gateway-success-${lang}`);
  await panel.getByText(T.confirm, { exact: true }).click();
  await panel.waitFor({ state: 'detached' });
  expectEqual(await menuLabel(page), T.defaultGateway, 'menu label after the install');
  await finish(app);
}

/**
 * 120 checks a second apart, walked once (the page's clock moved on one check at a time); the
 * view is then read in both languages, switched as another window would switch it.
 */
async function walkTimeout() {
  const app = await openApp({
    lang: 'zh-CN',
    answers: {
      get_msix_info: { isMsix: false },
      download_installer: '/p/gateway-installer.exe',
      run_installer: null,
    },
  });
  const { page } = app;
  const panel = await panelShows(page, 'gatewayInstall', 'prompt');
  await page.clock.install();
  const before = await page.evaluate(() => window.__ctl.checks);
  await panel.getByText(TEXTS['zh-CN'].install, { exact: true }).click();
  await panelShows(page, 'gatewayInstall', 'installing');
  // Polled from here: the page's own timers and frames follow the installed clock. A probe
  // that waits for its own time limit (a port that takes the connection and stays silent)
  // needs the clock moved on further before its check ends.
  const checks = () => page.evaluate(() => window.__ctl.checks);
  for (let i = 1; i <= 120; i++) {
    await page.clock.runFor(1000);
    await until(async () => {
      if ((await checks()) >= before + i) return true;
      await page.clock.runFor(250);
      return false;
    }, `check ${i}`);
  }
  const timeout = await panelShows(page, 'gatewayInstall', 'timeout');
  await page.clock.runFor(5000);
  expectEqual(await page.evaluate(() => window.__ctl.checks), before + 120, 'no 121st check');
  for (const lang of ['zh-CN', 'en-US']) {
    await page.evaluate((l) => {
      localStorage.setItem('quorvel.language', l);
      window.dispatchEvent(new StorageEvent('storage', { key: 'quorvel.language', newValue: l }));
    }, lang);
    await until(
      async () => (await timeout.locator('p').textContent()) === TEXTS[lang].timeout,
      `timeout text in ${lang}`,
    );
    expectEqual(await buttons(timeout), [TEXTS[lang].confirm], 'timeout button');
    await shot(page, `gateway-timeout-${lang}`);
  }
  await timeout.getByText(TEXTS['en-US'].confirm, { exact: true }).click();
  await timeout.waitFor({ state: 'detached' });
  await finish(app);
}

async function walkPackaged(lang) {
  const T = TEXTS[lang];
  const app = await openApp({
    lang,
    answers: {
      get_msix_info: { isMsix: true, packageFamilyName: 'Quorvel_x' },
      get_bundled_gateway_installer: '/pkg/gateway-installer.exe',
    },
    controlled: ['run_installer'],
  });
  const { page } = app;
  let panel = await panelShows(page, 'serviceStarting', 'working');
  expectEqual(await panel.locator('h2').textContent(), T.startingTitle, 'starting title');
  expectEqual(await panel.locator('p').textContent(), T.startingDesc, 'starting text');
  expectEqual(await held(page, 'run_installer'), { path: '/pkg/gateway-installer.exe' }, 'run');
  await emit(page, 'installer-progress', 40);
  await expectBar(panel, 40, 'packaged install');
  await shot(page, `gateway-service-starting-${lang}`);
  await settle(page, 'run_installer', 'reject', 'Installer exited with code 1');
  panel = await panelShows(page, 'serviceStarting', 'failed');
  expectEqual(await panel.locator('h2').textContent(), T.failedTitle, 'failed title');
  expectEqual(await panel.locator('p').textContent(), T.failedDesc, 'failed text');
  await shot(page, `gateway-service-failed-${lang}`);
  await panel.getByText(T.retry, { exact: true }).click();
  await panelShows(page, 'serviceStarting', 'working');
  await page.evaluate(() => {
    window.__ctl.installed = true;
  });
  await settle(page, 'run_installer', 'resolve', null);
  await page.locator('[data-panel]').waitFor({ state: 'detached', timeout: 30_000 });
  expectEqual(await bridgeCalls(page, 'download_installer'), [], 'nothing downloaded');
  await finish(app);

  // Installed, and the package carries a newer gateway: "serviceUpdating" while it upgrades.
  const upgrade = await openApp({
    lang,
    answers: {
      get_msix_info: { isMsix: true, packageFamilyName: 'Quorvel_x' },
      check_bundled_gateway_update: {
        ok: true,
        installedVersion: '1.0.0',
        bundledVersion: '1.1.0',
        hasUpdate: true,
      },
    },
    controlled: ['upgrade_bundled_gateway'],
    installed: true,
  });
  panel = await panelShows(upgrade.page, 'serviceUpdating');
  expectEqual(await panel.locator('h2').textContent(), T.updatingTitle, 'updating title');
  expectEqual(await panel.locator('p').textContent(), T.updatingDesc, 'updating text');
  await emit(upgrade.page, 'installer-progress', 100);
  await expectBar(panel, 100, 'upgrade');
  await shot(upgrade.page, `gateway-service-updating-${lang}`);
  await settle(upgrade.page, 'upgrade_bundled_gateway', 'resolve', {
    ok: true,
    action: 'upgraded',
    from: '1.0.0',
    to: '1.1.0',
    verifiedVersion: '1.1.0',
  });
  await panel.waitFor({ state: 'detached', timeout: 30_000 });
  await finish(upgrade);
}

/** Answers 503 on `port`: a program that is not the gateway. */
function busyPort(port) {
  const server = http.createServer((_, res) => res.writeHead(503).end('busy'));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

try {
  await runCases(
    [
      ['zh-CN: prompt, download, install, success', () => walkInstall('zh-CN')],
      ['en-US: prompt, download, install, success', () => walkInstall('en-US')],
      ['120 checks without a gateway end in the timeout view (both languages)', walkTimeout],
      [
        'zh-CN: packaged: install at once, failed view, retry; upgrade',
        () => walkPackaged('zh-CN'),
      ],
      [
        'en-US: packaged: install at once, failed view, retry; upgrade',
        () => walkPackaged('en-US'),
      ],
      [
        'cancel while downloading closes the panel and the install still completes',
        async () => {
          const app = await openApp({
            answers: { get_msix_info: { isMsix: false }, run_installer: null },
            controlled: ['download_installer'],
          });
          const { page } = app;
          const panel = await panelShows(page, 'gatewayInstall', 'prompt');
          await panel.getByText('安装默认网关', { exact: true }).click();
          const downloading = await panelShows(page, 'gatewayInstall', 'downloading');
          await downloading.getByText('取消', { exact: true }).click();
          await page.locator('[data-panel]').waitFor({ state: 'detached' });
          await page.evaluate(() => {
            window.__ctl.installed = true;
          });
          await settle(page, 'download_installer', 'resolve', '/p/gateway-installer.exe');
          await until(
            async () => (await menuLabel(page)) === '默认网关',
            'the gateway found after the hidden install',
          );
          expectEqual(
            (await bridgeCalls(page, 'run_installer')).map((c) => c.args),
            [{ path: '/p/gateway-installer.exe' }],
            'the installer ran',
          );
          expectEqual(await page.locator('[data-panel]').count(), 0, 'the panel stayed closed');
          await finish(app);
        },
      ],
      [
        'a declined administrator prompt returns to the prompt without any error or guide page',
        async () => {
          const app = await openApp({
            answers: {
              get_msix_info: { isMsix: false },
              download_installer: '/p/gateway-installer.exe',
              run_installer: { error: '已取消管理员授权，操作未执行' },
            },
          });
          const { page } = app;
          const panel = await panelShows(page, 'gatewayInstall', 'prompt');
          await panel.getByText('安装默认网关', { exact: true }).click();
          await until(
            async () => (await bridgeCalls(page, 'run_installer')).length === 1,
            'the installer run',
          );
          await panelShows(page, 'gatewayInstall', 'prompt');
          expectEqual(await page.locator('[role="alert"]').count(), 0, 'no error text');
          expectEqual(await bridgeCalls(page, 'plugin:shell|open'), [], 'no guide page');
          await finish(app);
        },
      ],
      [
        'the port probe finds the gateway on 3004 while 3001-3003 answer 503',
        async () => {
          const busy = [];
          try {
            for (const port of [3001, 3002, 3003]) busy.push(await busyPort(port));
            const { port } = await control('POST', '/__test/probe-port', { firstPort: 3004 });
            expectEqual(port, 3004, 'the fake serves 3004');
            const app = await openApp({
              answers: { get_msix_info: { isMsix: false }, check_service: false },
            });
            await until(
              () => app.page.evaluate(() => localStorage.getItem('discovered_gateway_port')),
              'the discovered port',
            );
            expectEqual(
              await app.page.evaluate(() => localStorage.getItem('discovered_gateway_port')),
              '3004',
              'discovered_gateway_port',
            );
            // The gateway on the port counts as installed: no install panel.
            await until(
              async () => (await app.page.evaluate(() => window.__ctl.checks)) > 0,
              'check',
            );
            await app.page.waitForTimeout(500);
            expectEqual(await app.page.locator('[data-panel]').count(), 0, 'no install panel');
            await finish(app);
          } finally {
            await control('DELETE', '/__test/probe-port');
            for (const server of busy) await new Promise((r) => server.close(r));
          }
        },
      ],
      [
        'signed in, packaged: the gateway update dialog; settings: uninstall the gateway',
        async () => {
          const { port } = await control('POST', '/__test/probe-port', {});
          try {
            const due = {
              ok: true,
              installedVersion: '1.0.0',
              bundledVersion: '1.1.0',
              hasUpdate: true,
            };
            const app = await openApp({
              answers: {
                get_msix_info: { isMsix: true, packageFamilyName: 'Quorvel_x' },
                check_bundled_gateway_update: due,
              },
              controlled: ['upgrade_bundled_gateway', 'uninstall_gateway'],
              installed: true,
            });
            const { page } = app;
            // The login screen's own upgrade comes first.
            await panelShows(page, 'serviceUpdating');
            await settle(page, 'upgrade_bundled_gateway', 'resolve', {
              ok: true,
              action: 'upgraded',
              from: '1.0.0',
              to: '1.1.0',
            });
            await page.locator('[data-panel]').waitFor({ state: 'detached', timeout: 30_000 });
            await until(
              () => page.evaluate(() => localStorage.getItem('discovered_gateway_port')),
              'the discovered port',
            );
            await page.fill('input[name="username"]', 'demo');
            await page.fill('input[name="password"]', 'demo-pass');
            await page.press('input[name="password"]', 'Enter');
            await page.waitForFunction(() => location.hash === '#/home', null, { timeout: 30_000 });

            // 3 s after sign-in: the check finds the update and runs it in the dialog.
            const dialog = page.locator('[data-dialog="gatewayUpdate"]');
            await dialog.waitFor({ timeout: 30_000 });
            await held(page, 'upgrade_bundled_gateway');
            // The user's settings on the fake gateway choose English at sign-in.
            expectEqual(await page.evaluate(() => document.documentElement.lang), 'en-US', 'lang');
            const text = await dialog.textContent();
            for (const part of [
              'Default Gateway Update',
              'Current Version:1.0.0',
              'New Version:1.1.0',
              'Later',
              'Updating',
            ]) {
              assert(text.includes(part), `dialog shows ${part}: ${text}`);
            }
            await shot(page, 'gateway-update-dialog-busy-en-US');
            await settle(page, 'upgrade_bundled_gateway', 'resolve', { ok: false, stage: 'copy' });
            await dialog.getByRole('alert').waitFor();
            expectEqual(
              await dialog.getByRole('alert').textContent(),
              'Failed to update the default gateway（copy）',
              'the failure in the dialog',
            );
            expectEqual(
              await dialog.locator('button.primary').textContent(),
              'Update Now',
              'update now again',
            );
            await shot(page, 'gateway-update-dialog-failed-en-US');
            await dialog.getByText('Later', { exact: true }).click();
            await dialog.waitFor({ state: 'detached' });

            await page.evaluate(() => {
              location.hash = '#/settings';
            });
            const section = page.locator('[data-section="gateway"]');
            await section.waitFor({ timeout: 30_000 });
            assert(
              (await section.textContent()).includes(
                'Remove the local default gateway service. Reinstall it before you can use those features again',
              ),
              'the entry describes itself',
            );
            await shot(page, 'gateway-settings-en-US');
            await section.getByText('Uninstall Default Gateway').click();
            const confirmBox = page.locator('.confirm-dialog');
            await confirmBox.waitFor();
            assert(
              (await confirmBox.textContent()).includes(
                'Uninstall the default gateway on this computer?',
              ),
              'the danger confirmation',
            );
            await shot(page, 'gateway-settings-confirm-en-US');
            await page.keyboard.press('Enter');
            await held(page, 'uninstall_gateway');
            await section.getByText('Uninstalling default gateway…').waitFor();
            await control('DELETE', '/__test/probe-port');
            await page.evaluate(() => {
              window.__ctl.installed = false;
            });
            await settle(page, 'uninstall_gateway', 'resolve', null);
            await page
              .getByTestId('toast')
              .getByText('Default gateway uninstalled')
              .waitFor({ timeout: 30_000 });
            await section.waitFor({ state: 'detached' });
            assert(port >= 3001, 'served');
            await finish(app);
          } finally {
            await control('DELETE', '/__test/probe-port');
          }
        },
      ],
    ].map(([name, fn]) => [
      name,
      async () => {
        await control('POST', '/__test/reset', {});
        await fn();
      },
    ]),
  );
} finally {
  for (const context of open) await context.close().catch(() => {});
  await browser.close();
  await app.close();
}
