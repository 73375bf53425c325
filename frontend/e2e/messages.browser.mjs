// The message list and the attachment viewer on their test page, in chromium against the fake
// gateway: a streamed turn, bottom-following and older pages, the navigator, diagrams, sanitised
// Markdown and links. Nothing may leave the loopback interface.
// With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots of what they show.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { bridgeCalls, fakeBridgeInit } from './fake-bridge.mjs';
import { BROKEN_DIAGRAM, longSessionSeed, richChatSeed } from './fake-gateway/seeds.mjs';
import { CHROMIUM, CHROMIUM_ARGS, expectEqual, loopbackOnly, runCases } from './harness.mjs';
import { startTestPage } from './testpage.mjs';
import { makeDocx, makePdf, makePng } from './fixtures.mjs';

const testPage = await startTestPage();
const { control, fake } = testPage;
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: CHROMIUM_ARGS,
});
const shots = process.env.VELMARO_SCREENSHOTS;
if (shots) mkdirSync(shots, { recursive: true });

function assert(condition, what) {
  if (!condition) throw new Error(what);
}

async function until(check, what, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

/** The test page over `seed`, in a fresh context; `bridge` makes it a desktop window. */
async function openPage(seed, { lang = 'zh-CN', bridge = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const guard = await loopbackOnly(context);
  if (bridge) await context.addInitScript(fakeBridgeInit, { label: 'main', answers: {} });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(await testPage.pageUrl(seed, { lang }));
  await page.waitForSelector('.message-row, .welcome', { timeout: 30_000 });
  return {
    page,
    async close() {
      guard.check();
      assert(errors.length === 0, `page errors: ${errors.join('; ')}`);
      await context.close();
    },
  };
}

const fromEnd = (page) =>
  page.evaluate(() => {
    const el = document.querySelector('.message-list');
    return el.scrollHeight - el.scrollTop - el.clientHeight;
  });
const messageCount = (page) => page.evaluate(() => window.__page.session.messages.length);
const script = (body) => control('POST', '/__test/stream/script', body);
/** `count` content events of a long answer, one line each, from line `from`. */
const lines = (from, count) =>
  Array.from({ length: count }, (_, i) => ({
    type: 'content',
    data: `Line ${from + i} of a long answer.\n\n`,
    delayMs: 20,
  }));

/** Serves `bytes` from the fake gateway with `contentType`; answers its URL. */
async function serveFile(name, contentType, bytes) {
  const { url } = await control('POST', '/__test/files', {
    name,
    contentType,
    base64: Buffer.from(bytes).toString('base64'),
  });
  return url;
}

const openViewer = (page, source) => page.evaluate((s) => window.__page.open(s), source);
const viewerText = (page) => page.innerText('.attachment-viewer');

await runCases([
  [
    'a streamed turn: reasoning hides after it is done, the result shows its mark and diff, the final row equals a reload',
    async () => {
      const { page, close } = await openPage(longSessionSeed({ turns: 1 }));
      await script({
        events: [
          {
            type: 'tool_call_start',
            toolCall: { id: 'g1', content: '', reasoningContent: '', toolCalls: [] },
          },
          { type: 'tool_call_start_reasoning_chunk', id: 'g1', chunk: 'Weighing the edit' },
          { type: 'reasoning_done', messageId: '$assistant', turnIndex: 0, delayMs: 100 },
          { hold: true },
          {
            type: 'tool_call_execute',
            toolCallId: 'g1',
            id: 'e1',
            toolName: 'edit',
            actionName: 'edit',
            input: { path: 'src/a.ts' },
            startedAt: Date.now(),
          },
          {
            type: 'tool_call_result',
            toolCallId: 'g1',
            id: 'e1',
            status: 'success',
            output: {
              output: 'ok',
              diff: '--- a/src/a.ts\n+++ b/src/a.ts\n@@ -1 +1 @@\n-old\n+new',
            },
            delayMs: 100,
          },
          { type: 'content', data: 'Edited **a.ts**.', modelName: 'model-x' },
          {
            type: 'complete',
            status: 'success',
            modelName: 'model-x',
            usage: { durationMs: 1200, totalTokens: 321 },
          },
        ],
      });
      void page.evaluate(() => window.__page.send('edit a.ts'));
      await page.waitForSelector('.reasoning-box', { timeout: 20_000 });
      // Done but still held: the box goes away by itself.
      await until(async () => !(await page.$('.reasoning-box')), 'the reasoning box to hide');
      await control('POST', '/__test/stream/release');
      const id = await until(
        () =>
          page.evaluate(() => {
            const s = window.__page.session;
            const last = s.messages[s.messages.length - 1];
            return !s.isLoading && last.role === 'assistant' && last.content ? last.id : null;
          }),
        'the turn to end',
      );
      const row = `#message-${id}`;
      // The module closes once the answer has text; open it to see the card.
      await page.click(`${row} .tool-module > button`);
      await page.waitForSelector(`${row} .tool-card .status-success`);
      expectEqual(await page.textContent(`${row} .tool-card .status-success`), '✓', 'mark');
      assert(await page.$(`${row} .tool-card .diff-view`), 'the diff view of the result');
      await page.click(`${row} .tool-module > button`);
      await shot(page, 'turn-final');
      const live = await page.innerText(row);
      await page.reload();
      await page.waitForSelector(row);
      await until(async () => (await page.innerText(row)) === live, 'the reloaded row to match');
      await close();
    },
  ],
  [
    'bottom-following (a growing row too), wheel up, older pages in place, scroll-to-bottom trims, navigator jumps',
    async () => {
      const { page, close } = await openPage(longSessionSeed({ turns: 30 }));
      expectEqual(await messageCount(page), 20, 'first page');
      assert((await fromEnd(page)) < 50, 'opens at the bottom');
      // A row that grows after it was drawn (an image coming in) keeps the view at the bottom,
      // once the scrolls the page planned on opening are over.
      await page.waitForTimeout(800);
      await page.evaluate(() => {
        const rows = document.querySelectorAll('.message-row');
        const picture = document.createElement('div');
        picture.id = 'grown';
        picture.style.height = '600px';
        rows[rows.length - 1].lastElementChild.appendChild(picture);
      });
      await until(async () => (await fromEnd(page)) < 50, 'the bottom after a row grew');
      await page.evaluate(() => document.getElementById('grown').remove());
      await script({
        events: [
          ...lines(0, 40),
          { hold: true },
          ...lines(40, 40),
          { type: 'complete', status: 'success' },
        ],
      });
      void page.evaluate(() => window.__page.send('write a lot'));
      await until(
        () => page.evaluate(() => document.body.innerText.includes('Line 39 of')),
        'the first half',
      );
      await until(async () => (await fromEnd(page)) < 50, 'the view to follow the stream');
      // The user wheels up: the rest of the stream no longer pulls the view down.
      await page.mouse.move(500, 400);
      await page.mouse.wheel(0, -800);
      await until(async () => (await fromEnd(page)) > 300, 'the wheel to move the view');
      await control('POST', '/__test/stream/release');
      await until(() => page.evaluate(() => !window.__page.session.isLoading), 'the turn to end');
      await page.waitForTimeout(300);
      assert((await fromEnd(page)) > 300, 'the view stays where the user put it');

      // Near the top an older page loads above, and what the user sees does not move.
      const before = await messageCount(page);
      const firstId = await page.evaluate(() => window.__page.session.messages[0].id);
      await page.evaluate(() => {
        const el = document.querySelector('.message-list');
        el.scrollTop = 400;
      });
      const topBefore = await page.evaluate(
        (id) => document.getElementById(`message-${id}`).getBoundingClientRect().top,
        firstId,
      );
      await page.mouse.wheel(0, -330);
      await until(async () => (await messageCount(page)) > before, 'an older page');
      await until(
        () => page.evaluate(() => !window.__page.session.isLoadingMore),
        'the load to end',
      );
      await page.waitForTimeout(100);
      const { topAfter, scrollTop } = await page.evaluate(
        (id) => ({
          topAfter: document.getElementById(`message-${id}`).getBoundingClientRect().top,
          scrollTop: document.querySelector('.message-list').scrollTop,
        }),
        firstId,
      );
      // The wheel moved the view by 330 px (or to the top); the page that came in added none.
      const expected = topBefore + Math.min(330, 400);
      assert(scrollTop > 100, `the list was shifted by the added height (scrollTop ${scrollTop})`);
      assert(Math.abs(topAfter - expected) <= 1, `top message moved: ${topBefore} → ${topAfter}`);
      await shot(page, 'older-page');

      // A navigator dot jumps to its message.
      const target = await page.evaluate(() => {
        const dots = [...document.querySelectorAll('.nav-dot')];
        const dot = dots[Math.floor(dots.length / 2)];
        return dot.dataset.messageId;
      });
      await page.click(`.nav-dot[data-message-id="${target}"]`);
      await until(
        () =>
          page.evaluate((id) => {
            const list = document.querySelector('.message-list').getBoundingClientRect();
            const row = document.getElementById(`message-${id}`).getBoundingClientRect();
            const centre = (list.top + list.bottom) / 2;
            return Math.abs((row.top + row.bottom) / 2 - centre) < 40;
          }, target),
        'the message in the centre',
      );
      await page.click('.scroll-to-bottom');
      await until(async () => (await messageCount(page)) === 20, 'the trim to the last page');
      await until(async () => (await fromEnd(page)) < 50, 'the bottom');
      await close();
    },
  ],
  [
    'a reply streaming out of sight waits, and shows all it has once scrolled back to',
    async () => {
      const { page, close } = await openPage(longSessionSeed({ turns: 30 }));
      await script({
        events: [
          ...lines(0, 5),
          { hold: true },
          ...lines(5, 10),
          { hold: true },
          { type: 'complete', status: 'success' },
        ],
      });
      void page.evaluate(() => window.__page.send('write a lot'));
      const replyHas = (text) =>
        page.evaluate((t) => {
          const rows = document.querySelectorAll('.message-row');
          return rows[rows.length - 1].innerText.includes(t);
        }, text);
      await until(() => replyHas('Line 4 of'), 'the first lines');
      // The user goes up to the first messages, far above the reply.
      await page.mouse.move(500, 400);
      await page.mouse.wheel(0, -3000);
      await until(
        () =>
          page.evaluate(() => {
            const rows = document.querySelectorAll('.message-row');
            const reply = rows[rows.length - 1].getBoundingClientRect();
            return (
              reply.top >
              document.querySelector('.message-list').getBoundingClientRect().bottom + 600
            );
          }),
        'the reply far below the view',
      );
      await control('POST', '/__test/stream/release');
      await until(
        () =>
          page.evaluate(() => {
            const m = window.__page.session.messages;
            return m[m.length - 1].content.includes('Line 14 of');
          }),
        'the next lines in the session',
      );
      await page.waitForTimeout(300);
      assert(!(await replyHas('Line 5 of')), 'the reply out of sight was drawn again');
      await page.evaluate(() => {
        const el = document.querySelector('.message-list');
        el.scrollTop = el.scrollHeight;
      });
      await until(() => replyHas('Line 14 of'), 'the reply to catch up in sight');
      await shot(page, 'reply-caught-up');
      await control('POST', '/__test/stream/release');
      await until(() => page.evaluate(() => !window.__page.session.isLoading), 'the turn to end');
      await close();
    },
  ],
  [
    'three diagrams in one message render; a broken one shows the error and its source; HTML is sanitised',
    async () => {
      const { page, close } = await openPage(richChatSeed(fake.url));
      const row = '#message-r-a2';
      await until(
        () =>
          page.evaluate(
            (r) => document.querySelectorAll(`${r} .diagram-svg svg`).length === 3,
            row,
          ),
        'three diagrams',
      );
      const error = await page.waitForSelector(`${row} .diagram-error`);
      assert((await error.innerText()).startsWith('图表渲染失败: '), 'the failure text');
      const broken = (await page.$$(`${row} .diagram-block`))[3];
      await (await broken.$('button:has-text("显示代码")')).click();
      expectEqual(await (await broken.$('.diagram-source')).innerText(), BROKEN_DIAGRAM, 'source');
      const page1 = await page.evaluate(() => ({
        leftovers: [...document.body.children].filter((e) => /^d?mermaid-/.test(e.id)).length,
        xss: window.__xss ?? null,
        scripts: document.querySelectorAll('.message-list script').length,
        handlers: document.querySelectorAll('.message-list [onerror]').length,
        hljs: document.querySelectorAll('.message-list .hljs-keyword').length > 0,
        raw: document.querySelector('.message-list b.raw, .message-list b')?.textContent ?? '',
      }));
      expectEqual(
        page1,
        { leftovers: 0, xss: null, scripts: 0, handlers: 0, hljs: true, raw: 'raw bold' },
        'page',
      );
      await page.evaluate(() => document.getElementById('message-r-a2').scrollIntoView());
      await shot(page, 'diagrams');
      await close();
    },
  ],
  [
    'a link click reaches the bridge and the page stays; a javascript: link does nothing',
    async () => {
      const { page, close } = await openPage(richChatSeed(fake.url), { bridge: true });
      const url = page.url();
      await page.click('#message-r-a2 a:has-text("the docs")');
      await until(
        async () => (await bridgeCalls(page, 'plugin:shell|open')).length === 1,
        'the open call',
      );
      await page.click('#message-r-a2 a:has-text("a script link")');
      await page.waitForTimeout(300);
      const calls = await bridgeCalls(page, 'plugin:shell|open');
      expectEqual(
        calls.map((c) => c.args.path),
        ['https://example.test/docs'],
        'opened',
      );
      expectEqual(page.url(), url, 'page');
      await close();
    },
  ],
  [
    'the viewer: a two-page PDF pages through, a Word document shows its text without its script link',
    async () => {
      const { page, close } = await openPage(longSessionSeed({ turns: 1 }), { bridge: true });
      const pdf = await serveFile(
        'r.pdf',
        'application/pdf',
        makePdf(['First page', 'Second page']),
      );
      await openViewer(page, { name: 'report.PDF', src: pdf });
      await until(async () => (await page.$('.pdf-pages')) !== null, 'the PDF renderer', 60_000);
      expectEqual(await page.innerText('.pdf-pages'), '1 / 2', 'first page');
      await page.click('.viewer-toolbar button:has-text("下一页")');
      await until(async () => (await page.innerText('.pdf-pages')) === '2 / 2', 'page two');
      // The counter moves when the page is asked for; its text is painted a little later.
      await until(
        () =>
          page.evaluate(() => {
            const canvas = document.querySelector('.viewer-canvas-frame canvas');
            if (!canvas) return false;
            const ctx = canvas.getContext('2d');
            const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
            for (let i = 0; i < data.length; i += 4)
              if (data[i] < 128 && data[i + 3] > 0) return true;
            return false;
          }),
        'the page is drawn',
      );
      await shot(page, 'viewer-pdf');
      await page.keyboard.press('Escape');

      const docx = await serveFile(
        'w.docx',
        'application/octet-stream',
        await makeDocx('Quarterly numbers are up.'),
      );
      await openViewer(page, { name: 'notes.docx', src: docx });
      const frame = await (
        await page.waitForSelector('.viewer-docx-frame', { state: 'attached' })
      ).contentFrame();
      // The frame's first, empty document can still be there and be replaced while it is read.
      await until(
        async () =>
          (
            await frame
              .evaluate(() => document.body.innerText)
              .catch((e) => {
                if (/context was destroyed/.test(e.message)) return '';
                throw e;
              })
          ).includes('Quarterly numbers'),
        'the document text',
        60_000,
      );
      const links = await frame.evaluate(() =>
        [...document.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]),
      );
      expectEqual(
        links.filter(([text]) => /link/.test(text)),
        [
          ['script link', null],
          ['web link', 'https://example.test/word'],
        ],
        'links',
      );
      await frame.click('a:has-text("script link")');
      await frame.click('a:has-text("web link")');
      await until(
        async () => (await bridgeCalls(page, 'plugin:shell|open')).length === 1,
        'the web link to reach the bridge',
      );
      expectEqual(
        (await bridgeCalls(page, 'plugin:shell|open')).map((c) => c.args.path),
        ['https://example.test/word'],
        'opened',
      );
      expectEqual(await page.evaluate(() => window.__docxScript ?? null), null, 'script ran');
      assert(!(await frame.evaluate(() => '__VELMARO__' in window)), 'the frame has no bridge');
      await shot(page, 'viewer-docx');
      await close();
    },
  ],
  [
    'the viewer: a 12,000-row CSV shows 5000 rows and the note; a 300 KiB log shows the note and downloads whole',
    async () => {
      const { page, close } = await openPage(longSessionSeed({ turns: 1 }));
      const csv = [
        'id,name',
        ...Array.from({ length: 11_999 }, (_, i) => `${i + 1},row ${i + 1}`),
      ].join('\n');
      await openViewer(page, { name: 'big.csv', src: await serveFile('big.csv', 'text/csv', csv) });
      await page.waitForSelector('.sheet-table', { timeout: 60_000 });
      expectEqual(
        await page.$$eval('.sheet-table tbody tr', (rows) => rows.length),
        4999,
        'body rows',
      );
      const info = await page.innerText('.sheet-info');
      assert(
        info.includes('2 列') && info.includes('12000 行') && info.includes('仅显示前 5000 行'),
        info,
      );
      await shot(page, 'viewer-sheet');
      await page.keyboard.press('Escape');

      const line = 'log line with some words to fill the file up quickly 0123456789\n';
      const log = line.repeat(Math.ceil((300 * 1024) / line.length));
      await openViewer(page, {
        name: 'server.log',
        src: await serveFile('s.log', 'text/plain', log),
      });
      await page.waitForSelector('.viewer-text');
      assert((await viewerText(page)).includes('文件较大，仅显示前 200KB 内容'), 'the note');
      expectEqual(
        await page.$eval('.viewer-text', (pre) => pre.textContent.length),
        200 * 1024,
        'shown characters',
      );
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.click('.attachment-viewer button:has-text("下载")'),
      ]);
      expectEqual(download.suggestedFilename(), 'server.log', 'name');
      const { readFileSync } = await import('node:fs');
      expectEqual(readFileSync(await download.path(), 'utf8') === log, true, 'all bytes');
      await close();
    },
  ],
  [
    'the viewer: PNG served as octet-stream is an image; a local path fails without a request; a 404 retries',
    async () => {
      const { page, close } = await openPage(longSessionSeed({ turns: 1 }));
      const png = await serveFile('p', 'application/octet-stream', makePng(16));
      await openViewer(page, { name: 'photo.png', src: png });
      await until(
        () => page.evaluate(() => document.querySelector('.viewer-image img')?.naturalWidth === 16),
        'the image',
      );
      await page.keyboard.press('Escape');

      await control('DELETE', '/__test/requests');
      const requests = [];
      page.on('request', (r) => requests.push(r.url()));
      await openViewer(page, { name: 'secret.txt', src: '/etc/passwd' });
      await page.waitForSelector('.viewer-error');
      assert((await viewerText(page)).includes('无法读取本地文件：'), 'the local-path error');
      await page.waitForTimeout(200);
      expectEqual(
        requests.filter((u) => /passwd/.test(u)),
        [],
        'requests for the path',
      );
      await page.keyboard.press('Escape');

      const url = await serveFile('late.txt', 'text/plain', 'finally here');
      await control('POST', '/__test/fault', {
        path: new URL(url).pathname,
        status: 404,
        body: 'no',
      });
      await openViewer(page, { name: 'late.txt', src: url });
      await page.waitForSelector('.viewer-error');
      assert((await viewerText(page)).includes('请求失败（HTTP 404）'), 'the 404 text');
      await page.click('.viewer-error button');
      await until(
        async () =>
          (await page.$('.viewer-text')) &&
          (await page.innerText('.viewer-text')) === 'finally here',
        'the retry',
      );
      await close();
    },
  ],
]);

await browser.close();
await testPage.close();
