// The spreadsheet preview in chromium over the real command handlers: a large sheet cut to its
// first rows and columns, a merged header, a chart drawn from its cells, sheet tabs, an encrypted
// and a bomb workbook refused, the parsing worker gone with the tab, and a workbook carrying
// prototype keys that leaves the page untouched.
import { createRequire } from 'node:module';
import { distDir, expectEqual, poll, runCases, serveStatic } from './harness.mjs';
import { WAIT, placeholder, shot, withViewer as withViewerAt } from './preview-viewer.mjs';
import { bigWorkbook, chartXml, SALES, withDrawing, workbook, zipBomb } from './sheet-fixtures.mjs';

const site = await serveStatic(distDir());
const withViewer = (files, fn, options = {}) =>
  withViewerAt(files, fn, { site: site.url, ...options });
const XLSX = createRequire(import.meta.url)('xlsx');

/** A password-protected package as the office programs write it: a compound file of two streams. */
function encryptedWorkbook() {
  const cfb = XLSX.CFB.utils.cfb_new();
  XLSX.CFB.utils.cfb_add(
    cfb,
    '/EncryptionInfo',
    Buffer.from([4, 0, 4, 0, 0x40, 0, 0, 0, ...Array(120).fill(1)]),
  );
  XLSX.CFB.utils.cfb_add(cfb, '/EncryptedPackage', Buffer.alloc(5000, 7));
  return XLSX.CFB.write(cfb, { type: 'buffer' });
}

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
    'a 5000 × 300 sheet shows 2000 rows and 200 columns, the notice and the mark; the merged header spans four',
    () => {
      const big = XLSX.read(bigWorkbook(5000, 300), { type: 'buffer' });
      big.Sheets.Sheet1['!merges'] = [XLSX.utils.decode_range('A1:D1')];
      const bytes = XLSX.write(big, { type: 'buffer', bookType: 'xlsx' });
      return withViewer({ 'big.xlsx': bytes }, async (v) => {
        await v.open('big.xlsx');
        await v.page.getByText('表格过大，仅显示前 2000 行、前 200 列').waitFor({ timeout: WAIT });
        expectEqual(
          await v.page.getByTestId('sheet-summary').innerText(),
          'Sheet1 · 200 列 · 5000 行',
          'toolbar',
        );
        await status(v.page).getByText('5000 行（已截断）').waitFor({ timeout: WAIT });
        await status(v.page).getByText('1 个工作表').waitFor({ timeout: WAIT });
        expectEqual(
          await grid(v.page).evaluate((g) => [
            g.getAttribute('aria-rowcount'),
            g.getAttribute('aria-colcount'),
          ]),
          ['2000', '200'],
          'kept rows and columns',
        );
        const header = cell(v.page, 0, 0);
        expectEqual(await header.getAttribute('aria-colspan'), '4', 'merged header span');
        expectEqual(await cell(v.page, 0, 1).count(), 0, 'covered header cells');
        const widths = await grid(v.page).evaluate((g) =>
          ['0', '4'].map(
            (c) => g.querySelector(`[data-r="0"][data-c="${c}"]`).getBoundingClientRect().width,
          ),
        );
        expectEqual(widths[0], widths[1] * 4, 'the merged cell is four columns wide');
        await shot(v.page, 'sheet-big');
        await grid(v.page).evaluate((g) => g.scrollTo(g.scrollWidth, g.scrollHeight));
        await cell(v.page, 1999, 199).waitFor({ timeout: WAIT });
        expectEqual(await cell(v.page, 1999, 199).innerText(), 'r1999c199', 'last kept cell');
        expectEqual(await cell(v.page, 1999, 200).count(), 0, 'no 201st column');
        await grid(v.page).getByText('1999', { exact: true }).first().waitFor({ timeout: WAIT });
        await shot(v.page, 'sheet-big-end');
      });
    },
  ],
  [
    'a bar chart draws four bars from the cells it names, tabs switch sheets, an empty sheet says so',
    async () => {
      const book = workbook([
        ['Sheet1', SALES],
        ['空表', []],
      ]);
      const chart = chartXml({
        title: '各区销量',
        series: [
          {
            nameRef: 'Sheet1!$B$1',
            catRef: 'Sheet1!$A$2:$A$5',
            valRef: 'Sheet1!$B$2:$B$5',
            vals: [1, 1, 1, 1],
          },
        ],
      });
      const pictures = await withDrawing(workbook([['Sheet1', SALES]]), [], { picture: true });
      return withViewer(
        { 'sales.xlsx': await withDrawing(book, [chart]), 'pictures.xlsx': pictures },
        async (v) => {
          await v.open('sales.xlsx');
          const card = v.page.getByTestId('chart-card');
          await card.getByText('各区销量').waitFor({ timeout: WAIT });
          const heights = await card
            .getByTestId('chart-bar')
            .evaluateAll((bars) => bars.map((b) => Number(b.getAttribute('height'))));
          expectEqual(heights.length, 4, 'bars');
          // 12, 30, 7 and 21 on an axis to 40: proportional heights, not the cached ones.
          expectEqual(
            heights.map((h) => Math.round((h / heights[1]) * 30)),
            [12, 30, 7, 21],
            'bar heights in proportion to the cells',
          );
          await card.getByText('Sales').first().waitFor({ timeout: WAIT });
          await shot(v.page, 'sheet-chart');
          await status(v.page).getByText('2 个工作表').waitFor({ timeout: WAIT });
          await v.page.getByRole('tab', { name: '空表' }).click();
          await v.page.getByText('该工作表为空').waitFor({ timeout: WAIT });
          expectEqual(
            await v.page.getByTestId('sheet-charts').count(),
            0,
            'no charts on the empty sheet',
          );
          await v.open('pictures.xlsx');
          await cell(v.page, 1, 0).getByText('north').waitFor({ timeout: WAIT });
          expectEqual(
            await v.page.getByTestId('sheet-charts').count(),
            0,
            'pictures make no chart section',
          );
        },
      );
    },
  ],
  [
    'an encrypted workbook and a ZIP bomb are refused with their messages',
    () =>
      withViewer({ 'locked.xlsx': encryptedWorkbook(), 'bomb.xlsx': zipBomb(6) }, async (v) => {
        await v.open('locked.xlsx');
        await placeholder(v.page, '无法预览该表格');
        await v.page.getByText('password-protected').waitFor({ timeout: WAIT });
        await v.open('bomb.xlsx');
        await placeholder(v.page, '无法预览该表格');
        await v.page
          .getByText('文件解压后超过 512 MB，为避免占用过多内存已停止预览。')
          .waitFor({ timeout: WAIT });
        await shot(v.page, 'sheet-bomb');
      }),
  ],
  [
    'closing the tab while the workbook is parsed ends its worker',
    () =>
      withViewer({ 'big.xlsx': bigWorkbook(5000, 300) }, async (v) => {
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
        await v.page
          .getByRole('tab', { name: '__proto__' })
          .or(v.page.getByText('__proto__ · 2 列'))
          .first()
          .waitFor({ timeout: WAIT });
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
