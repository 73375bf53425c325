// The home screen in chromium against the fake gateway, at a fixed clock in Shanghai time:
// greeting, today's figures and the assistant's message, a task push that changes them, six
// skill cards of eight, a failing hub beside working tasks, and the first-run dialog (asked of a
// user without a name, never of one whose settings arrive late). Nothing may leave the loopback
// interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { homeSeed } from './fake-gateway/seeds.mjs';
import {
  assert,
  expectEqual,
  poll,
  releaseHeld,
  runCases,
  startSignedInSuite,
} from './harness.mjs';

const app = await startSignedInSuite();
const { control, fake, shot } = app;

// Today in Shanghai: the fixed clock stays near the real one, so the tokens' times still hold.
const DAY = new Date(Date.now() + 8 * 3600_000).toISOString().slice(0, 10);
const NOON = new Date(`${DAY}T12:30:00+08:00`);

const requests = async (method, route) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.server === 'gateway' && r.method === method && r.path === `/api/v1${route}`,
  );

/** The home seed for `language`, the settings' `userName` when given. */
function seed({ language = 'zh-CN', userName } = {}) {
  const base = homeSeed({ day: DAY });
  return {
    ...base,
    settings: { ...base.settings, language, ...(userName ? { userName } : {}) },
  };
}

/** A signed-in window at `hash` with the clock fixed at `time` in Shanghai. */
async function open(hash, { language = 'zh-CN', time = NOON, before } = {}) {
  const { page, accessToken, close } = await app.openPage(hash.replace(/^#/, ''), {
    language,
    viewport: { width: 1100, height: 820 },
    timezoneId: 'Asia/Shanghai',
    beforeLoad: async (p) => {
      await p.clock.setFixedTime(time);
      if (before) await before(p);
    },
  });
  await page.locator('[data-screen="home"]').waitFor({ timeout: 30_000 });
  return { page, token: accessToken, close };
}

const text = (page, id) => page.locator(`[data-testid="${id}"]`).innerText();
async function untilText(page, id, expected) {
  let last = '';
  await poll(
    async () => (last = await text(page, id).catch(() => '')) === expected,
    `${id} = ${expected}`,
  ).catch((error) => {
    throw new Error(`${error.message} (shows "${last}")`);
  });
}

await runCases([
  [
    'noon in Shanghai: greeting, 1 of 3 today, the pending message; a task push updates them; six of eight skills',
    async () => {
      await control('POST', '/__test/reset', { seed: seed({ userName: 'Ann' }) });
      const { page, token, close } = await open('#/home');
      await untilText(page, 'home-message', '今天还有2个待处理任务，建议优先完成。');
      expectEqual(await text(page, 'home-greeting'), '中午好', 'greeting');
      expectEqual(await text(page, 'home-name'), 'Ann', 'name');
      expectEqual(await text(page, 'home-today'), '今日 · 1/3', 'figures');
      expectEqual(await text(page, 'home-percent'), '33%', 'percent');
      expectEqual(await text(page, 'home-agent-name'), 'Helper', 'assistant name');
      // The newest completed task, cut at 50 characters.
      expectEqual(
        await text(page, 'home-latest-text'),
        'Send the weekly report to the whole team before lu...',
        'latest task',
      );
      const cards = page.locator('[data-skill]');
      await poll(async () => (await cards.count()) === 6, 'six skill cards');
      const hubCalls = await requests('GET', '/skill-hubs');
      expectEqual(hubCalls[0].query.pageSize, '6', 'hub page size');
      const nameless = page.locator('[data-skill="hub4"]');
      expectEqual((await nameless.innerText()).split('\n')[0], '?', 'a skill without icon or name');
      expectEqual(
        await page.locator('[data-skill="hub1"] [data-testid="skill-rating"]').textContent(),
        '★★★★★4.6',
        'rating',
      );
      expectEqual(
        await page.locator('[data-skill="hub2"] [data-testid="skill-footer"]').innerText(),
        'Writing',
        'category when no installs',
      );
      await shot(page, 'home-zh');

      // Another client completes the pending task.
      const put = await fetch(`${fake.url}/api/v1/tasks/t-pending`, {
        method: 'PUT',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ status: 'completed' }),
      });
      assert(put.ok, 'task updated at the fake');
      await control('POST', '/__test/ws/push', {
        message: { type: 'data_changed', payload: { resource: 'task', action: 'update' } },
      });
      await untilText(page, 'home-today', '今日 · 2/3');
      expectEqual(await text(page, 'home-percent'), '67%', 'percent after the push');
      expectEqual(
        await text(page, 'home-message'),
        '今天还有1个待处理任务，建议优先完成。',
        'message after the push',
      );

      await page.locator('[data-skill="hub6"]').click();
      await poll(async () => page.url().endsWith('#/skill-hub?id=hub6'), 'the hub entry opens');
      await close();
    },
  ],
  [
    'a failing hub shows the empty state while the tasks still show (English, evening)',
    async () => {
      await control('POST', '/__test/reset', {
        seed: seed({ language: 'en-US', userName: 'Ann' }),
      });
      await control('POST', '/__test/fault', { path: '/api/v1/skill-hubs', status: 500 });
      const { page, close } = await open('#/home', {
        language: 'en-US',
        time: new Date(`${DAY}T19:05:00+08:00`),
      });
      const empty = page.locator('[data-testid="home-skills-empty"]');
      await empty.waitFor();
      expectEqual(await text(page, 'home-greeting'), 'Good evening', 'greeting');
      expectEqual(await text(page, 'home-today'), 'Today · 1/3', 'figures');
      assert(
        (await empty.innerText()).includes(
          'No recommended skills yet. Discover more in the Skill Market',
        ),
        'empty text',
      );
      expectEqual(await empty.getByRole('button', { name: 'Explore' }).count(), 2, 'two explores');
      await shot(page, 'home-en-no-skills');
      await empty.getByRole('button', { name: 'Explore' }).last().click();
      await poll(async () => page.url().endsWith('#/skill-hub'), 'explore opens the hub');
      await close();
    },
  ],
  [
    'loading: the overview text until the tasks answer; no tasks at all → the session summary',
    async () => {
      const base = seed({ userName: 'Ann' });
      await control('POST', '/__test/reset', { seed: { ...base, tasks: [] } });
      await control('POST', '/__test/fault', { path: '/api/v1/tasks', hold: true });
      const { page, close } = await open('#/home');
      await untilText(page, 'home-message', '正在加载您的工作概览...');
      await shot(page, 'home-loading');
      await poll(async () => (await requests('GET', '/tasks')).length > 0, 'the held task list');
      await releaseHeld(control);
      // The default session's last-message summary.
      await untilText(page, 'home-message', 'Hi');
      expectEqual(await text(page, 'home-today'), '今日 · 0/0', 'no tasks');
      expectEqual(await text(page, 'home-percent'), '0%', 'no tasks: 0 %');
      expectEqual(await text(page, 'home-latest-text'), '可以在聊天中创建新的待办', 'no task');
      await close();
    },
  ],
  [
    'first run: a blank name is refused, a failed save keeps the dialog, a saved one closes it',
    async () => {
      await control('POST', '/__test/reset', { seed: seed() });
      const { page, close } = await open('#/home');
      const dialog = page.locator('[data-testid="first-run-dialog"]');
      await dialog.waitFor();
      // Behind it the user is greeted by account.
      expectEqual(await text(page, 'home-name'), 'demo-account', 'name fallback');
      const input = dialog.locator('input');
      assert(await input.evaluate((el) => el === document.activeElement), 'the name is focused');
      expectEqual(await input.getAttribute('maxlength'), '20', 'at most 20 characters');
      expectEqual(
        await dialog.locator('[aria-checked="true"]').getAttribute('data-style'),
        'friendly',
        'preset style',
      );
      await shot(page, 'home-first-run');
      await input.fill('   ');
      await dialog.locator('[data-testid="first-run-save"]').click();
      await untilText(page, 'toast', '请输入名称');
      expectEqual((await requests('PUT', '/settings')).length, 0, 'nothing saved');

      await control('POST', '/__test/fault', {
        path: '/api/v1/settings',
        method: 'PUT',
        status: 500,
      });
      await input.fill('Tester');
      await dialog.locator('[data-style="concise"]').click();
      await dialog.locator('[data-testid="first-run-save"]').click();
      await poll(async () => (await requests('PUT', '/settings')).length === 1, 'first save');
      await poll(
        async () => (await dialog.locator('[data-testid="first-run-save"]').innerText()) === '保存',
        'the save ended',
      );
      assert(await dialog.isVisible(), 'the dialog stays after a failed save');

      await input.fill('  Ann  ');
      await dialog.locator('[data-testid="first-run-save"]').click();
      await dialog.waitFor({ state: 'detached' });
      const saves = await requests('PUT', '/settings');
      expectEqual(saves.at(-1).body, { userName: 'Ann', chatStyleId: 'concise' }, 'saved record');
      await untilText(page, 'home-name', 'Ann');
      await close();
    },
  ],
  [
    'a named user whose settings answer 2 s late is never asked',
    async () => {
      await control('POST', '/__test/reset', { seed: seed({ userName: 'Ann' }) });
      await control('POST', '/__test/fault', {
        path: '/api/v1/settings',
        method: 'GET',
        delayMs: 2000,
      });
      const { page, close } = await open('#/home');
      await untilText(page, 'home-message', '今天还有2个待处理任务，建议优先完成。');
      await untilText(page, 'home-name', 'Ann');
      // The page has seen both the home data and the settings; give a dialog its chance.
      await page.waitForTimeout(500);
      expectEqual(await page.locator('[data-testid="first-run-dialog"]').count(), 0, 'no dialog');
      await close();
    },
  ],
]);

await app.close();
