// What cannot be drawn stays in its own place, in chromium against the fake gateway: a stored
// answer of deeply nested markup shows as its text while the chat, the other sessions and the
// other pages keep working; a message row and a page whose drawing fails (a fault injected into
// the page for a marked text) show the failure where they stand, in both languages. Nothing may
// leave the loopback interface. With VELMARO_SCREENSHOTS=<dir> the cases save screenshots.
import { defaultData } from './fake-gateway/state.mjs';
import { nestedAnswerSeed, nestedMarkup } from './fake-gateway/seeds.mjs';
import { expectEqual, runCases, startSignedInSuite, until } from './harness.mjs';

const app = await startSignedInSuite();
const { shot } = app;

const MARK = '⟦fault⟧';
const TEXTS = {
  'zh-CN': { row: '这条消息无法显示，下面是它的原文', page: '此页面出错了，其他页面仍可使用' },
  'en-US': {
    row: 'This message could not be shown; its text follows',
    page: 'This page ran into an error; the other pages still work',
  },
};

/** Makes `what` throw for a text holding the mark, as a bug would for one bad record. */
const faultOn = (page, what) =>
  page.addInitScript(
    ({ mark, what }) => {
      if (what === 'split') {
        const split = String.prototype.split;
        String.prototype.split = function (separator, limit) {
          if (separator === '\n' && this.includes(mark)) throw new Error('injected fault');
          return split.call(this, separator, limit);
        };
      } else {
        const from = Array.from;
        Array.from = function (items, ...rest) {
          if (typeof items === 'string' && items.includes(mark)) throw new Error('injected fault');
          return from.call(this, items, ...rest);
        };
      }
    },
    { mark: MARK, what },
  );

// The default settings hold a user name: no first-run dialog over the pages.
const withSettings = (seed) => ({ settings: defaultData().settings, ...seed });

const nav = (page, path) => page.locator(`[data-testid="nav-rail"] [data-nav="${path}"]`).click();
const failure = (page, level) =>
  page.locator(`[data-testid="render-failure"][data-level="${level}"]`);

try {
  await runCases([
    [
      'a stored answer of 10 KB of nested markup shows its text; the chat and the pages keep working',
      async () => {
        for (const kind of ['div', 'quote']) {
          const opened = await app.open('/chat?agentId=a1&sessionId=s1', {
            seed: withSettings(nestedAnswerSeed({ kind, bytes: 10_000 })),
          });
          const { page } = opened;
          await page.locator('#message-n-a3 em').getByText('answer').waitFor();
          await page.locator('#message-n-a1 strong').getByText('answer').waitFor();
          expectEqual(
            await page.locator('#message-n-a2 pre code').textContent(),
            `${nestedMarkup(kind, 10_000)}\n`,
            `the nested answer's text (${kind})`,
          );
          await shot(page, `render-nested-${kind}`);
          await page.locator('.session-row[data-session-id="s2"]').click();
          await page.getByText('Plain answer').waitFor();
          await nav(page, '/notes');
          await until(
            async () => (await page.evaluate(() => location.hash)) === '#/notes',
            'notes',
          );
          await nav(page, '/chat');
          await page.locator('[data-testid="chat-input-box"]').waitFor();
          await opened.close();
        }
      },
    ],
    [
      'a message row that cannot be drawn shows its text in its place, in both languages',
      async () => {
        for (const language of ['zh-CN', 'en-US']) {
          const seed = nestedAnswerSeed();
          const broken = `A reply that ${MARK} cannot draw\n\nwith **two** paragraphs`;
          seed.messages[3].content = broken;
          const opened = await app.open('/chat?agentId=a1&sessionId=s1', {
            seed: withSettings(seed),
            language,
            beforeLoad: (page) => faultOn(page, 'split'),
          });
          const { page } = opened;
          const row = failure(page, 'row');
          await row.waitFor();
          expectEqual(await failure(page, 'row').count(), 1, 'failed rows');
          await page.locator('#message-n-a2').getByText(TEXTS[language].row).waitFor();
          expectEqual(await row.locator('pre').textContent(), broken, 'the row keeps its text');
          await page.locator('#message-n-a3 em').getByText('answer').waitFor();
          await page.locator('[data-testid="chat-input-box"]').waitFor();
          await shot(page, `render-row-${language}`);
          await opened.close();
        }
      },
    ],
    [
      'a page that cannot be drawn shows so in its place; the title bar and navigation stay',
      async () => {
        for (const language of ['zh-CN', 'en-US']) {
          const [hub] = defaultData().skillHubs;
          const opened = await app.open('/home', {
            seed: withSettings({ skillHubs: [{ ...hub, name: `Search ${MARK}` }] }),
            language,
            beforeLoad: (page) => faultOn(page, 'from'),
          });
          const { page } = opened;
          await failure(page, 'page').getByText(TEXTS[language].page).waitFor();
          await page.locator('[data-testid="nav-rail"]').waitFor();
          await shot(page, `render-page-${language}`);
          await nav(page, '/chat');
          await page.locator('[data-testid="chat-input-box"]').waitFor();
          expectEqual(await failure(page, 'page').count(), 0, 'failures on the chat page');
          await opened.close();
        }
      },
    ],
  ]);
} finally {
  await app.close();
}
