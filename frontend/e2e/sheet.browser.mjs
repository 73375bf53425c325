// The spreadsheet preview in chromium over the real command handlers: a large sheet cut to its
// first rows and columns, a merged header, a chart drawn from its cells, sheet tabs, an encrypted
// and a bomb workbook refused, the parsing worker gone with the tab, and a workbook carrying
// prototype keys that leaves the page untouched.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { distDir, expectEqual, poll, runCases, serveStatic } from './harness.mjs';
import { WAIT, placeholder, shot, withViewer as withViewerAt } from './preview-viewer.mjs';
import { bigWorkbook, SALES, workbook, zipBomb } from './sheet-fixtures.mjs';

const site = await serveStatic(distDir());
const withViewer = (files, fn, options = {}) =>
  withViewerAt(files, fn, { site: site.url, ...options });
const officeDir = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  '../tests/fixtures/office',
);
const office = (name) => readFileSync(path.join(officeDir, name));

/** A SpreadsheetML workbook whose sheet, properties and styles are named "__proto__". */
const POLLUTING = `<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:o="urn:schemas-microsoft-com:office:office"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet" xmlns:dt="uuid:C2F41010-65B3-11d1-A29F-00AA00C14882">
 <DocumentProperties xmlns="urn:schemas-microsoft-com:office:office"><__proto__>polluted</__proto__></DocumentProperties>
 <CustomDocumentProperties xmlns="urn:schemas-microsoft-com:office:office">
  <__proto__ dt:dt="string">polluted</__proto__><polluted dt:dt="string">yes</polluted>
 </CustomDocumentProperties>
 <Styles><Style ss:ID="__proto__"><Font ss:Bold="1"/></Style></Styles>
 <Worksheet ss:Name="__proto__"><Table>
  <Row><Cell ss:StyleID="__proto__"><Data ss:Type="String">constructor</Data></Cell><Cell><Data ss:Type="String">toString</Data></Cell></Row>
  <Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>`;

const grid = (page) => page.getByTestId('sheet-grid');
const cell = (page, r, c) => grid(page).locator(`[data-r="${r}"][data-c="${c}"]`);
const status = (page) => page.getByTestId('preview-status');

await runCases([
  [
    'a sheet of 5000 rows shows 2000, the notice and the mark; the merged header spans four; 300 columns show 200',
    () =>
      withViewer(
        { 'rows.xlsx': office('rows-5000.xlsx'), 'wide.xlsx': office('columns-300.xlsx') },
        async (v) => {
          await v.open('rows.xlsx');
          await v.page
            .getByText('表格过大，仅显示前 2000 行', { exact: true })
            .waitFor({ timeout: WAIT });
          expectEqual(
            await v.page.getByTestId('sheet-summary').innerText(),
            'Sheet1 · 4 列 · 5001 行',
            'toolbar',
          );
          await status(v.page).getByText('5001 行（已截断）').waitFor({ timeout: WAIT });
          await status(v.page).getByText('1 个工作表').waitFor({ timeout: WAIT });
          expectEqual(await grid(v.page).getAttribute('aria-rowcount'), '2000', 'kept rows');
          const header = cell(v.page, 0, 0);
          expectEqual(await header.innerText(), 'Merged header', 'header text');
          expectEqual(await header.getAttribute('aria-colspan'), '4', 'merged header span');
          expectEqual(await cell(v.page, 0, 1).count(), 0, 'covered header cells');
          const [merged, one] = await grid(v.page).evaluate((g) =>
            ['[data-r="0"][data-c="0"]', '[data-r="1"][data-c="3"]'].map(
              (q) => g.querySelector(q).getBoundingClientRect().width,
            ),
          );
          if (Math.abs(merged - 4 * one) > 1)
            throw new Error(`merged width ${merged}, column ${one}`);
          await shot(v.page, 'sheet-rows');
          await grid(v.page).evaluate((g) => g.scrollTo(0, g.scrollHeight));
          await cell(v.page, 1999, 0).waitFor({ timeout: WAIT });
          expectEqual(await cell(v.page, 1999, 0).innerText(), '1999', 'last kept row');
          expectEqual(await cell(v.page, 2000, 0).count(), 0, 'no 2001st row');

          await v.open('wide.xlsx');
          await v.page
            .getByText('表格过宽，仅显示前 200 列', { exact: true })
            .waitFor({ timeout: WAIT });
          expectEqual(await grid(v.page).getAttribute('aria-colcount'), '200', 'kept columns');
          await status(v.page).getByText('3 行', { exact: true }).waitFor({ timeout: WAIT });
          await grid(v.page).evaluate((g) => g.scrollTo(g.scrollWidth, 0));
          expectEqual(await cell(v.page, 0, 199).innerText(), 'R1C200', 'last kept column');
          expectEqual(await cell(v.page, 0, 200).count(), 0, 'no 201st column');
        },
      ),
  ],
  [
    'a bar chart draws four bars from its cells under its formula title; tabs switch sheets; pictures make no chart',
    () => {
      const tabs = workbook([
        ['Sheet1', SALES],
        ['空表', []],
      ]);
      const files = {
        'chart.xlsx': office('chart-bar.xlsx'),
        'pictures.xlsx': office('pictures-only.xlsx'),
        'tabs.xlsx': tabs,
      };
      return withViewer(files, async (v) => {
        await v.open('chart.xlsx');
        const card = v.page.getByTestId('chart-card');
        await card.getByRole('heading', { name: 'Sales' }).waitFor({ timeout: WAIT });
        const heights = await card
          .getByTestId('chart-bar')
          .evaluateAll((bars) => bars.map((b) => Number(b.getAttribute('height'))));
        // The cells hold 10, 25, 17 and 31 (the file carries no cached points).
        expectEqual(
          heights.map((h) => Math.round((h / heights[3]) * 31)),
          [10, 25, 17, 31],
          'bar heights in proportion to the cells',
        );
        await shot(v.page, 'sheet-chart');
        await v.open('tabs.xlsx');
        await status(v.page).getByText('2 个工作表').waitFor({ timeout: WAIT });
        await v.page.getByRole('tab', { name: '空表' }).click();
        await v.page.getByText('该工作表为空').waitFor({ timeout: WAIT });
        await v.page.getByRole('tab', { name: 'Sheet1', exact: true }).click();
        await cell(v.page, 4, 0).getByText('west').waitFor({ timeout: WAIT });
        await v.open('pictures.xlsx');
        await v.page.getByTestId('excel-preview').waitFor({ timeout: WAIT });
        await poll(
          async () => (await v.page.getByTestId('preview-loading').count()) === 0,
          'loading ends',
        );
        expectEqual(await v.page.getByTestId('sheet-charts').count(), 0, 'no chart section');
      });
    },
  ],
  [
    'an encrypted workbook and a ZIP bomb are refused with their messages',
    () =>
      withViewer(
        { 'locked.xlsx': office('encrypted.xlsx'), 'bomb.xlsx': zipBomb(6) },
        async (v) => {
          await v.open('locked.xlsx');
          await placeholder(v.page, '无法预览该表格');
          await v.page.getByText(/password/i).waitFor({ timeout: WAIT });
          await v.open('bomb.xlsx');
          await placeholder(v.page, '无法预览该表格');
          await v.page
            .getByText('文件解压后超过 512 MB，为避免占用过多内存已停止预览。')
            .waitFor({ timeout: WAIT });
          await shot(v.page, 'sheet-bomb');
        },
      ),
  ],
  [
    'closing the tab while the workbook is parsed ends its worker',
    () =>
      withViewer({ 'big.xlsx': bigWorkbook(3000, 200) }, async (v) => {
        const started = new Promise((resolve) => v.page.once('worker', resolve));
        await v.open('big.xlsx');
        await started;
        await v.page.getByTestId('preview-loading').waitFor({ timeout: WAIT });
        await v.page
          .getByRole('tab')
          .filter({ hasText: 'big.xlsx' })
          .getByRole('button', { name: '关闭 (Ctrl+W)' })
          .click();
        await poll(() => v.page.workers().length === 0, 'no worker left');
        expectEqual(await v.page.getByTestId('excel-preview').count(), 0, 'preview gone');
      }),
  ],
  [
    'a workbook carrying prototype keys leaves the page untouched',
    () =>
      withViewer({ 'polluting.xls': POLLUTING }, async (v) => {
        const before = await v.page.evaluate(() =>
          Object.getOwnPropertyNames(Object.prototype).sort(),
        );
        await v.open('polluting.xls');
        await cell(v.page, 0, 0).getByText('constructor').waitFor({ timeout: WAIT });
        expectEqual(
          await v.page.getByTestId('sheet-summary').innerText(),
          '__proto__ · 2 列 · 2 行',
          'the sheet keeps its name',
        );
        expectEqual(
          await v.page.evaluate(() => Object.getOwnPropertyNames(Object.prototype).sort()),
          before,
          'Object.prototype',
        );
        expectEqual(await v.page.evaluate(() => ({}).polluted ?? null), null, 'inherited field');
      }),
  ],
]);
await site.close?.();
