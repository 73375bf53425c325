// Word documents and presentations in the file viewer, rendered inside the sandboxed document
// frame: a hostile document runs nothing and reaches nothing, slides are numbered and scaled,
// and the size limits hold before anything is read.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeCalls } from './fake-bridge.mjs';
import { makeDocx } from './fixtures.mjs';
import { assert, distDir, expectEqual, poll, runCases, serveStatic } from './harness.mjs';
import { MIB, WAIT, placeholder, shot, withViewer } from './preview-viewer.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const office = (name) => readFileSync(path.join(here, '..', 'tests', 'fixtures', 'office', name));
const site = await serveStatic(distDir());
const options = { site: site.url };

/** A symbol whose font name tries to close the attribute and add an element with a handler. */
const SYMBOL_PAYLOAD =
  '<w:p><w:r><w:sym w:font="&quot;&gt;&lt;img src=x onerror=&quot;top.__docMarker=1;window.__docMarker=1&quot;&gt;" w:char="F04A"/></w:r>' +
  '<w:r><w:t>&lt;img src=x onerror="top.__docMarker=1"&gt;</w:t></w:r></w:p>';

/** The document frame of the page, once it is there. */
async function docFrame(page) {
  const element = await page.waitForSelector('iframe[src$="/docframe.html"]', {
    state: 'attached',
    timeout: WAIT,
  });
  return { element, frame: await element.contentFrame() };
}

await runCases([
  [
    'a hostile Word document runs nothing, reaches nothing and hands only its web link out',
    async () => {
      const docx = await makeDocx('Quarterly numbers are up.', SYMBOL_PAYLOAD);
      await withViewer(
        { 'hostile.docx': docx },
        async (v) => {
          await v.open('hostile.docx');
          const status = v.page.getByTestId('preview-status');
          await status.getByText('已渲染').waitFor({ timeout: WAIT });
          const { element, frame } = await docFrame(v.page);
          expectEqual(await element.getAttribute('sandbox'), 'allow-scripts', 'sandbox');
          assert(
            (await frame.evaluate(() => document.body.innerText)).includes('Quarterly numbers'),
            'the document text is shown',
          );
          await frame.click('a:has-text("script link")');
          await frame.click('a:has-text("web link")');
          await poll(
            async () => (await bridgeCalls(v.page, 'plugin:shell|open')).length > 0,
            'the web link to reach the bridge',
          );
          expectEqual(
            (await bridgeCalls(v.page, 'plugin:shell|open')).map((c) => c.args.path),
            ['https://example.test/word'],
            'opened outside',
          );
          expectEqual(
            await v.page.evaluate(() => [window.__docxScript ?? null, window.__docMarker ?? null]),
            [null, null],
            'markers of the page',
          );
          expectEqual(
            await frame.evaluate(() => {
              let parentBridge;
              try {
                parentBridge = typeof window.parent.__VELMARO__;
              } catch (error) {
                parentBridge = error.name;
              }
              return [
                window.__docMarker ?? null,
                '__VELMARO__' in window,
                document.querySelectorAll('img').length,
                window.origin,
                parentBridge,
              ];
            }),
            [null, false, 0, 'null', 'SecurityError'],
            "marker, bridge, injected elements, origin and the page's bridge seen from the frame",
          );
          await shot(v.page, 'docx');
        },
        options,
      );
    },
  ],
  [
    'a password-protected Word file (a compound file) gets the placeholder with the reason',
    () =>
      withViewer(
        { 'locked.docx': office('encrypted.docx') },
        async (v) => {
          await v.open('locked.docx');
          await placeholder(v.page, '无法预览该文档');
          await v.page
            .getByText('文件可能已损坏、被加密，或不是有效的 .docx：')
            .waitFor({ timeout: WAIT });
        },
        options,
      ),
  ],
  [
    'a presentation: every slide numbered once, scaled to the pane',
    () =>
      withViewer(
        { 'slides.pptx': office('slides.pptx') },
        async (v) => {
          await v.open('slides.pptx');
          const count = v.page.getByTestId('ppt-count');
          await count.getByText(/^\d+ 页$/).waitFor({ timeout: WAIT });
          const slides = Number.parseInt(await count.innerText(), 10);
          assert(slides > 0, `slides counted: ${slides}`);
          const { frame } = await docFrame(v.page);
          const shown = await frame.evaluate(() => ({
            labels: [...document.querySelectorAll('.fv-ppt-page-no')].map((l) => l.textContent),
            width: document.documentElement.clientWidth,
            zoom: Number(document.getElementById('document').style.zoom),
          }));
          expectEqual(
            shown.labels,
            Array.from({ length: slides }, (_, i) => `${i + 1} / ${slides}`),
            'labels',
          );
          const expected = Math.min(1.6, Math.max(0.3, (shown.width - 48) / 1280));
          assert(Math.abs(shown.zoom - expected) < 0.001, `zoom ${shown.zoom} vs ${expected}`);
          await shot(v.page, 'pptx');
        },
        options,
      ),
  ],
  [
    'a 35 MiB presentation gets the size placeholder without being read',
    () =>
      withViewer(
        { 'huge.pptx': 35 * MIB },
        async (v) => {
          await v.open('huge.pptx');
          await placeholder(v.page, '文件过大，无法预览');
          await v.page.getByText('演示文稿体积超过 30.00 MB').waitFor({ timeout: WAIT });
          expectEqual(await bridgeCalls(v.page, 'fv_read_binary'), [], 'reads');
        },
        options,
      ),
  ],
]);
await site.close?.();
