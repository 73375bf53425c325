// The skills screen, custom install and the skill hub in Debian's chromium, signed in to the fake
// gateway: paging and search of the hub (a slow page of an earlier list never lands in a newer
// one), the `id` mode, install and publish, the scroll position, upgrades (never a downgrade),
// uninstall, the detail view's key and rating, and parsing a pasted skill. Loopback only.
import { bridgeCalls, fakeBridgeInit } from './fake-bridge.mjs';
import {
  assert,
  expectEqual,
  loopbackOnly,
  poll,
  releaseHeld,
  runCases,
  startAppBesideFake,
} from './harness.mjs';

const app = await startAppBesideFake();
const { browser, control, fake, site } = app;
const HUB_URL = 'http://127.0.0.1:9/hub';

const requests = async (filter) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.method !== 'OPTIONS' && filter(r),
  );
const hubLists = () => requests((r) => r.method === 'GET' && r.path === '/api/v1/skill-hubs');
const fault = (body) => control('POST', '/__test/fault', body);

/** Lets the page finish what an answer that just arrived sets off (parsing, a render). */
const settle = (page) => page.waitForTimeout(300);

/** 45 hub entries; the first 25 have "ab" in their names (two pages of a search for it). */
const HUB = Array.from({ length: 45 }, (_, i) => {
  const n = i + 1;
  return {
    id: `h${n}`,
    name: n <= 25 ? `Table ${n}` : `Note ${n}`,
    description: `Entry number ${n}`,
    content: `Content of entry ${n}`,
    icon: '',
    version: '1.0.0',
    author: `Author ${n}`,
    builtinApikey: '',
    apikeyGetUrl: '',
    apiKeyRequired: 0,
    rating: 4.25,
    ratingCount: n,
    installCount: n * 10,
  };
});

const installed = (id, fields) => ({
  id,
  name: `Skill ${id}`,
  description: `About ${id}`,
  content: `Content of ${id}`,
  icon: '',
  isActive: 1,
  apiKeyRequired: 0,
  installCount: 3,
  rating: 4.26,
  ratingCount: 2,
  ...fields,
});

/** Installed skills: two upgradable hub skills, one offered a downgrade, one custom skill. */
const SKILLS = [
  installed('s1', { templateId: 'h1', version: '1.0.0', latestVersion: '1.1.0' }),
  installed('s2', { templateId: 'h2', version: '0.9', latestVersion: '1.0' }),
  installed('s3', { templateId: 'h3', version: '1.0', latestVersion: '0.9' }),
  installed('c1', { version: '1.0', latestVersion: '2.0', description: '' }),
];

async function fresh(seed = {}) {
  await control('POST', '/__test/reset', {
    seed: {
      settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN' },
      skillHubs: HUB,
      skills: [],
      ...seed,
    },
  });
  for (const page of browser.context.pages()) await page.close();
}

/** A signed-in main window at `hash`, in the desktop form (the bridge records `shell.open`). */
async function open(hash, { language = 'zh-CN' } = {}) {
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.route('**/config.js', (route) =>
    route.fulfill({
      contentType: 'text/javascript',
      body: `window.__QUORVEL_CONFIG__ = ${JSON.stringify({ HUB_URL })};`,
    }),
  );
  const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
  const storage = {
    current_gateway_url: fake.url,
    'quorvel:token': JSON.stringify({
      accessToken: tokens.accessToken,
      refreshToken: tokens.refreshToken,
    }),
    'quorvel.language': language,
  };
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.addInitScript(fakeBridgeInit, {
    answers: { get_local_hostname: 'fake-host', get_pet_enabled: false },
  });
  await page.goto(`${site.url}/${hash}`);
  await page.waitForSelector('[data-testid="main-layout"]', { timeout: 20_000 });
  return page;
}

const rows = (page) => page.locator('[data-testid="hub-row"]');
const rowNames = (page) => rows(page).locator('strong').allTextContents();
const list = (page) => page.locator('[data-testid="hub-list"]');
const toBottom = (page) =>
  list(page).evaluate((el) => {
    el.scrollTop = el.scrollHeight;
  });
const toast = (page, text) =>
  page.locator('[data-testid="toast"]', { hasText: text }).first().waitFor({ timeout: 15_000 });
const skillRow = (page, id) => page.locator(`[data-testid="skill-row"][data-skill-id="${id}"]`);
const pages = (lists) =>
  lists.map((r) => [r.query.page, r.query.pageSize, r.query.keyword ?? null]);

async function hubWithRows(hash = '#/skill-hub', count = 20) {
  const page = await open(hash);
  await poll(async () => (await rows(page).count()) === count, `${count} hub rows`);
  return page;
}

try {
  const guard = await loopbackOnly(browser.context);

  await runCases([
    [
      'the hub loads page after page while scrolling, until a short page ends the list',
      async () => {
        await fresh();
        const page = await hubWithRows();
        for (const [count, requestsSoFar] of [
          [40, 2],
          [45, 3],
        ]) {
          await toBottom(page);
          await poll(async () => (await rows(page).count()) === count, `${count} rows`);
          await poll(async () => (await hubLists()).length === requestsSoFar, 'list requests');
        }
        await page.getByText('没有更多了').waitFor();
        // A further scroll at the end asks for nothing.
        await toBottom(page);
        await settle(page);
        expectEqual(
          pages(await hubLists()),
          [
            ['1', '20', null],
            ['2', '20', null],
            ['3', '20', null],
          ],
          'pages asked',
        );
        expectEqual(
          (await rowNames(page)).slice(38, 41),
          ['Note 39', 'Note 40', 'Note 41'],
          'order',
        );
      },
    ],
    [
      'a search by Enter replaces the list; scrolling goes on with the same keyword; an empty search lists everything',
      async () => {
        await fresh();
        const page = await hubWithRows();
        await control('DELETE', '/__test/requests');
        await page.getByPlaceholder('搜索技能...').fill('ab');
        await page.getByPlaceholder('搜索技能...').press('Enter');
        await poll(async () => (await rowNames(page))[0] === 'Table 1', 'search results');
        await toBottom(page);
        await poll(async () => (await rows(page).count()) === 25, '25 rows');
        await page.getByText('没有更多了').waitFor();
        assert(
          (await rowNames(page)).every((n) => n.includes('ab')),
          'only matches',
        );
        await page.getByPlaceholder('搜索技能...').fill('');
        await page.getByTestId('hub-search-button').click();
        await poll(async () => (await hubLists()).length === 3, 'three requests');
        await poll(async () => (await rows(page).count()) === 20, 'first page again');
        expectEqual(
          pages(await hubLists()),
          [
            ['1', '20', 'ab'],
            ['2', '20', 'ab'],
            ['1', '20', null],
          ],
          'pages asked',
        );
        expectEqual((await rowNames(page)).slice(19, 20), ['Table 20'], 'the whole list');
      },
    ],
    [
      'a slow page of the earlier list never lands in the results of a newer search',
      async () => {
        await fresh();
        const page = await hubWithRows();
        await fault({ path: '/api/v1/skill-hubs', hold: true });
        await toBottom(page);
        await poll(async () => (await hubLists()).length === 2, 'page 2 asked');
        await page.getByText('加载更多...').waitFor();
        await page.getByPlaceholder('搜索技能...').fill('Note');
        await page.getByPlaceholder('搜索技能...').press('Enter');
        await poll(async () => (await rowNames(page))[0] === 'Note 26', 'search results');
        const late = page.waitForResponse((r) => r.url().includes('page=2'));
        expectEqual((await control('POST', '/__test/fault/release')).released, 1, 'released');
        await late;
        await settle(page);
        const names = await rowNames(page);
        expectEqual(names.length, 20, 'rows after the late page');
        assert(
          names.every((n) => n.startsWith('Note')),
          'the old page was appended',
        );
        // The list goes on as the search's own: its page 2, not page 3 of the old list.
        await toBottom(page);
        await poll(async () => (await rows(page).count()) === 20, 'still 20');
        await page.getByText('没有更多了').waitFor();
        expectEqual(pages(await hubLists()).at(-1), ['2', '20', 'Note'], 'last request');
      },
    ],
    [
      'with an id the hub shows that skill with its dialog; closing leaves one row; an unknown id shows the empty list',
      async () => {
        await fresh();
        const page = await open('#/skill-hub?id=h7');
        const dialog = page.getByTestId('hub-dialog');
        await dialog.waitFor();
        expectEqual(await dialog.locator('h2').textContent(), 'Table 7', 'dialog title');
        for (const text of ['Entry number 7', 'Content of entry 7', '作者: Author 7', '70']) {
          await dialog.getByText(text).first().waitFor();
        }
        expectEqual(
          await dialog.getByTestId('hub-dialog-rating').textContent(),
          '4.3 (7 条评分)',
          'rating line',
        );
        await dialog.getByRole('button', { name: '关闭' }).first().click();
        await dialog.waitFor({ state: 'detached' });
        expectEqual(await rowNames(page), ['Table 7'], 'one row');
        // A click outside the dialog closes it too.
        await rows(page).first().click();
        await page.getByTestId('hub-dialog-overlay').click({ position: { x: 5, y: 5 } });
        await dialog.waitFor({ state: 'detached' });
        await page.evaluate(() => {
          location.hash = '#/skill-hub?id=nope';
        });
        await page.getByTestId('hub-empty').waitFor();
        expectEqual(await page.getByTestId('hub-empty').textContent(), '暂无技能', 'empty');
        expectEqual((await hubLists()).length, 0, 'the id mode lists no pages');
      },
    ],
    [
      'an installed skill shows "已安装" and no install button; installing another goes to the skills screen',
      async () => {
        await fresh({ skills: [installed('s1', { templateId: 'h2' })] });
        const page = await hubWithRows();
        const row2 = page.locator('[data-hub-id="h2"]');
        await poll(() => row2.getByTestId('installed-label').isVisible(), 'installed label');
        expectEqual(await row2.getByTestId('installed-label').textContent(), '已安装', 'label');
        await row2.click();
        await page.getByTestId('hub-dialog').waitFor();
        expectEqual(
          await page.getByTestId('hub-dialog').getByTestId('install-button').count(),
          0,
          'no install in the dialog',
        );
        await page.keyboard.press('Escape');
        await fault({ path: '/api/v1/skills', method: 'POST', hold: true });
        const row3 = page.locator('[data-hub-id="h3"]');
        await row3.getByTestId('install-button').click();
        await poll(
          async () => (await row3.getByTestId('install-button').textContent()) === '安装中...',
          'installing',
        );
        assert(await row3.getByTestId('install-button').isDisabled(), 'disabled while installing');
        await releaseHeld(control);
        await toast(page, '安装成功');
        await page.locator('[data-screen="skills"]').waitFor();
        await poll(() => page.getByText('Table 3').isVisible(), 'the new skill listed');
        const posts = await requests((r) => r.method === 'POST' && r.path === '/api/v1/skills');
        expectEqual(
          posts.map((r) => r.body),
          [{ skillHubId: 'h3' }],
          'install body',
        );
      },
    ],
    [
      'publish opens the hub site with the token; without a token nothing is opened',
      async () => {
        await fresh();
        const page = await hubWithRows();
        await page.getByTestId('publish-button').click();
        await poll(
          async () => (await bridgeCalls(page, 'plugin:shell|open')).length === 1,
          'shell.open',
        );
        expectEqual(
          (await bridgeCalls(page, 'plugin:shell|open'))[0].args.path,
          `${HUB_URL}?token=publish-token-1`,
          'opened address',
        );
        await fault({ path: '/api/v1/auth/publish-token', status: 200, body: { success: false } });
        await page.getByTestId('publish-button').click();
        await poll(
          async () => (await requests((r) => r.path === '/api/v1/auth/publish-token')).length === 2,
          'second token request',
        );
        await settle(page);
        expectEqual(
          (await bridgeCalls(page, 'plugin:shell|open')).length,
          1,
          'nothing more opened',
        );
      },
    ],
    [
      'the hub list comes back at its scroll position after a visit to the skills screen',
      async () => {
        await fresh();
        const page = await hubWithRows();
        await list(page).evaluate((el) => {
          el.scrollTop = 600;
        });
        await poll(
          async () => (await list(page).evaluate((el) => el.scrollTop)) === 600,
          'scrolled',
        );
        await page.getByRole('button', { name: '返回' }).click();
        await page.getByTestId('skill-hub-entry').click();
        await poll(async () => (await rows(page).count()) === 20, 'rows again');
        await poll(
          async () => (await list(page).evaluate((el) => el.scrollTop)) === 600,
          'position restored',
        ).catch(async (error) => {
          // What was seen tells a lost save from a list that was loaded again after the restore.
          const [top, height] = await list(page).evaluate((el) => [el.scrollTop, el.scrollHeight]);
          const loads = (await hubLists()).length;
          throw new Error(`${error.message}: at ${top} of ${height}, ${loads} list requests`);
        });
      },
    ],
    [
      'upgrades: only newer versions are offered, one upgrade runs at a time, a custom skill cannot be upgraded',
      async () => {
        await fresh({
          skills: SKILLS,
          skillHubs: HUB.map((h) => (h.id === 'h1' ? { ...h, version: '1.1.0' } : h)),
        });
        const page = await open('#/skills');
        await skillRow(page, 'c1').waitFor();
        const badges = {};
        for (const s of SKILLS)
          badges[s.id] = await skillRow(page, s.id).getByTestId('upgrade-badge').count();
        expectEqual(badges, { s1: 1, s2: 1, s3: 0, c1: 1 }, 'badges');
        expectEqual(
          await skillRow(page, 's1').getByTestId('upgrade-badge').textContent(),
          '可升级 v1.1.0',
          'badge',
        );
        expectEqual(
          await skillRow(page, 's1').getByTestId('upgrade-badge').getAttribute('title'),
          '技能库已有新版本',
          'tooltip',
        );
        await skillRow(page, 'c1').getByText('暂无描述').waitFor();
        await skillRow(page, 's1').getByText('4.3 (2)').waitFor();

        await fault({ path: '/api/v1/skill-hubs/h1/upgrade', hold: true });
        await skillRow(page, 's1').getByTestId('upgrade-button').click();
        await poll(
          () => skillRow(page, 's1').getByTestId('upgrade-button').isDisabled(),
          'running button disabled',
        );
        await skillRow(page, 's2').getByTestId('upgrade-button').click();
        await releaseHeld(control);
        await toast(page, '升级成功');
        await poll(
          async () => (await skillRow(page, 's1').getByTestId('upgrade-badge').count()) === 0,
          'upgraded row has no badge',
        );
        const upgrades = await requests((r) => r.path.endsWith('/upgrade'));
        expectEqual(
          upgrades.map((r) => [r.path, r.body]),
          [['/api/v1/skill-hubs/h1/upgrade', { skillId: 's1' }]],
          'upgrade requests',
        );
        await skillRow(page, 'c1').getByTestId('upgrade-button').click();
        await toast(page, '自定义技能不支持升级');
      },
    ],
    [
      'uninstall: a refused answer keeps the row with the failure toast; an accepted one removes it',
      async () => {
        await fresh({ skills: SKILLS });
        const page = await open('#/skills');
        await skillRow(page, 's2').waitFor();
        await fault({
          path: '/api/v1/skills/s2',
          method: 'DELETE',
          status: 200,
          body: { success: false },
        });
        for (const expectRemoved of [false, true]) {
          await skillRow(page, 's2').getByTestId('uninstall-button').click();
          const confirm = page.locator('[role="alertdialog"]');
          await confirm.getByText('确定要卸载这个技能吗？').waitFor();
          await confirm.getByRole('button', { name: '确认' }).click();
          if (expectRemoved) {
            await skillRow(page, 's2').waitFor({ state: 'detached' });
          } else {
            await toast(page, '卸载失败，请稀后重试');
            assert(await skillRow(page, 's2').isVisible(), 'row stays');
          }
        }
        expectEqual(
          (await requests((r) => r.method === 'DELETE')).map((r) => r.path),
          ['/api/v1/skills/s2', '/api/v1/skills/s2'],
          'deletes',
        );
      },
    ],
    [
      'detail: the built-in key and its link, a hub detail failure, the used check gating the stars, rating 4',
      async () => {
        const hub = HUB.map((h) =>
          h.id === 'h1'
            ? { ...h, builtinApikey: 'builtin-key-1', apikeyGetUrl: 'http://127.0.0.1:9/get-key' }
            : h.id === 'h2'
              ? { ...h, builtinApikey: 'builtin-key-2' }
              : h,
        );
        await fresh({
          skillHubs: hub,
          skills: SKILLS.map((s) => (s.id === 'c1' ? s : { ...s, apiKeyRequired: 1 })),
          skillHubUsed: ['h1'],
          skillHubUserRatings: {},
        });
        const page = await open('#/skills');
        await skillRow(page, 's1').click();
        const detail = page.locator('[data-screen="skill-detail"]');
        await detail.getByTestId('builtin-key-notice').waitFor();
        const key = detail.locator('input[aria-label="API Key"]');
        expectEqual(await key.inputValue(), 'builtin-key-1', 'starts with the built-in key');
        expectEqual(await key.getAttribute('type'), 'password', 'hidden');
        await detail.getByRole('button', { name: '显示' }).click();
        expectEqual(await key.getAttribute('type'), 'text', 'shown');
        await key.fill('  my-key  ');
        await detail.getByRole('button', { name: '保存' }).click();
        await toast(page, '保存成功');
        await detail.getByTestId('get-key-link').click();
        await poll(
          async () => (await bridgeCalls(page, 'plugin:shell|open')).length === 1,
          'key link opened',
        );
        expectEqual(
          (await bridgeCalls(page, 'plugin:shell|open'))[0].args.path,
          'http://127.0.0.1:9/get-key',
          'key link',
        );
        expectEqual(
          await detail.getByTestId('rating-hint').textContent(),
          '您还没有评分，点击星星进行评分',
          'hint',
        );
        await fault({ path: '/api/v1/skill-hubs/h1/rate', hold: true });
        await detail.locator('[data-star="4"]').click();
        await detail.getByText('提交中...').waitFor();
        expectEqual(await detail.locator('[aria-pressed="true"]').count(), 4, 'four lit at once');
        await releaseHeld(control);
        await toast(page, '评分成功！');
        await detail.getByText('点击星星修改评分').waitFor();
        const rates = await requests((r) => r.path === '/api/v1/skill-hubs/h1/rate');
        expectEqual(
          rates.map((r) => r.body),
          [{ rating: 4 }],
          'rate body',
        );
        const saves = await requests((r) => r.path === '/api/v1/skills/s1/api-key');
        expectEqual(
          saves.map((r) => r.body),
          [{ apiKey: 'my-key' }],
          'key body',
        );

        // The hub entry unreadable: no notice, an empty field; never used: stars disabled.
        await detail.getByRole('button', { name: '返回' }).click();
        await fault({ path: '/api/v1/skill-hubs/h2', status: 500 });
        await skillRow(page, 's2').click();
        await detail.waitFor();
        await detail.getByText('使用过该技能后即可评分').waitFor();
        expectEqual(await detail.getByTestId('builtin-key-notice').count(), 0, 'no notice');
        for (let n = 1; n <= 5; n++) {
          assert(await detail.locator(`[data-star="${n}"]`).isDisabled(), `star ${n} disabled`);
        }
        expectEqual(
          await detail.locator('input[aria-label="API Key"]').inputValue(),
          '',
          'empty field',
        );
        // A custom skill cannot be rated.
        await detail.getByRole('button', { name: '返回' }).click();
        await skillRow(page, 'c1').click();
        await detail.getByText('使用过该技能后即可评分').waitFor();
        assert(await detail.locator('[data-star="1"]').isDisabled(), 'custom stars disabled');
        expectEqual(
          (await requests((r) => r.path.startsWith('/api/v1/skill-hubs/'))).filter((r) =>
            r.path.includes('undefined'),
          ),
          [],
          'no hub calls without a hub id',
        );
      },
    ],
    [
      'a "skill" data-changed push while the detail view is open reloads the list and keeps the view',
      async () => {
        await fresh({ skills: SKILLS });
        const page = await open('#/skills');
        await skillRow(page, 's1').click();
        const detail = page.locator('[data-screen="skill-detail"]');
        await detail.waitFor();
        const listCalls = async () =>
          (await requests((r) => r.method === 'GET' && r.path === '/api/v1/skills')).length;
        // Each step must read the list again, counted from the count before it: an exact total
        // stalled the wait on a loaded machine (an extra read came from elsewhere).
        await poll(async () => (await listCalls()) >= 2, 'reload on opening');
        const opened = await listCalls();
        await control('POST', '/__test/ws/push', {
          message: { type: 'data_changed', payload: { resource: 'skill', action: 'update' } },
        });
        await poll(async () => (await listCalls()) > opened, 'reload on the push');
        assert(await detail.isVisible(), 'the detail view stays');
        const pushed = await listCalls();
        await detail.getByRole('button', { name: '返回' }).click();
        await poll(async () => (await listCalls()) > pushed, 'reload on closing');
      },
    ],
    [
      'custom install: parse failures show message, error, then "解析失败"; install sends the edited text',
      async () => {
        await fresh({
          skillParseAnswers: [
            { success: false, message: 'format not understood' },
            { success: false, error: 'parser offline' },
            { success: false },
          ],
        });
        const page = await open('#/skills');
        await page.getByTestId('custom-skill-entry').click();
        const screen = page.locator('[data-screen="custom-skill"]');
        const parse = screen.getByRole('button', { name: '解析技能' });
        assert(await parse.isDisabled(), 'parse disabled while blank');
        const text = screen.locator('textarea');
        expectEqual(await text.getAttribute('rows'), '12', 'rows');
        await text.fill('# Weather\nTells the weather\nNeeds an API key');
        for (const expected of ['format not understood', 'parser offline', '解析失败']) {
          await parse.click();
          await poll(
            async () => (await screen.getByTestId('parse-error').textContent()) === expected,
            expected,
          );
        }
        await parse.click();
        const preview = screen.getByTestId('parse-preview');
        await preview.waitFor();
        expectEqual(
          await preview.locator('dd').allTextContents(),
          ['Weather', 'Tells the weather', '是'],
          'preview',
        );
        await text.fill('  # Weather\nTells the weather better  ');
        await screen.getByRole('button', { name: '安装' }).click();
        await toast(page, '安装成功');
        await skillRow(page, 'sk101').waitFor();
        const posts = await requests((r) => r.method === 'POST' && r.path === '/api/v1/skills');
        expectEqual(
          posts.map((r) => r.body),
          [
            {
              name: 'Weather',
              description: 'Tells the weather',
              content: '# Weather\nTells the weather better',
              isActive: 1,
              apiKeyRequired: 1,
              source: 'custom',
            },
          ],
          'install body',
        );
      },
    ],
    [
      'English tables: the screen titles, the hub texts, and the rows kept in Chinese',
      async () => {
        await fresh({
          settings: { chatFontScale: 100, systemFontScale: 100, language: 'en-US' },
        });
        const page = await open('#/skills', { language: 'en-US' });
        await page.getByRole('heading', { name: 'Skills Management' }).waitFor();
        await page.getByText('暂无已安装技能').waitFor();
        await page.getByTestId('skill-hub-entry').getByText('技能库').waitFor();
        await page.getByTestId('skill-hub-entry').click();
        await page.getByRole('heading', { name: 'Skill Hub' }).waitFor();
        await poll(async () => (await rows(page).count()) === 20, 'rows');
        expectEqual(
          await rows(page).first().getByTestId('install-button').textContent(),
          'install',
          'install',
        );
        await page.getByPlaceholder('Search skills...').waitFor();
      },
    ],
  ]);
  guard.check();
} finally {
  await app.close();
}
