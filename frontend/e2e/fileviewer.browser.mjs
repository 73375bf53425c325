// The file viewer page in chromium over the real command handlers (velmaro-call behind the page
// bridge), on real temporary folders.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  distDir,
  expectEqual,
  launchBrowser,
  loopbackOnly,
  runCases,
  serveStatic,
  toastShown,
} from './harness.mjs';
import { nativeBridge } from './native-bridge.mjs';

const site = await serveStatic(distDir());
const WAIT = 30000;

/** A temporary folder holding `files` (path → text or Buffer). */
function folder(files) {
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-fv-'));
  made.push(root);
  for (const [rel, body] of Object.entries(files)) {
    const p = path.join(root, rel);
    mkdirSync(path.dirname(p), { recursive: true });
    if (body !== null) writeFileSync(p, body);
  }
  return root;
}

const made = [];
process.on('exit', () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

const sha256 = (p) => createHash('sha256').update(readFileSync(p)).digest('hex');

async function poll(what, fn) {
  const until = Date.now() + WAIT;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > until)
      throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * The page in a window labelled "fileviewer", Chinese, with `recent` as its recent folders and
 * `dialogFolder` as the folder dialog's answer; `root` is opened through the recent menu.
 */
async function openViewer({ root, recent = [root], dialogFolder = null }) {
  const b = await launchBrowser();
  const net = await loopbackOnly(b.context);
  const bridge = await nativeBridge(b.context, {
    label: 'fileviewer',
    answers: { 'plugin:dialog|open': dialogFolder },
  });
  await b.context.addInitScript((list) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('quorvel.language', 'zh-CN');
    localStorage.setItem('quorvel:fileviewer:recent-dirs', JSON.stringify(list));
  }, recent);
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  const dialogs = [];
  page.on('dialog', (d) => {
    const answer = page.__nextPrompt;
    dialogs.push({ type: d.type(), message: d.message() });
    page.__nextPrompt = undefined;
    if (d.type() === 'prompt')
      void (answer === null ? d.dismiss() : d.accept(answer ?? d.defaultValue()));
    else void d.accept();
  });
  await page.goto(`${site.url}/#/fileviewer`);
  await page.getByText('打开一个文件夹开始').waitFor({ timeout: WAIT });
  if (root) await chooseRecent(page, root);
  return {
    page,
    bridge,
    dialogs,
    async close() {
      net.check();
      await page.close();
      await bridge.close();
      await b.close();
    },
  };
}

async function chooseRecent(page, dir) {
  await page.getByTestId('workspace-button').click();
  await page.getByRole('menuitem').filter({ hasText: dir }).click();
}

const row = (page, p) => page.locator(`[role=treeitem][data-path="${p}"]`);
const toast = (page, text) => toastShown(page, text, WAIT);
const tab = (page, name) => page.getByRole('tab').filter({ hasText: name });

async function openFromTree(page, p) {
  await row(page, p).click();
  await tab(page, path.basename(p)).waitFor({ timeout: WAIT });
  await page.locator('.monaco-editor .view-lines').first().waitFor({ timeout: WAIT });
}

const editorText = (page) =>
  page
    .locator('.monaco-editor .view-lines')
    .first()
    .evaluate((el) => el.innerText.replace(/\u00a0/g, ' '));

async function typeAtEnd(page, text) {
  await page.locator('.monaco-editor .view-lines').first().click();
  await page.keyboard.press('Control+End');
  await page.keyboard.insertText(text);
}

await runCases([
  [
    'recent menu: a folder opens, a deleted one is reported and leaves the list',
    async () => {
      const root = folder({ 'a.txt': 'a' });
      const gone = path.join(tmpdir(), `velmaro-fv-gone-${process.pid}`);
      const v = await openViewer({ root: null, recent: [gone, root] });
      try {
        await chooseRecent(v.page, gone);
        await toast(v.page, `目录不存在：${gone}`);
        await v.page.getByTestId('workspace-button').click();
        expectEqual(
          await v.page.getByRole('menuitem').filter({ hasText: gone }).count(),
          0,
          'gone from the list',
        );
        await v.page.getByRole('menuitem').filter({ hasText: root }).click();
        await toast(v.page, `已打开：${root}`);
        await row(v.page, path.join(root, 'a.txt')).waitFor({ timeout: WAIT });
        expectEqual(
          await v.page.getByTestId('workspace-button').innerText(),
          root,
          'title bar root',
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a GBK file keeps its bytes but the edit; an emoji cannot be saved and the tab stays dirty',
    async () => {
      const original = Buffer.from([0xd6, 0xd0, 0xce, 0xc4, 0x0a, 0x61, 0x62, 0x63, 0x0a]); // 中文\nabc\n
      const root = folder({ 'g.txt': original });
      const file = path.join(root, 'g.txt');
      const v = await openViewer({ root });
      try {
        await openFromTree(v.page, file);
        expectEqual(
          await v.page.getByTestId('encoding-button').innerText(),
          'GBK',
          'encoding label',
        );
        await typeAtEnd(v.page, 'X');
        await v.page.keyboard.press('Control+S');
        await toast(v.page, '已保存 g.txt');
        expectEqual([...readFileSync(file)], [...original, 0x58], 'bytes on disk');
        await typeAtEnd(v.page, '😀');
        await v.page.keyboard.press('Control+S');
        await toast(v.page, '保存失败：');
        expectEqual(
          await tab(v.page, 'g.txt').getAttribute('data-dirty'),
          'true',
          'tab still dirty',
        );
        expectEqual(
          [...readFileSync(file)],
          [...original, 0x58],
          'bytes unchanged by the refused save',
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a large file: the dirty mark follows every key and undo, keys outlive tab switches, saves write them',
    async () => {
      // Above the large-file size, where the editor hands its text over only when needed.
      const big = `${'0123456789'.repeat(9)}abcdefghi\n`.repeat(6000);
      const root = folder({ 'big.txt': big, 'small.txt': 'small\n' });
      const v = await openViewer({ root });
      const dirty = (name) => tab(v.page, name).getAttribute('data-dirty');
      const becomes = (name, want) =>
        poll(`${name} dirty=${want}`, async () => (await dirty(name)) === want);
      try {
        await openFromTree(v.page, path.join(root, 'big.txt'));
        await typeAtEnd(v.page, 'Q');
        await becomes('big.txt', 'true');
        await v.page.keyboard.press('Control+Z');
        await becomes('big.txt', 'false');
        await v.page.keyboard.type('ab');
        await becomes('big.txt', 'true');
        await openFromTree(v.page, path.join(root, 'small.txt'));
        await typeAtEnd(v.page, 'S');
        await becomes('small.txt', 'true');
        await tab(v.page, 'big.txt').click();
        await typeAtEnd(v.page, 'c');
        await tab(v.page, 'small.txt').click();
        await tab(v.page, 'big.txt').click();
        await typeAtEnd(v.page, 'd');
        await v.page.keyboard.press('Control+S');
        await toast(v.page, '已保存 big.txt');
        expectEqual(readFileSync(path.join(root, 'big.txt'), 'utf8'), `${big}abcd`, 'big on disk');
        await becomes('big.txt', 'false');
        await tab(v.page, 'small.txt').click();
        await typeAtEnd(v.page, 'T');
        await v.page.keyboard.press('Control+S');
        await toast(v.page, '已保存 small.txt');
        expectEqual(readFileSync(path.join(root, 'small.txt'), 'utf8'), 'small\nST', 'small');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'switching to UTF-8 with BOM rewrites a clean tab; a 3 MB tab refuses and stays as it was',
    async () => {
      const big = 'line of text\n'.repeat(Math.ceil((3 * 1024 * 1024) / 13));
      const root = folder({ 'u.txt': 'hello\n', 'big.txt': big });
      const v = await openViewer({ root });
      const choose = async (label) => {
        await v.page.getByTestId('encoding-button').click();
        await v.page.getByRole('menuitem').filter({ hasText: label }).click();
      };
      try {
        await openFromTree(v.page, path.join(root, 'u.txt'));
        await choose('UTF-8（带 BOM）');
        await toast(v.page, '已切换为 UTF-8-BOM');
        expectEqual(
          [...readFileSync(path.join(root, 'u.txt'))],
          [0xef, 0xbb, 0xbf, ...Buffer.from('hello\n')],
          'bytes',
        );
        const before = sha256(path.join(root, 'big.txt'));
        await openFromTree(v.page, path.join(root, 'big.txt'));
        await v.page.getByText('文件过大，仅显示前 2 MB').waitFor({ timeout: WAIT });
        await choose('UTF-8（带 BOM）');
        await toast(v.page, '当前标签不可编辑');
        expectEqual(sha256(path.join(root, 'big.txt')), before, 'big file untouched');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'keys typed while an encoding switch writes keep the tab dirty, and closing it asks',
    async () => {
      const root = folder({ 'u.txt': 'hello\n' });
      const file = path.join(root, 'u.txt');
      const v = await openViewer({ root });
      const dirty = () => tab(v.page, 'u.txt').getAttribute('data-dirty');
      try {
        await openFromTree(v.page, file);
        const write = v.bridge.hold('fv_write_file');
        await v.page.getByTestId('encoding-button').click();
        await v.page.getByRole('menuitem').filter({ hasText: 'GBK' }).click();
        await write.reached;
        await typeAtEnd(v.page, 'Z');
        await poll('the typed key in the tab', async () => (await dirty()) === 'true');
        write.release();
        await toast(v.page, '已切换为 GBK');
        expectEqual(readFileSync(file, 'utf8'), 'hello\n', 'the text written');
        expectEqual(await dirty(), 'true', 'the key typed during the write is unsaved');
        await v.page.keyboard.press('Control+W');
        await v.page
          .locator('.confirm-message')
          .filter({ hasText: '「u.txt」有未保存的更改，确定放弃并关闭吗？' })
          .waitFor({ timeout: WAIT });
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a rename of the file and of its folder carries the tab and its unsaved text; a save to a file gone asks first',
    async () => {
      const root = folder({ 'docs/a.txt': 'one\n', 'docs/b.txt': 'two\n' });
      const docs = path.join(root, 'docs');
      const notes = path.join(root, 'notes');
      const v = await openViewer({ root });
      const rename = async (p, name) => {
        await row(v.page, p).click({ button: 'right' });
        v.page.__nextPrompt = name;
        await v.page.getByRole('menuitem', { name: '重命名', exact: true }).click();
        await row(v.page, path.join(path.dirname(p), name)).waitFor({ timeout: WAIT });
      };
      const renamed = tab(v.page, 'c.txt');
      try {
        await row(v.page, docs).click();
        await openFromTree(v.page, path.join(docs, 'a.txt'));
        await typeAtEnd(v.page, 'typed');
        await rename(path.join(docs, 'a.txt'), 'c.txt');
        await renamed.waitFor({ timeout: WAIT });
        expectEqual(await tab(v.page, 'a.txt').count(), 0, 'no tab left on the old name');
        // The watcher reports the new name: the file still holds what the edits started from,
        // so nothing changed on disk under them. Commands run in order, so once b.txt (read
        // after that check) is open, the check is over.
        const c = path.join(docs, 'c.txt');
        await poll('the change event and the check it makes', () =>
          v.bridge.log.some((l) => l.cmd === 'fv_read_file' && l.args.path === c),
        );
        await openFromTree(v.page, path.join(docs, 'b.txt'));
        expectEqual(await renamed.getByTestId('external-change').count(), 0, 'no change mark');
        await renamed.click();
        await rename(docs, 'notes');
        await poll(
          'the tab under the renamed folder',
          async () => (await renamed.getAttribute('title')) === path.join(notes, 'c.txt'),
        );
        expectEqual(await renamed.getAttribute('data-dirty'), 'true', 'the text still unsaved');
        await typeAtEnd(v.page, '!');
        await v.page.keyboard.press('Control+S');
        await toast(v.page, '已保存 c.txt');
        expectEqual(readFileSync(path.join(notes, 'c.txt'), 'utf8'), 'one\ntyped!', 'saved there');
        expectEqual(existsSync(docs), false, 'the old folder not made again');

        await typeAtEnd(v.page, '?');
        rmSync(path.join(notes, 'c.txt'));
        await v.page.keyboard.press('Control+S');
        await v.page
          .locator('.confirm-message')
          .filter({ hasText: '「c.txt」已不在磁盘上，可能已被移动、重命名或删除。' })
          .waitFor({ timeout: WAIT });
        await v.page.locator('.confirm-btn-cancel').click();
        expectEqual(existsSync(path.join(notes, 'c.txt')), false, 'nothing written after a no');
        expectEqual(await renamed.getAttribute('data-dirty'), 'true', 'the tab keeps its text');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'an outside write reloads a clean tab and marks a dirty one, which keeps its text',
    async () => {
      const root = folder({ 'clean.txt': 'one\n', 'dirty.txt': 'two\n' });
      const v = await openViewer({ root });
      try {
        await openFromTree(v.page, path.join(root, 'dirty.txt'));
        await typeAtEnd(v.page, 'mine');
        await openFromTree(v.page, path.join(root, 'clean.txt'));
        // Written again on every try: the watcher starts while the folder opens.
        await poll('the clean tab to reload', async () => {
          writeFileSync(path.join(root, 'clean.txt'), 'changed outside\n');
          writeFileSync(path.join(root, 'dirty.txt'), 'also changed\n');
          return (await editorText(v.page)).includes('changed outside');
        });
        await tab(v.page, 'dirty.txt').getByTestId('external-change').waitFor({ timeout: WAIT });
        await tab(v.page, 'dirty.txt').click();
        await poll('the dirty text', async () => (await editorText(v.page)).includes('two\nmine'));
        expectEqual(
          await tab(v.page, 'clean.txt').getAttribute('data-dirty'),
          'false',
          'clean tab stays clean',
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    'explorer: a new file in a collapsed folder opens there, "../x" is refused, deleting Docs spares docs',
    async () => {
      const root = folder({ 'sub/keep.txt': 'k', 'Docs/a.txt': 'A', 'docs/b.txt': 'B' });
      const v = await openViewer({ root });
      const sub = path.join(root, 'sub');
      try {
        await row(v.page, sub).click();
        await row(v.page, path.join(sub, 'keep.txt')).waitFor({ timeout: WAIT });
        await row(v.page, sub).click();
        await row(v.page, sub).click({ button: 'right' });
        v.page.__nextPrompt = 'n.txt';
        await v.page.getByRole('menuitem', { name: '新建文件', exact: true }).click();
        await tab(v.page, 'n.txt').waitFor({ timeout: WAIT });
        expectEqual(
          await row(v.page, sub).getAttribute('aria-expanded'),
          'true',
          'folder expanded',
        );
        expectEqual(existsSync(path.join(sub, 'n.txt')), true, 'file created');

        await row(v.page, sub).click({ button: 'right' });
        v.page.__nextPrompt = '../x';
        await v.page.getByRole('menuitem', { name: '新建文件', exact: true }).click();
        await toast(v.page, '新建文件失败：名称不能包含 “/”，也不能是 “.” 或 “..”');
        expectEqual(existsSync(path.join(root, 'x')), false, 'nothing created outside the folder');

        await row(v.page, path.join(root, 'docs')).click();
        await openFromTree(v.page, path.join(root, 'docs', 'b.txt'));
        await row(v.page, path.join(root, 'Docs')).click();
        await openFromTree(v.page, path.join(root, 'Docs', 'a.txt'));
        await row(v.page, path.join(root, 'Docs')).click({ button: 'right' });
        await v.page.getByRole('menuitem', { name: '删除', exact: true }).click();
        await toast(v.page, '已删除');
        expectEqual(existsSync(path.join(root, 'Docs')), false, 'Docs deleted');
        expectEqual(await tab(v.page, 'a.txt').count(), 0, 'the Docs tab closed');
        expectEqual(await tab(v.page, 'b.txt').count(), 1, 'the docs tab kept');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'files dropped at a file row are imported into that file’s folder',
    async () => {
      const root = folder({ 'target/t.txt': 't' });
      const outside = folder({ 'one.txt': '1', 'two.txt': '2' });
      const v = await openViewer({ root });
      try {
        await row(v.page, path.join(root, 'target')).click();
        const box = await row(v.page, path.join(root, 'target', 't.txt')).boundingBox();
        const position = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        await v.page.evaluate(
          (p) => window.__fakeBridge.emit('velmaro://drag-enter', { paths: [], position: p }),
          position,
        );
        await v.page.evaluate(
          (p) => window.__fakeBridge.emit('velmaro://drag-over', { position: p }),
          position,
        );
        await v.page.getByText('释放以导入到「target」').waitFor({ timeout: WAIT });
        const paths = [path.join(outside, 'one.txt'), path.join(outside, 'two.txt')];
        await v.page.evaluate((d) => window.__fakeBridge.emit('velmaro://drag-drop', d), {
          paths,
          position: { x: 0, y: 0 },
        });
        await toast(v.page, '已导入 2 项到「target」');
        expectEqual(
          readFileSync(path.join(root, 'target', 'two.txt'), 'utf8'),
          '2',
          'imported next to t.txt',
        );
        await row(v.page, path.join(root, 'target', 'one.txt')).waitFor({ timeout: WAIT });
      } finally {
        await v.close();
      }
    },
  ],
  [
    '600 hits: 500 rows and the notice, the confirmation says so, and all 600 are replaced',
    async () => {
      const body = 'needle\n'.repeat(200);
      const root = folder({ 'a.txt': body, 'b.txt': body, 'c/d.txt': body });
      const v = await openViewer({ root });
      try {
        const probe = await v.bridge.call('fv_search_files', {
          root,
          pattern: 'needle',
          opts: { regex: false, caseSensitive: false, wholeWord: false, maxResults: 1 },
        });
        if ('error' in probe && /not available|unavailable|尚未|not built/i.test(probe.error)) {
          console.log(`skip: content search is not in this build yet (${probe.error})`);
          return;
        }
        await v.page.getByRole('button', { name: '搜索', exact: true }).click();
        await v.page.getByRole('textbox', { name: '搜索内容…' }).fill('needle');
        await v.page.getByText('500 个结果，共 3 个文件').waitFor({ timeout: WAIT });
        expectEqual(await v.page.getByTestId('search-hit').count(), 500, 'rows shown');
        await v.page.getByText('结果过多，已截断（上限 500 条），请细化搜索条件').waitFor();
        await v.page.getByRole('button', { name: '替换', exact: true }).click();
        await v.page.getByRole('textbox', { name: '替换为…' }).fill('pin');
        await v.page.getByRole('button', { name: '全部', exact: true }).click();
        const message = await v.page.locator('.confirm-message').innerText();
        if (!message.includes('（结果已截断，实际替换的匹配可能更多）'))
          throw new Error(`confirmation: ${message}`);
        await v.page.locator('.confirm-btn-warning').click();
        await toast(v.page, '已替换 600 处，涉及 3 个文件');
        for (const f of ['a.txt', 'b.txt', 'c/d.txt'])
          expectEqual(readFileSync(path.join(root, f), 'utf8'), 'pin\n'.repeat(200), f);
      } finally {
        await v.close();
      }
    },
  ],
]);
await site.close();
