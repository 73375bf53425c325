// DXF drawings in the file viewer (WebGL through chromium's software rasteriser): measuring,
// layers, a drawing without entities, the system font and its failures, the theme.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { bridgeCalls } from './fake-bridge.mjs';
import { assert, distDir, expectEqual, poll, runCases, serveStatic } from './harness.mjs';
import { WAIT, WEBGL_ARGS, folder, placeholder, shot, withViewer } from './preview-viewer.mjs';

const site = await serveStatic(distDir());
// Software WebGL draws every pixel on the processor: a smaller page keeps the suite quick on a
// busy machine.
const VIEWER = { site: site.url, args: WEBGL_ARGS, viewport: { width: 1024, height: 680 } };

/** DXF text of group code / value pairs. */
const pairs = (...items) => items.map((v) => String(v)).join('\n') + '\n';
const line = (layer, [x1, y1], [x2, y2]) =>
  pairs(0, 'LINE', 8, layer, 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
const text = (layer, [x, y], value) =>
  pairs(0, 'TEXT', 8, layer, 10, x, 20, y, 30, 0, 40, 1, 1, value);
const layerTable = (names) =>
  pairs(0, 'SECTION', 2, 'TABLES', 0, 'TABLE', 2, 'LAYER', 70, names.length) +
  names.map((n, i) => pairs(0, 'LAYER', 2, n, 70, 0, 62, i + 1, 6, 'CONTINUOUS')).join('') +
  pairs(0, 'ENDTAB', 0, 'ENDSEC');
const header = pairs(0, 'SECTION', 2, 'HEADER', 9, '$ACADVER', 1, 'AC1009', 0, 'ENDSEC');
function drawing(layers, entities) {
  return (
    header +
    layerTable(layers) +
    pairs(0, 'SECTION', 2, 'ENTITIES') +
    entities.join('') +
    pairs(0, 'ENDSEC', 0, 'EOF')
  );
}
/** The four sides of a square of side `side` around `center`, on `layer`. */
function square(layer, [cx, cy], side) {
  const h = side / 2;
  const c = [
    [cx - h, cy - h],
    [cx + h, cy - h],
    [cx + h, cy + h],
    [cx - h, cy + h],
  ];
  return c.map((p, i) => line(layer, p, c[(i + 1) % 4]));
}

const LAYERED = drawing(
  ['WALLS', 'DOORS', 'NOTES'],
  [line('WALLS', [0, 0], [10, 0]), line('DOORS', [0, 2], [10, 2]), line('NOTES', [0, 4], [10, 6])],
);
const WITH_TEXT = drawing(['0'], [line('0', [0, 0], [10, 5]), text('0', [1, 1], 'Plan 平面图')]);

const status = (page) => page.getByTestId('preview-status');
// A drawing is shown after the system font is read and the drawing built in software WebGL: on a
// busy machine that has taken over a minute.
const rendered = (page) =>
  status(page)
    .getByText('已渲染')
    .waitFor({ timeout: 4 * WAIT });

/** The colour of one pixel of the page, from a 1 × 1 screenshot. */
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  let at = 8;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  // One pixel: every filter leaves it as it is.
  const raw = inflateSync(Buffer.concat(data));
  return [...raw.subarray(1, 4)].map((c) => c.toString(16).padStart(2, '0')).join('');
}

const canvasBox = (page) => page.getByTestId('dxf-area').locator('canvas').boundingBox();

await runCases([
  [
    'layers: one hidden, "反选" leaves only that one; the theme repaints without reading again; a drawing without entities says so',
    () =>
      withViewer(
        { 'layers.dxf': LAYERED, 'empty.dxf': header + layerTable(['0']) + pairs(0, 'EOF') },
        async (v) => {
          await v.open('layers.dxf');
          await rendered(v.page);
          const panel = v.page.getByTestId('dxf-layers');
          await panel.getByRole('checkbox').nth(1).uncheck();
          await panel.getByRole('button', { name: '反选' }).click();
          const checks = await panel
            .getByRole('checkbox')
            .evaluateAll((boxes) => boxes.map((b) => b.checked));
          expectEqual(checks, [false, true, false], 'visible layers');
          await v.page
            .getByTestId('dxf-layer-count')
            .getByText('3 个图层 · 隐藏 2')
            .waitFor({ timeout: WAIT });
          await status(v.page).getByText('范围 10.0 × 6.00').waitFor({ timeout: WAIT });
          await shot(v.page, 'dxf');

          const box = await canvasBox(v.page);
          const corner = [Math.round(box.x + 3), Math.round(box.y + box.height - 3)];
          expectEqual(await pixel(v.page, ...corner), 'ffffff', 'light background');
          await v.page.emulateMedia({ colorScheme: 'dark' });
          await poll(async () => (await pixel(v.page, ...corner)) === '141414', 'dark background');
          await shot(v.page, 'dxf-dark');
          expectEqual((await bridgeCalls(v.page, 'fv_read_binary')).length, 1, 'reads');
          expectEqual(await panel.getByRole('checkbox').count(), 3, 'layers after the switch');

          // A drawing of a header and tables only, in a second tab of the same viewer.
          await v.open('empty.dxf');
          await placeholder(v.page, '无法预览该图纸');
          await v.page
            .getByText('该 DXF 未包含可显示的实体（可能只有 HEADER / TABLES，或文件为空）。')
            .waitFor();
        },
        VIEWER,
      ),
  ],
  [
    '(0,0)–(3,4) measures 5.00; a 5 px drag sets no point; Escape steps back',
    () =>
      // The canvas's size decides the drawing: a square fitted so that one unit is 40 pixels and
      // the drawing's (0,0) falls on a whole pixel. The canvas is measured on another drawing
      // first; the square is written before its tab opens, which is when the viewer reads it.
      withViewer(
        { 'probe.dxf': LAYERED, 'measure.dxf': '' },
        async (v, root) => {
          await v.open('probe.dxf');
          await rendered(v.page);
          const size = await canvasBox(v.page);
          const scale = 40;
          const side = size.height / (1.1 * scale);
          const center = [
            (size.width / 2 - Math.floor(size.width / 2)) / scale,
            (Math.ceil(size.height / 2) - size.height / 2) / scale,
          ];
          assert(side / 2 > 4.5, `the canvas is tall enough: ${size.height}`);
          writeFileSync(path.join(root, 'measure.dxf'), drawing(['0'], square('0', center, side)));
          await v.open('measure.dxf');
          await rendered(v.page);
          const box = await canvasBox(v.page);
          expectEqual([box.width, box.height], [size.width, size.height], 'the canvas size');
          const at = ([x, y]) => [
            box.x + Math.floor(box.width / 2) + x * scale,
            box.y + Math.ceil(box.height / 2) - y * scale,
          ];
          const state = (text) => status(v.page).getByText(text).waitFor({ timeout: WAIT });
          // The readout before any drag: a drag pans the view, and every point with it.
          await v.page.mouse.move(...at([1, 1]));
          await poll(
            async () => /X 1\.00\s+Y 1\.00/.test(await status(v.page).innerText()),
            'the cursor readout',
          );
          await v.page.getByRole('button', { name: '测距' }).click();
          await state('测距：点选第一点（Esc 退出）');

          const [x0, y0] = at([0, 0]);
          await v.page.mouse.move(x0, y0);
          await v.page.mouse.down();
          await v.page.mouse.move(x0 + 5, y0, { steps: 5 });
          await v.page.mouse.up();
          await state('测距：点选第一点（Esc 退出）');

          await v.page.mouse.click(...at([0, 0]));
          await state('测距：已选第一点，点选第二点（Esc 取消）');
          await v.page.mouse.click(...at([3, 4]));
          await v.page.getByRole('button', { name: '清除测量 (1)' }).waitFor({ timeout: WAIT });
          expectEqual(
            await v.page.locator('canvas.overlay').getAttribute('aria-label'),
            '5.00',
            'measured',
          );
          await state('测距：点选第一点（Esc 退出）');
          await v.page.mouse.click(...at([1, 1]));
          await shot(v.page, 'dxf-measure');
          await v.page.keyboard.press('Escape');
          await state('测距：点选第一点（Esc 退出）');
          await v.page.keyboard.press('Escape');
          await state('测距 1 段');
          await v.page.getByRole('button', { name: '清除测量 (1)' }).click();
          await state('已渲染');
        },
        VIEWER,
      ),
  ],
  [
    'no system font: two drawings draw without text, the native side asked once',
    () => {
      const windows = folder({ 'Fonts/readme.txt': 'no fonts here' });
      return withViewer(
        { 'a.dxf': WITH_TEXT, 'b.dxf': WITH_TEXT },
        async (v) => {
          for (const name of ['a.dxf', 'b.dxf']) {
            await v.open(name);
            await rendered(v.page);
            const warning = v.page.getByTestId('dxf-font-warning');
            expectEqual(await warning.innerText(), '文字无法显示', 'warning');
            const reason = await warning.getAttribute('title');
            assert(
              reason.startsWith('未找到可用的系统字体（simhei.ttf 不存在；'),
              `the native reason: ${reason}`,
            );
          }
          expectEqual((await bridgeCalls(v.page, 'fv_system_font_info')).length, 1, 'lookups');
          expectEqual(await bridgeCalls(v.page, 'fv_read_system_font'), [], 'font reads');
        },
        { ...VIEWER, env: { WINDIR: windows } },
      );
    },
  ],
  [
    'a font that breaks loading is dropped and the drawing loads again without it',
    () => {
      const windows = folder({});
      mkdirSync(path.join(windows, 'Fonts'));
      writeFileSync(
        path.join(windows, 'Fonts', 'simhei.ttf'),
        Buffer.concat([Buffer.from('true'), Buffer.alloc(60, 0x41)]),
      );
      return withViewer(
        { 'text.dxf': WITH_TEXT },
        async (v) => {
          await v.open('text.dxf');
          await rendered(v.page);
          const warning = v.page.getByTestId('dxf-font-warning');
          expectEqual(await warning.getAttribute('title'), '字体加载失败，文字无法显示', 'reason');
          expectEqual((await bridgeCalls(v.page, 'fv_read_system_font')).length, 1, 'font reads');
        },
        { ...VIEWER, env: { WINDIR: windows } },
      );
    },
  ],
]);
await site.close?.();
