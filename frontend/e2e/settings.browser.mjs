// The settings page and its account and help pages in chromium against the fake gateway: the
// language switch, voices filtered by language and spoken by name, the shortcut recorder's refusals and save,
// the pet skin tile, the log folder and the scroll position kept under the desktop's bridge,
// remote access switched on while unpaired and unlinked without a gateway id, the password
// change and the account deletion, the questions, videos and about page. Nothing may leave the
// loopback interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { bridgeCalls, fakeBridgeInit } from './fake-bridge.mjs';
import { assert, expectEqual, poll, runCases, startSignedInSuite } from './harness.mjs';

const app = await startSignedInSuite();
const { control, site } = app;
const shot = (page, name) => app.shot(page, name, { fullPage: true });

const SEED = { settings: { userName: 'Ann', chatStyleId: 'professional' } };

/** Gateway requests so far with this method and path (under /api/v1). */
const requests = async (method, p) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.server === 'gateway' && r.method === method && r.path === `/api/v1${p}`,
  );

/** Signed in on `hash`; `voices` adds a speech stand-in, `bridge` the desktop's (its answers). */
async function open(hash, { language = 'zh-CN', seed = SEED, voices, bridge } = {}) {
  const session = await app.open(hash, { seed, language });
  const { page } = session;
  // The demo videos come from the download address of the runtime configuration.
  await page.route('**/config.js', (route) =>
    route.fulfill({
      contentType: 'text/javascript',
      body: `window.__QUORVEL_CONFIG__ = ${JSON.stringify({
        GATEWAY_URL: app.fake.url,
        RELAY_URL: app.fake.relayUrl,
        DOWNLOAD_BASE_URL: site.url,
      })};`,
    }),
  );
  if (voices) {
    await page.addInitScript((list) => {
      const spoken = [];
      window.__spoken = spoken;
      const synth = {
        getVoices: () => list.map((v) => ({ ...v, localService: true, default: false })),
        cancel: () => spoken.push({ cancel: true }),
        speak: (u) => spoken.push({ text: u.text, voice: u.voice?.voiceURI, rate: u.rate }),
        addEventListener() {},
        removeEventListener() {},
      };
      Object.defineProperty(window, 'speechSynthesis', { value: synth, configurable: true });
      window.SpeechSynthesisUtterance = class {
        constructor(text) {
          this.text = text;
        }
      };
    }, voices);
  }
  if (bridge) {
    // A desktop window finds its gateway where it last was.
    await page.addInitScript(
      (url) => localStorage.setItem('current_gateway_url', url),
      app.fake.url,
    );
    await page.addInitScript(fakeBridgeInit, { answers: bridge });
  }
  await page.reload();
  await page.locator('[data-screen]').first().waitFor({ timeout: 30_000 });
  return session;
}

const section = (page, name) => page.locator(`[data-section="${name}"]`);

await runCases([
  [
    'language: English switches the texts at once and is saved',
    async () => {
      const s = await open('/settings');
      const { page } = s;
      await page.getByText('管理您的应用设置').waitFor();
      await page.getByText('Ann', { exact: true }).waitFor();
      await page.getByText('专业', { exact: false }).first().waitFor();
      await shot(page, 'settings-zh-CN');
      await section(page, 'language').getByRole('button').first().click();
      await section(page, 'language')
        .getByRole('option', { name: /English/ })
        .click();
      await page.getByText('Manage your app settings').waitFor();
      await poll(
        async () => (await requests('PUT', '/settings')).some((r) => r.body?.language === 'en-US'),
        'PUT /settings language',
      );
      await shot(page, 'settings-en-US');
      await s.close();
    },
  ],
  [
    "voices: only the language's voices; a pick speaks its name at rate 1",
    async () => {
      const s = await open('/settings', {
        language: 'en-US',
        seed: { settings: { ...SEED.settings, language: 'en-US' } },
        voices: [
          { name: 'Tingting', lang: 'zh-CN', voiceURI: 'v-zh' },
          { name: 'Samantha', lang: 'en-US', voiceURI: 'v-en1' },
          { name: 'Daniel', lang: 'en-GB', voiceURI: 'v-en2' },
        ],
      });
      const { page } = s;
      const voice = section(page, 'voice');
      await voice.getByRole('switch').click();
      await voice.getByRole('option', { name: /Samantha/ }).waitFor();
      expectEqual(await voice.getByRole('option').count(), 2, 'English voices only');
      await voice.getByRole('option', { name: /Daniel/ }).click();
      await poll(
        async () => (await page.evaluate(() => window.__spoken)).some((x) => x.text),
        'spoken',
      );
      const spoken = await page.evaluate(() => window.__spoken);
      expectEqual(
        spoken.filter((x) => x.text),
        [{ text: 'Daniel', voice: 'v-en2', rate: 1 }],
        'speak',
      );
      await shot(page, 'settings-voices-en-US');
      await s.close();
    },
  ],
  [
    'shortcuts: reserved and taken refused with their toasts, a free one saved',
    async () => {
      const s = await open('/settings');
      const { page } = s;
      const button = page.locator('[data-shortcut="sessionSwitchShortcut"]');
      await button.click();
      await button.getByText('按下快捷键…').waitFor();
      await page.keyboard.press('Control+r');
      await page
        .getByTestId('toast')
        .getByText('Ctrl+R 会被内置浏览器抢先处理', { exact: false })
        .waitFor();
      await page.keyboard.press('F6');
      await page.getByTestId('toast').getByText('该快捷键已被其他功能占用，请换一个').waitFor();
      await page.keyboard.press('Alt+Home');
      await page
        .getByTestId('toast')
        .getByText('方向键 / 翻页键不能当快捷键', { exact: false })
        .waitFor();
      await shot(page, 'settings-shortcut-recording');
      await page.keyboard.press('Alt+k');
      await button.getByText('Alt+K').waitFor();
      await s.close();
    },
  ],
  [
    'desktop: a pet tile sets the preference, the log folder opens, the scroll position returns',
    async () => {
      const s = await open('/settings', {
        bridge: { get_pet_skin_pref: 'dark', set_pet_skin_pref: null, open_log_dir: null },
      });
      const { page } = s;
      const tiles = section(page, 'pet-skin').getByRole('radio');
      await page.locator('[data-skin="dark"][aria-checked="true"]').waitFor();
      await tiles.getByText('夏日', { exact: true }).click();
      await page.locator('[data-skin="summer"][aria-checked="true"]').waitFor();
      expectEqual(await page.locator('[aria-checked="true"]').count(), 1, 'one tile chosen');
      await poll(async () => (await bridgeCalls(page, 'set_pet_skin_pref')).length > 0, 'set');
      expectEqual(
        await bridgeCalls(page, 'set_pet_skin_pref'),
        [{ cmd: 'set_pet_skin_pref', args: { pref: 'summer' } }],
        'the summer preference',
      );
      await section(page, 'help').getByText('打开日志目录').click();
      await poll(async () => (await bridgeCalls(page, 'open_log_dir')).length === 1, 'log folder');
      // The page's scroller: the parent of the sections' column.
      const scroller = section(page, 'help').locator('xpath=../..');
      const top = await scroller.evaluate((e) => {
        e.scrollTop = 300;
        return e.scrollTop;
      });
      assert(top > 0, 'the page scrolls');
      // Away by address: a click would first scroll its target into view.
      await page.evaluate(() => (location.hash = '#/settings/faq'));
      await page.locator('[data-screen="settings"]').waitFor({ state: 'detached' });
      await page.goBack();
      await section(page, 'help').waitFor();
      await poll(async () => (await scroller.evaluate((e) => e.scrollTop)) === top, 'restored');

      await s.close();
    },
  ],
  [
    'remote access: switched on while unpaired pairs, enables and reads the status again',
    async () => {
      const s = await open('/settings');
      const { page } = s;
      const relay = section(page, 'relay');
      await relay.getByText('未启用').waitFor();
      await relay.getByRole('switch').click();
      await page.getByTestId('toast').getByText('远程访问已开启').waitFor();
      await relay.getByText('在线，可远程访问').waitFor();
      await relay.getByText('g-local').waitFor();
      expectEqual((await requests('POST', '/relay/pair')).length, 1, 'paired once');
      expectEqual((await requests('POST', '/relay/enable')).length, 1, 'enabled once');
      // The first read, one right after enabling and one 1.5 s later.
      await poll(
        async () => (await requests('GET', '/relay/status')).length >= 3,
        'status re-read',
      );
      await shot(page, 'settings-relay-online');
      await s.close();
    },
  ],
  [
    'remote access: a failed tunnel offers pairing again; unlink without an id only unpairs',
    async () => {
      const s = await open('/settings', {
        language: 'en-US',
        seed: {
          settings: { ...SEED.settings, language: 'en-US' },
          relayStatus: {
            paired: true,
            enabled: true,
            connected: false,
            failureCount: 3,
            gatewayId: '',
            lastError: 'relay refused',
          },
        },
      });
      const { page } = s;
      const relay = section(page, 'relay');
      await relay.getByText('Connection failed').waitFor();
      await relay.getByText('relay refused').waitFor();
      await relay.getByText('Pair again').waitFor();
      await shot(page, 'settings-relay-failed-en-US');
      const prompts = [];
      page.on('dialog', (d) => {
        prompts.push(d.message());
        void d.accept();
      });
      await relay.getByText('Unlink', { exact: true }).click();
      await page.getByTestId('toast').getByText('Unlinked', { exact: true }).waitFor();
      assert(prompts[0]?.startsWith('After unlinking'), 'asked first');
      expectEqual((await requests('POST', '/relay/unpair')).length, 1, 'local unpair');
      const deletes = (await control('GET', '/__test/requests')).requests.filter(
        (r) => r.method === 'DELETE',
      );
      expectEqual(deletes.length, 0, 'nothing revoked at the relay');
      await relay.getByText('Not enabled').waitFor();
      await s.close();
    },
  ],
  [
    'password change: a mismatch is refused locally; a right change empties the fields',
    async () => {
      const s = await open('/settings/change-password');
      const { page } = s;
      const fields = page.locator('input[type="password"]');
      await fields.nth(0).fill('demo-pass');
      await fields.nth(1).fill('secret1');
      await fields.nth(2).fill('Secret1');
      await page.getByText('确认修改').click();
      await page.getByText('两次输入的密码不一致').waitFor();
      expectEqual((await requests('POST', '/settings/password')).length, 0, 'not sent');
      await fields.nth(2).fill('secret1');
      await page.getByText('确认修改').click();
      await page.getByText('密码修改成功').waitFor();
      expectEqual(await fields.nth(1).inputValue(), '', 'emptied');
      await shot(page, 'password-changed-zh-CN');
      await fields.nth(0).fill('wrong');
      await fields.nth(1).fill('secret2');
      await fields.nth(2).fill('secret2');
      await page.getByText('确认修改').click();
      await page.getByText('原密码错误').waitFor();
      await s.close();
    },
  ],
  [
    'account deletion: unticked sends nothing; ticked with the password signs out to /login',
    async () => {
      const s = await open('/settings/delete-account', {
        language: 'en-US',
        seed: { settings: { language: 'en-US' } },
      });
      const { page } = s;
      await page.locator('input[type="password"]').fill('demo-pass');
      const submit = page.getByRole('button', { name: 'Confirm Deletion' });
      assert(await submit.isDisabled(), 'disabled while unticked');
      await shot(page, 'delete-account-en-US');
      expectEqual((await requests('POST', '/auth/account/delete')).length, 0, 'no request');
      await page.getByRole('checkbox').check();
      await submit.click();
      await poll(async () => page.url().includes('#/login'), 'on /login');
      await s.close();
    },
  ],
  [
    'help pages: questions, videos with their player, about with the version',
    async () => {
      const s = await open('/settings/faq', {
        language: 'en-US',
        seed: { settings: { language: 'en-US' } },
      });
      const { page } = s;
      await page
        .getByText('Velmaro is an AI assistant app powered by large language models. It connects', {
          exact: false,
        })
        .waitFor();
      await page.getByText('How to configure AI models?').click();
      await page
        .getByText("You can add your API Key in the 'Model Management'", { exact: false })
        .waitFor();
      expectEqual(await page.locator('[aria-expanded="true"]').count(), 1, 'one open');
      await shot(page, 'faq-en-US');
      await page.evaluate(() => (location.hash = '#/settings/video-tutorial'));
      await page.getByText('Quick Start', { exact: true }).waitFor();
      await page.getByRole('tab', { name: 'Advanced' }).click();
      await page.getByText('No videos in this category yet').waitFor();
      await page.getByRole('tab', { name: 'Basics' }).click();
      await page.locator('[data-video="1"]').click();
      const video = page.locator('[role="dialog"] video');
      await video.waitFor();
      assert(await video.evaluate((v) => v.autoplay && v.controls), 'plays at once with controls');
      await shot(page, 'video-en-US');
      await page.getByRole('button', { name: 'Close' }).click();
      await video.waitFor({ state: 'detached' });
      await page.evaluate(() => (location.hash = '#/settings/about'));
      await page.getByText('Version 1.2.1').waitFor();
      const targets = await page.locator('nav a').evaluateAll((as) => as.map((a) => a.target));
      expectEqual(targets, ['_blank', '_blank', '_blank'], 'new browsing context');
      await shot(page, 'about-en-US');
      await s.close();
    },
  ],
]);

await app.close();
