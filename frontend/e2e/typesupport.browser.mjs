// Type support of the file viewer's editor in chromium over the real command handlers
// (velmaro-call behind the page bridge), on a small project whose declarations come from real
// packages on disk.
import { tmpdir } from 'node:os';
import path from 'node:path';
import { distDir, launchBrowser, loopbackOnly, runCases, serveStatic } from './harness.mjs';
import { nativeBridge } from './native-bridge.mjs';
import { typeProject, wordPoint } from './typesupport-project.mjs';

const WAIT = 60000;
const site = await serveStatic(distDir());

async function poll(what, fn) {
  const until = Date.now() + WAIT;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const wordAt = (page, word, nth) => page.evaluate(wordPoint, [word, nth]);

/** Hovers a token until its hover shows `expected` (the declarations arrive asynchronously). */
async function hoverShows(page, text, nth, expected) {
  let seen = '';
  await poll(`hover on ${text} to show ${expected}`, async () => {
    await page.mouse.move(5, 5);
    const at = await wordAt(page, text, nth);
    if (!at) return false;
    await page.mouse.move(at.x, at.y);
    for (let i = 0; i < 15; i++) {
      await new Promise((r) => setTimeout(r, 200));
      seen = await page
        .locator('.monaco-hover')
        .evaluateAll((els) => els.map((e) => e.innerText).join('\n'))
        .catch(() => '');
      if (seen.includes(expected)) return true;
    }
    return false;
  }).catch((e) => {
    throw new Error(`${e.message}; hover text: ${seen}`);
  });
}

const { root, reactTypes, useStateLine } = typeProject();

await runCases([
  [
    'a TSX file gets its packages, aliases and globals; Ctrl+click opens the real declaration',
    async () => {
      const b = await launchBrowser();
      const net = await loopbackOnly(b.context);
      const bridge = await nativeBridge(b.context, { label: 'fileviewer' });
      await b.context.addInitScript(
        (list) => {
          localStorage.setItem('quorvel.language', 'zh-CN');
          localStorage.setItem('quorvel:fileviewer:recent-dirs', JSON.stringify(list));
        },
        [root],
      );
      const page = await b.context.newPage();
      try {
        await page.setViewportSize({ width: 1400, height: 900 });
        await page.goto(`${site.url}/#/fileviewer`);
        await page.getByTestId('workspace-button').click({ timeout: WAIT });
        await page.getByRole('menuitem').filter({ hasText: root }).click();
        const src = page.locator(`[role=treeitem][data-path="${path.join(root, 'src')}"]`);
        await src.click({ timeout: WAIT });
        await page
          .locator(`[role=treeitem][data-path="${path.join(root, 'src', 'App.tsx')}"]`)
          .click({ timeout: WAIT });
        await poll('the text of App.tsx', () => wordAt(page, 'useState', 1));

        await hoverShows(page, 'useState', 1, 'useState<number>(initialState: number');
        await hoverShows(page, '"x"', 0, '2345');
        await hoverShows(page, 'Button', 2, 'ButtonProps');
        await hoverShows(page, 'FIXTURE_GLOBAL', 0, 'answer: number');
        await page.screenshot({ path: path.join(tmpdir(), 'velmaro-typesupport.png') });

        await page.mouse.move(5, 5);
        const at = await wordAt(page, 'useState', 1);
        await page.keyboard.down('Control');
        await page.mouse.click(at.x, at.y);
        await page.keyboard.up('Control');
        await page.getByRole('tab').filter({ hasText: 'index.d.ts' }).waitFor({ timeout: WAIT });
        await page.getByText(`第 ${useStateLine} 行`).waitFor({ timeout: WAIT });
        const reads = bridge.log.filter((c) => c.cmd === 'fv_read_file').map((c) => c.args.path);
        if (!reads.includes(reactTypes))
          throw new Error(`the real declaration was not read: ${JSON.stringify(reads)}`);
        net.check();
      } catch (e) {
        await page.screenshot({ path: path.join(tmpdir(), 'velmaro-typesupport-failed.png') });
        throw e;
      } finally {
        await page.close();
        await bridge.close();
        await b.close();
      }
    },
  ],
]);
await site.close();
