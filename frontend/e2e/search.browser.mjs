// The message search in chromium against the fake gateway: the debounce (under the page clock),
// three hits per session, the user's own messages only, a failing session skipped, the progress
// while a session is slow, the newest search winning over a slower older one, the empty,
// no-result and failure texts in both languages, and a result opening the chat on its message;
// the page keeps its query and results across navigation. Nothing may leave the loopback
// interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import {
  assert,
  expectEqual,
  poll,
  releaseHeld,
  runCases,
  startSignedInSuite,
} from './harness.mjs';

const app = await startSignedInSuite();
const { control, shot } = app;

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const iso = (ms) => new Date(ms).toISOString();

const agent = (id, name, isCurrent = false) => ({
  id,
  name,
  description: '',
  avatar: '',
  systemPrompt: '',
  createdAt: iso(T0),
  updatedAt: iso(T0),
  isCurrent,
});

const session = (id, agentId, title) => ({
  id,
  agentId,
  title,
  useSystemMode: true,
  memoryEnabled: true,
  chatMode: 'work',
  permissionMode: 'request_approval',
  appNotifyEnabled: false,
  modelPrefs: {},
  messageQueueAutoExecute: true,
  messageQueue: [],
  lastMessageSummary: '',
  parentSessionId: null,
  createdAt: iso(T0),
  updatedAt: iso(T0),
  unreadCount: 0,
  isGenerating: false,
  currentMessageId: null,
});

let clock = T0;
const message = (id, sessionId, role, content) => ({
  id,
  sessionId,
  role,
  content,
  attachments: [],
  toolCalls: [],
  status: 'completed',
  modelName: role === 'assistant' ? 'free-model' : null,
  createdAt: iso((clock += 1000)),
});

const LONG_ANSWER = Array.from(
  { length: 8 },
  (_, i) => `Paragraph ${i}: the answer goes on at some length so that the talk needs scrolling.`,
).join('\n\n');

/**
 * Helper: "Plans" (one hit and an assistant message with the term), an untitled session with
 * five hits, "Broken"; Writer: "Notes" (a hit inside a long text) and "Long talk" (20
 * messages, its first one the jump target).
 */
const SEED = {
  settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN', userName: 'Ann' },
  agents: [agent('a1', 'Helper', true), agent('a2', 'Writer')],
  sessions: [
    session('s1', 'a1', 'Plans'),
    session('s2', 'a1', ''),
    session('s3', 'a1', 'Broken'),
    session('s4', 'a2', 'Notes'),
    session('s5', 'a2', 'Long talk'),
  ],
  messages: [
    message('m1', 's1', 'user', 'hello world'),
    message('m2', 's1', 'assistant', 'hello from the assistant, also about jump and world'),
    ...[1, 2, 3, 4, 5].flatMap((n) => [
      message(`h${n}`, 's2', 'user', `Hello number ${n}`),
      message(`r${n}`, 's2', 'assistant', `Reply ${n}`),
    ]),
    message('b1', 's3', 'user', 'hello broken'),
    message('n1', 's4', 'user', `${'a'.repeat(70)}HELLO${'b'.repeat(70)}`),
    ...Array.from({ length: 10 }, (_, i) => [
      message(`t${i}`, 's5', 'user', i === 0 ? 'hello, jump here' : `Question ${i}`),
      message(`ta${i}`, 's5', 'assistant', LONG_ANSWER),
    ]).flat(),
  ],
};

const requests = async (method, route) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.server === 'gateway' && r.method === method && r.path === `/api/v1${route}`,
  );

/** A signed-in window at #/search with the page clock installed. */
async function openSearch({ language = 'zh-CN' } = {}) {
  const { page, close } = await app.openPage('/search', {
    language,
    beforeLoad: (p) => p.clock.install({ time: Date.now() }),
  });
  const input = page.locator('[data-testid="search-input"]');
  await input.waitFor({ timeout: 30_000 });
  return { page, input, close };
}

const screen = (page) => page.locator('[data-screen="search"]');
const results = (page) =>
  screen(page)
    .locator('[data-message]')
    .evaluateAll((els) => els.map((el) => el.getAttribute('data-message')));
const untilResults = (page, expected) =>
  poll(
    async () => JSON.stringify(await results(page)) === JSON.stringify(expected),
    `results ${expected.join(',')}`,
  );
const untilNote = (page, id, text) =>
  poll(
    async () =>
      (await page
        .locator(`[data-testid="${id}"]`)
        .innerText()
        .catch(() => '')) === text,
    `${id}: ${text}`,
  );

await runCases([
  [
    'typing fast searches once, 300 ms after the last key: three hits a session, user messages only, a failing session skipped',
    async () => {
      await control('POST', '/__test/reset', { seed: SEED });
      await control('POST', '/__test/fault', {
        path: '/api/v1/agent/sessions/s3/messages',
        status: 500,
      });
      const { page, input, close } = await openSearch();
      assert(await input.evaluate((el) => el === document.activeElement), 'the box is focused');
      await untilNote(page, 'search-hint', '输入关键词搜索所有会话消息');
      await shot(page, 'search-empty-zh');

      await page.clock.pauseAt(Date.now() + 60_000);
      await control('DELETE', '/__test/requests');
      for (const text of ['h', 'he', 'hello']) await input.fill(text);
      await page.clock.runFor(299);
      expectEqual((await requests('GET', '/agent/list')).length, 0, 'nothing before 300 ms');
      await page.clock.runFor(1);
      await poll(async () => (await requests('GET', '/agent/list')).length === 1, 'one search');
      await page.clock.resume();
      await untilResults(page, ['m1', 'h1', 'h2', 'h3', 'n1', 't0']);
      expectEqual((await requests('GET', '/agent/list')).length, 1, 'only the last text');
      const paging = (await requests('GET', '/agent/sessions/s1/messages'))[0].query;
      expectEqual([paging.page, paging.pageSize], ['1', '20'], 'the first page of 20');

      const card = (id) => screen(page).locator(`[data-message="${id}"]`);
      expectEqual(
        await card('h1').locator('div').first().textContent(),
        '新会话|Helper',
        'an untitled session',
      );
      const snippet = await card('n1')
        .locator('mark')
        .evaluate((mark) => ({
          before: mark.previousSibling?.textContent,
          match: mark.textContent,
          after: mark.nextSibling?.textContent,
          colour: getComputedStyle(mark).color,
        }));
      expectEqual(
        snippet,
        {
          before: `...${'a'.repeat(50)}`,
          match: 'HELLO',
          after: `${'b'.repeat(50)}...`,
          colour: 'rgb(99, 102, 241)',
        },
        'the snippet',
      );
      await shot(page, 'search-results-zh');

      await input.fill('   ');
      await untilNote(page, 'search-hint', '输入关键词搜索所有会话消息');
      await close();
    },
  ],
  [
    'progress while a session is slow; a newer search wins over an older one still waiting',
    async () => {
      await control('POST', '/__test/reset', { seed: SEED });
      const { page, input, close } = await openSearch();
      await control('POST', '/__test/fault', {
        path: '/api/v1/agent/sessions/s4/messages',
        hold: true,
      });
      await input.fill('world');
      await untilNote(page, 'search-progress', '正在搜索 3/5 个会话...');
      await shot(page, 'search-progress-zh');
      await poll(async () => (await requests('GET', '/agent/sessions/s4/messages')).length, 's4');
      await releaseHeld(control);
      await untilResults(page, ['m1']);

      // The older search waits for its agent list while the newer one finishes.
      await control('DELETE', '/__test/requests');
      await control('POST', '/__test/fault', { path: '/api/v1/agent/list', hold: true });
      await input.fill('jump');
      await poll(async () => (await requests('GET', '/agent/list')).length === 1, 'held list');
      await input.fill('number');
      await untilResults(page, ['h1', 'h2', 'h3']);
      const before = (await requests('GET', '/agent/a1/sessions')).length;
      await releaseHeld(control);
      await poll(
        async () => (await requests('GET', '/agent/a1/sessions')).length > before,
        'the older search went on',
      );
      await page.waitForTimeout(500);
      expectEqual(await results(page), ['h1', 'h2', 'h3'], 'the newer results stay');
      await close();
    },
  ],
  [
    'no results and a failing agent list, in both languages',
    async () => {
      for (const language of ['zh-CN', 'en-US']) {
        const zh = language === 'zh-CN';
        await control('POST', '/__test/reset', {
          seed: { ...SEED, settings: { ...SEED.settings, language } },
        });
        const { page, input, close } = await openSearch({ language });
        const noResults = zh ? '未找到相关消息' : 'No matching messages found';
        if (!zh) {
          await untilNote(page, 'search-hint', 'Enter keywords to search all session messages');
          await shot(page, 'search-empty-en');
          await control('POST', '/__test/fault', {
            path: '/api/v1/agent/sessions/s4/messages',
            hold: true,
          });
          await input.fill('hello');
          await untilNote(page, 'search-progress', 'Searching 3/5 sessions...');
          await shot(page, 'search-progress-en');
          await poll(
            async () => (await requests('GET', '/agent/sessions/s4/messages')).length,
            's4',
          );
          await releaseHeld(control);
          await untilResults(page, ['m1', 'h1', 'h2', 'h3', 'b1', 'n1', 't0']);
          await shot(page, 'search-results-en');
        }
        await input.fill('zzz');
        await untilNote(page, 'search-empty', noResults);
        await shot(page, `search-none-${zh ? 'zh' : 'en'}`);
        await control('POST', '/__test/fault', { path: '/api/v1/agent/list', status: 500 });
        await input.fill('hello');
        await untilNote(page, 'search-empty', noResults);
        await shot(page, `search-failed-${zh ? 'zh' : 'en'}`);
        await close();
      }
    },
  ],
  [
    'a result opens the chat on its message; the query and results are there on coming back',
    async () => {
      await control('POST', '/__test/reset', { seed: SEED });
      const { page, input, close } = await openSearch();
      await input.fill('jump');
      await untilResults(page, ['t0']);
      await screen(page).locator('[data-message="t0"]').click();
      await poll(async () => page.url().includes('#/chat'), 'the chat opens');
      const inView = () =>
        page.evaluate(() => {
          const target = document.getElementById('message-t0');
          const list = target?.closest('.message-list');
          if (!target || !list) return false;
          const t = target.getBoundingClientRect();
          const l = list.getBoundingClientRect();
          return t.top >= l.top && t.bottom <= l.bottom;
        });
      // The talk is longer than the view: the jump, not the end, shows it.
      const lastInView = () =>
        page.evaluate(() => {
          const last = document.getElementById('message-ta9');
          const list = last?.closest('.message-list');
          if (!last || !list) return false;
          return last.getBoundingClientRect().top < list.getBoundingClientRect().bottom;
        });
      await poll(async () => (await inView()) && !(await lastInView()), 'the message in view');
      await poll(async () => page.url().endsWith('#/chat'), 'the parameters are cleared');
      await page.waitForTimeout(800);
      assert((await inView()) && !(await lastInView()), 'the message stays in view');
      await shot(page, 'search-opened-chat');

      await page.locator('[data-testid="search-button"]').click();
      await poll(async () => page.url().endsWith('#/search'), 'back on search');
      expectEqual(await input.inputValue(), 'jump', 'the query stays');
      expectEqual(await results(page), ['t0'], 'the results stay');
      await page.locator('[data-testid="search-back"]').click();
      await poll(async () => page.url().endsWith('#/chat'), 'the back arrow goes back');
      await close();
    },
  ],
]);

await app.close();
