// The note board in chromium against the fake gateway: an empty board, a new note placed and
// edited, drags of 2 px (nothing), 3 px (moved, raised and stored) and beyond the edge (held on
// the board), a resize, and refused changes put back on screen: a colour answered 500, an
// attachment answered 413 (the gateway's body limit), a text save answered 500 (the editor
// reopens with the text, also while another note is being edited), a delete answered 404; a
// stored colour outside the five shows yellow.
// Nothing may leave the loopback interface. With VELMARO_SCREENSHOTS=<dir> the cases also save
// screenshots.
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

const note = (id, fields = {}) => ({
  id,
  content: '',
  attachments: [],
  x: 20,
  y: 20,
  width: 240,
  height: 180,
  color: 'yellow',
  zIndex: 1,
  ...fields,
});

const SEED = {
  settings: { chatFontScale: 100, systemFontScale: 100, userName: 'Ann' },
  notes: [
    note('n1', { content: '买牛奶\n交水费', color: 'orange', zIndex: 4 }),
    note('n 2', { content: '周会纪要', x: 300, y: 40, color: 'blue', zIndex: 2 }),
  ],
};

const requests = async (method, id) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) =>
      r.server === 'gateway' &&
      r.method === method &&
      r.path === `/api/v1/notes${id === undefined ? '' : `/${encodeURIComponent(id)}`}`,
  );

async function openNotes(options = {}) {
  const session = await app.open('/notes', {
    seed: options.seed ?? SEED,
    language: options.language ?? 'zh-CN',
  });
  await session.page.locator('[data-testid="notes-board"]').waitFor({ timeout: 30_000 });
  return session;
}

const card = (page, id) => page.locator(`[data-note="${id}"]`);
const styleOf = (page, id) =>
  card(page, id).evaluate((el) => ({
    left: parseInt(el.style.left, 10),
    top: parseInt(el.style.top, 10),
    width: parseInt(el.style.width, 10),
    height: parseInt(el.style.height, 10),
    z: Number(el.style.zIndex),
    background: el.style.background,
  }));

/** Presses on the note's top bar (left of its swatches) and moves by the given steps. */
async function dragBar(page, id, steps) {
  const bar = await card(page, id).locator('.note-bar').boundingBox();
  const x = bar.x + bar.width - 60;
  const y = bar.y + bar.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const [dx, dy] of steps) await page.mouse.move(x + dx, y + dy);
  await page.mouse.up();
}

await runCases([
  [
    'empty board, a new note placed in the middle and edited; English texts',
    async () => {
      const { page, close } = await openNotes({ seed: { ...SEED, notes: [] } });
      await page.getByText('还没有便签，点右上角新建').waitFor();
      await shot(page, 'notes-empty-zh');
      await page.locator('[data-testid="new-note"]').click();
      const [created] = await poll(async () => {
        const list = await requests('POST');
        return list.length ? list : null;
      }, 'the create');
      const board = await page.locator('[data-testid="notes-board"]').boundingBox();
      expectEqual(
        [created.body.width, created.body.height, created.body.color, created.body.zIndex],
        [280, 220, 'yellow', 1],
        'new note',
      );
      const centred = (board.width - 2 - 280) / 2;
      assert(Math.abs(created.body.x - centred) <= 1, `x ${created.body.x} near ${centred}`);
      const fifth = (board.height - 2) * 0.2;
      assert(Math.abs(created.body.y - fifth) <= 1, `y ${created.body.y} near ${fifth}`);
      const editor = page.locator('[data-note] textarea');
      await editor.waitFor();
      await editor.fill('第一条便签');
      await page.locator('h1').click();
      const id = created.body && (await page.locator('[data-note]').getAttribute('data-note'));
      await poll(async () => (await requests('PUT', id)).length === 1, 'the text saved');
      expectEqual((await requests('PUT', id))[0].body, { content: '第一条便签' }, 'text body');
      await shot(page, 'notes-created-zh');
      await close();

      const en = await openNotes({ language: 'en-US', seed: { ...SEED, notes: [] } });
      await en.page.getByText('No notes yet. Click "New note" at the top right.').waitFor();
      expectEqual(await en.page.getByTestId('new-note').innerText(), 'New note', 'button');
      await en.close();
    },
  ],
  [
    'drags: 2 px nothing, 3 px moved and stored with its new stacking, beyond the edge held; resize held at the minimum',
    async () => {
      const { page, close } = await openNotes();
      await card(page, 'n1').locator('.note-text').waitFor();
      const start = await styleOf(page, 'n1');
      await dragBar(page, 'n1', [
        [1, 0],
        [2, 0],
      ]);
      expectEqual((await styleOf(page, 'n1')).left, start.left, 'after 2 px');
      await dragBar(page, 'n1', [[3, 0]]);
      await poll(async () => (await requests('PUT', 'n1')).length === 1, 'the move stored');
      const moved = (await requests('PUT', 'n1'))[0].body;
      expectEqual(moved.x, start.left + 3, 'x after 3 px');
      expectEqual(Object.keys(moved).sort(), ['x', 'y', 'zIndex'], 'fields');
      assert(moved.zIndex > 4, `raised above every note (${moved.zIndex})`);

      await dragBar(page, 'n1', [
        [5, 5],
        [-2000, -2000],
      ]);
      await poll(async () => (await requests('PUT', 'n1')).length === 2, 'the second move');
      expectEqual(
        [(await requests('PUT', 'n1'))[1].body.x, (await requests('PUT', 'n1'))[1].body.y],
        [0, 0],
        'held at the top-left corner',
      );

      const corner = await card(page, 'n 2').locator('.note-corner').boundingBox();
      await page.mouse.move(corner.x + 7, corner.y + 7);
      await page.mouse.down();
      await page.mouse.move(corner.x - 500, corner.y - 500);
      await page.mouse.up();
      await poll(async () => (await requests('PUT', 'n 2')).length === 1, 'the resize');
      expectEqual((await requests('PUT', 'n 2'))[0].body, { width: 180, height: 120 }, 'minimum');
      await shot(page, 'notes-moved-zh');
      await close();
    },
  ],
  [
    'refusals are undone on screen: colour 500, attachment 413, text 500 reopens the editor; delete 404; "orange" shows yellow',
    async () => {
      const { page, close } = await openNotes();
      const swatch = (id, colour) => card(page, id).locator(`[data-colour="${colour}"]`);
      expectEqual(await swatch('n1', 'yellow').getAttribute('aria-pressed'), 'true', 'orange');
      expectEqual((await styleOf(page, 'n1')).background, 'rgb(255, 246, 191)', 'yellow card');

      await control('POST', '/__test/fault', {
        path: '/api/v1/notes/n1',
        method: 'PUT',
        status: 500,
      });
      await swatch('n1', 'green').click();
      await page.getByText('保存失败', { exact: true }).waitFor();
      await poll(
        async () => (await swatch('n1', 'yellow').getAttribute('aria-pressed')) === 'true',
        'the colour back',
      );

      await control('POST', '/__test/body-limit', { bytes: 1000, path: '/api/v1/notes/n1' });
      await card(page, 'n1').locator('.note-attach').click();
      await page
        .locator('[data-testid="note-file-input"]')
        .setInputFiles([
          { name: 'big.txt', mimeType: 'text/plain', buffer: Buffer.alloc(4096, 'x') },
        ]);
      await page.getByText('保存失败：内容或附件超出服务端大小限制').waitFor();
      await poll(
        async () => (await card(page, 'n1').locator('[data-attachment]').count()) === 0,
        'the attachment gone',
      );
      await control('POST', '/__test/body-limit', {});

      await control('POST', '/__test/fault', {
        path: '/api/v1/notes/n1',
        method: 'PUT',
        status: 500,
      });
      await card(page, 'n1').locator('.note-text').click();
      const editor = card(page, 'n1').locator('textarea');
      await editor.fill('改过的内容');
      await editor.press('Escape');
      await poll(
        async () => (await editor.count()) === 1 && (await editor.inputValue()) === '改过的内容',
        'the editor back with the typed text',
      );
      await shot(page, 'notes-refused-zh');
      await editor.press('Escape');
      await poll(async () => (await requests('PUT', 'n1')).length === 4, 'the text saved again');
      await card(page, 'n1').getByText('改过的内容').waitFor();

      await control('POST', '/__test/fault', {
        path: '/api/v1/notes/n%202',
        method: 'DELETE',
        status: 404,
      });
      await card(page, 'n 2').locator('.note-delete').click();
      await page.locator('[data-testid="confirm-overlay"] .confirm-btn-danger').click();
      await page.getByText('便签不存在，可能已被删除').waitFor();
      expectEqual(await card(page, 'n 2').count(), 0, 'the card gone');
      await close();
    },
  ],
  [
    'a text refused while another note is open comes back in its own editor; the other keeps its typing and the focus',
    async () => {
      const { page, close } = await openNotes();
      await control('POST', '/__test/fault', {
        path: '/api/v1/notes/n1',
        method: 'PUT',
        status: 500,
        hold: true,
      });
      await card(page, 'n1').locator('.note-text').click();
      const first = card(page, 'n1').locator('textarea');
      await first.fill('第一条的新内容');
      await card(page, 'n 2').locator('.note-text').click();
      const other = card(page, 'n 2').locator('textarea');
      await other.waitFor();
      await poll(async () => (await requests('PUT', 'n1')).length === 1, 'the first text sent');
      await other.press('End');
      await other.pressSequentially('，补充');
      await releaseHeld(control);
      await page.getByText('保存失败', { exact: true }).waitFor();
      await poll(
        async () => (await first.count()) === 1 && (await first.inputValue()) === '第一条的新内容',
        'the refused text back in its editor',
      );
      await page.keyboard.type('继续');
      expectEqual(await other.inputValue(), '周会纪要，补充继续', 'the other note, still typed in');
      await shot(page, 'notes-refused-beside-zh');
      await first.click();
      await page.locator('h1').click();
      await poll(async () => (await requests('PUT', 'n1')).length === 2, 'the text sent again');
      expectEqual((await requests('PUT', 'n1'))[1].body, { content: '第一条的新内容' }, 'resent');
      expectEqual((await requests('PUT', 'n 2'))[0].body, { content: '周会纪要，补充继续' }, 'n 2');
      await card(page, 'n1').getByText('第一条的新内容').waitFor();
      await close();
    },
  ],
]);

await app.close();
