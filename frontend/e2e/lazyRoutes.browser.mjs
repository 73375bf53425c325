// Pages whose code comes in chunks of their own, in chromium against the fake gateway: a page
// whose chunk is slow to arrive shows that it is loading, with the title bar and navigation in
// place, and then the page; a chunk that fails to arrive shows the failure with a retry (not a
// blank window), and the retry brings the page. The notes page stands for every such page.
import { defaultData } from './fake-gateway/state.mjs';
import { runCases, startSignedInSuite, until } from './harness.mjs';

const app = await startSignedInSuite();

const TEXTS = {
  'zh-CN': { loading: '加载中...', failed: '此页面出错了，其他页面仍可使用', retry: '重试' },
  'en-US': {
    loading: 'Loading...',
    failed: 'This page ran into an error; the other pages still work',
    retry: 'Try again',
  },
};
const NOTES_CHUNK = /\/assets\/NotesPage-[^/]+\.js$/;

/**
 * A signed-in window on the home page whose notes chunk is answered by `answer(route)`; answers
 * the window and the number of requests for the chunk so far.
 */
async function openWithNotesChunk(language, answer) {
  let requests = 0;
  const opened = await app.open('/home', {
    // The default settings hold a user name: no first-run dialog over the pages.
    seed: { settings: defaultData().settings },
    language,
    beforeLoad: (page) =>
      page.route(NOTES_CHUNK, (route) => {
        requests += 1;
        return answer(route);
      }),
  });
  await opened.page.locator('[data-testid="nav-rail"]').waitFor();
  return { ...opened, requests: () => requests };
}

const showNotes = (page) => page.locator('[data-testid="nav-rail"] [data-nav="/notes"]').click();
const notesBoard = (page) => page.locator('[data-testid="notes-board"]');

try {
  await runCases([
    [
      'a page whose chunk comes late shows it is loading, then the page',
      async () => {
        for (const language of ['zh-CN', 'en-US']) {
          const held = [];
          let release = false;
          const opened = await openWithNotesChunk(language, (route) =>
            release ? route.continue() : held.push(route),
          );
          const { page } = opened;
          await showNotes(page);
          await page
            .locator('[role="status"]:visible', { hasText: TEXTS[language].loading })
            .waitFor();
          await until(() => opened.requests() > 0, 'the request for the notes chunk');
          await page.locator('[data-testid="nav-rail"]').waitFor();
          await app.shot(page, `lazy-loading-${language}`);
          release = true;
          await Promise.all(held.map((route) => route.continue()));
          await notesBoard(page).waitFor();
          await opened.close();
        }
      },
    ],
    [
      'a chunk that fails to arrive shows the failure with a retry, which brings the page',
      async () => {
        for (const language of ['zh-CN', 'en-US']) {
          let fail = true;
          const opened = await openWithNotesChunk(language, (route) =>
            fail ? route.abort('connectionreset') : route.continue(),
          );
          const { page } = opened;
          await showNotes(page);
          const failure = page.locator('[data-testid="render-failure"][data-level="page"]');
          await failure.getByText(TEXTS[language].failed).waitFor();
          await page.locator('[data-testid="nav-rail"]').waitFor();
          await app.shot(page, `lazy-failed-${language}`);
          fail = false;
          const before = opened.requests();
          await failure.getByRole('button', { name: TEXTS[language].retry }).click();
          await notesBoard(page).waitFor();
          await until(() => opened.requests() > before, 'the notes chunk asked for again');
          await opened.close();
        }
      },
    ],
  ]);
} finally {
  await app.close();
}
