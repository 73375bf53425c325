// The file viewer's document previews in chromium over the real command handlers (velmaro-call
// behind the page bridge): placeholders and their buttons, the size limits, Markdown, images and
// PDFs, on files made in temporary folders.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { bridgeCalls } from './fake-bridge.mjs';
import { distDir, expectEqual, poll, runCases, serveStatic } from './harness.mjs';
import { makePdf, makePng, makeTiff } from './preview-fixtures.mjs';
import { MIB, WAIT, placeholder, shot, withViewer as withViewerAt } from './preview-viewer.mjs';

const site = await serveStatic(distDir());
const office = (name) => readFileSync(new URL(`../tests/fixtures/office/${name}`, import.meta.url));
/** The office parser's workers still running in the page. */
const officeWorkers = (page) => page.workers().filter((w) => w.url().includes('officeWorker'));

const withViewer = (files, fn, prepare) => withViewerAt(files, fn, { prepare, site: site.url });

await runCases([
  [
    'a program and a drawing get the placeholder, whose buttons reach the desktop',
    () =>
      withViewer(
        { 'tool.exe': Buffer.from([0x4d, 0x5a, 0, 0, 3, 0]), 'plan.dwg': Buffer.from([0, 1, 2]) },
        async (v, root) => {
          for (const name of ['plan.dwg', 'tool.exe']) {
            await v.open(name);
            await placeholder(v.page, '该格式暂不支持预览');
          }
          await shot(v.page, 'placeholder');
          await v.page.getByRole('button', { name: '用外部程序打开' }).click();
          await poll(
            () => v.bridge.opened().includes(path.join(root, 'tool.exe')),
            'the file opened outside',
          );
          await v.page.getByRole('button', { name: '在资源管理器中显示' }).click();
          await poll(() => v.bridge.opened().includes(root), 'its folder shown');
        },
      ),
  ],
  [
    'a 25 MiB page gets the size placeholder without allowing its folder',
    () =>
      withViewer({ 'big.html': 25 * MIB }, async (v) => {
        await v.open('big.html');
        await placeholder(v.page, '文件过大，无法预览');
        await v.page.getByText('HTML 预览上限为 20 MB').waitFor({ timeout: WAIT });
        expectEqual(await bridgeCalls(v.page, 'fv_preview_allow_root'), [], 'allow-root calls');
      }),
  ],
  [
    'Markdown: no script runs, tables and fences render, a link leaves the page alone',
    () =>
      withViewer(
        {
          'doc.md':
            '# 标题\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nconst x = 1;\n```\n\n' +
            '<script>window.ran = true</script><img src="x.png" onerror="window.ran = true">\n\n' +
            '[other](other.md) [web](https://example.org/)\n',
        },
        async (v) => {
          await v.open('doc.md');
          const preview = v.page.getByTestId('markdown-preview');
          await preview.locator('table td').first().waitFor({ timeout: WAIT });
          expectEqual(
            await preview.locator('span.hljs-keyword').first().innerText(),
            'const',
            'fence',
          );
          await shot(v.page, 'markdown');
          const url = v.page.url();
          await preview.getByText('other').click();
          await preview.getByText('web').click();
          await poll(
            async () => (await bridgeCalls(v.page, 'plugin:shell|open')).length > 0,
            'web link opened',
          );
          expectEqual(
            await bridgeCalls(v.page, 'plugin:shell|open'),
            [{ cmd: 'plugin:shell|open', args: { path: 'https://example.org/' } }],
            'links opened outside',
          );
          expectEqual(v.page.url(), url, 'page address');
          expectEqual(await v.page.evaluate(() => window.ran ?? false), false, 'script ran');
          await preview.getByRole('button', { name: '编辑' }).click();
          await v.page.getByText('编辑中').waitFor({ timeout: WAIT });
          await v.page.getByRole('button', { name: '预览' }).click();
          await preview.locator('table').waitFor({ timeout: WAIT });
        },
      ),
  ],
  [
    'images: a PNG fits its pane, a TIFF cannot be decoded',
    () =>
      withViewer({ 'wide.png': makePng(3000, 200), 'scan.tiff': makeTiff() }, async (v) => {
        await v.open('wide.png');
        const status = v.page.getByTestId('preview-status');
        await status.getByText('3000 × 200').waitFor({ timeout: WAIT });
        const fitted = await v.page.getByTestId('image-percent').innerText();
        await shot(v.page, 'image');
        await v.page.getByRole('button', { name: '实际大小 (100%)' }).click();
        expectEqual(await v.page.getByTestId('image-percent').innerText(), '100%', 'actual size');
        if (!(Number.parseInt(fitted, 10) < 100)) throw new Error(`fit did not shrink: ${fitted}`);
        await v.open('scan.tiff');
        await placeholder(v.page, '无法预览该图片');
        await v.page.getByText('当前环境无法解码该图片格式').waitFor({ timeout: WAIT });
      }),
  ],
  [
    'PDF: twelve pages with page input; encrypted, damaged and too large files are refused',
    () => {
      const pdf = makePdf(12);
      const files = { 'book.pdf': pdf, 'cut.pdf': pdf.subarray(0, 200), 'huge.pdf': 60 * MIB };
      const encrypt = (root) =>
        execFileSync('qpdf', [
          '--encrypt',
          'secret',
          'secret',
          '256',
          '--',
          path.join(root, 'book.pdf'),
          path.join(root, 'locked.pdf'),
        ]);
      return withViewer(
        files,
        async (v) => {
          await v.open('book.pdf');
          const count = v.page.getByTestId('pdf-count');
          await count.getByText('/ 12').waitFor({ timeout: WAIT });
          const input = v.page.getByRole('textbox', { name: '页码' });
          await shot(v.page, 'pdf');
          await input.fill('999');
          await input.press('Enter');
          await v.page
            .getByTestId('preview-status')
            .getByText('第 12 / 12 页')
            .waitFor({ timeout: WAIT });
          await input.fill('abc');
          await input.press('Enter');
          expectEqual(await input.inputValue(), '12', 'restored page number');
          await v.page.getByRole('button', { name: '上一页' }).click();
          await v.page
            .getByTestId('preview-status')
            .getByText('第 11 / 12 页')
            .waitFor({ timeout: WAIT });

          for (const name of ['locked.pdf', 'cut.pdf']) {
            await v.open(name);
            await placeholder(v.page, '无法预览该 PDF');
          }
          await v.open('huge.pdf');
          await placeholder(v.page, '无法预览该 PDF');
          await v.page.getByText('超过预览上限 50 MB').waitFor({ timeout: WAIT });
        },
        encrypt,
      );
    },
  ],
  [
    'legacy Word and PowerPoint files show their text; a .docx named .doc is refused',
    () =>
      withViewer(
        {
          'report.doc': office('doc-table.doc'),
          'chinese.doc': office('doc-chinese.doc'),
          'slides.ppt': office('slides.ppt'),
          'renamed.doc': office('plain.docx'),
        },
        async (v) => {
          await v.open('report.doc');
          const doc = v.page.getByTestId('doc-preview');
          await doc.locator('td').filter({ hasText: 'Alice' }).waitFor({ timeout: WAIT });
          expectEqual(
            await doc
              .locator('tr')
              .evaluateAll((rows) =>
                rows.map((r) => [...r.querySelectorAll('td')].map((c) => c.textContent)),
              ),
            [['Name', 'Score'], ['Alice', '90'], ['After the table']],
            'table rows',
          );
          await doc.getByText('1 段').waitFor({ timeout: WAIT });
          await doc.getByText('1 表').waitFor({ timeout: WAIT });
          await v.page.getByTestId('preview-status').getByText('已渲染').waitFor({ timeout: WAIT });
          await v.open('chinese.doc');
          await doc
            .getByText('第二段：下一步计划在华东地区开设三家门店。')
            .waitFor({ timeout: WAIT });
          await shot(v.page, 'doc');
          // The worker ends once it has answered.
          await poll(() => officeWorkers(v.page).length === 0, 'the .doc worker ended');

          await v.open('slides.ppt');
          const slides = v.page.getByTestId('ppt-slide');
          await slides.nth(3).waitFor({ timeout: WAIT });
          expectEqual(
            await slides.locator('h2').allInnerTexts(),
            ['Click to edit the title text format', '年度回顾', 'Roadmap 2027', '谢谢观看'],
            'slide titles',
          );
          await slides.nth(1).getByText('2 / 4').waitFor({ timeout: WAIT });
          await v.page.getByTestId('preview-status').getByText('4 页').waitFor({ timeout: WAIT });
          await slides.nth(1).scrollIntoViewIfNeeded();
          await shot(v.page, 'ppt');
          await poll(() => officeWorkers(v.page).length === 0, 'the .ppt worker ended');

          await v.open('renamed.doc');
          await placeholder(v.page, '无法预览该文档');
          await v.page
            .getByText('文件可能已损坏、被加密，或不是有效的 .doc：未能从该文档中解析出文本内容。')
            .waitFor({ timeout: WAIT });
        },
      ),
  ],
]);
await site.close?.();
