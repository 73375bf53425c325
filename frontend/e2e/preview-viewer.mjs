// The file viewer page of the preview suites: a temporary folder opened from the recent menu,
// the previews behind the real command handlers, files opened from the tree.
import { mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { CHROMIUM_ARGS, launchBrowser, loopbackOnly } from './harness.mjs';
import { nativeBridge } from './native-bridge.mjs';

export const WAIT = 60000;
export const MIB = 1024 * 1024;
/** WebGL in headless chromium: the software rasteriser instead of no GPU at all. */
export const WEBGL_ARGS = [
  ...CHROMIUM_ARGS.filter((a) => a !== '--disable-gpu'),
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

const made = [];
process.on('exit', () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

/** A temporary folder holding `files` (name → text or Buffer, or a number: a sparse file). */
export function folder(files) {
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-pv-'));
  made.push(root);
  for (const [rel, body] of Object.entries(files)) {
    const p = path.join(root, rel);
    mkdirSync(path.dirname(p), { recursive: true });
    if (typeof body === 'number') {
      writeFileSync(p, '');
      truncateSync(p, body);
    } else writeFileSync(p, body);
  }
  return root;
}

/**
 * The file viewer page on `root`, in Chinese, its previews behind the real commands.
 * `options`: {args: chromium's arguments, env: the command harness's extra environment,
 * viewport: the page's size}.
 */
export async function openViewer(root, options = {}) {
  const b = await launchBrowser(options.args ? { args: options.args } : {});
  const net = await loopbackOnly(b.context);
  const bridge = await nativeBridge(b.context, { label: 'fileviewer', env: options.env ?? {} });
  await b.context.addInitScript((dir) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('quorvel.language', 'zh-CN');
    localStorage.setItem('quorvel:fileviewer:recent-dirs', JSON.stringify([dir]));
  }, root);
  const page = await b.context.newPage();
  await page.setViewportSize(options.viewport ?? { width: 1280, height: 800 });
  await page.goto(`${options.site}/#/fileviewer`);
  await page.getByTestId('workspace-button').click({ timeout: WAIT });
  await page.getByRole('menuitem').filter({ hasText: root }).click();
  return {
    page,
    bridge,
    async open(name) {
      await page.locator(`[role=treeitem][data-path="${path.join(root, name)}"]`).click();
      await page.getByRole('tab').filter({ hasText: name }).waitFor({ timeout: WAIT });
    },
    async close() {
      net.check();
      await page.close();
      await bridge.close();
      await b.close();
    },
  };
}

/** With $PREVIEW_SHOTS set, a picture of the page to look at. */
export const shot = (page, name) =>
  process.env.PREVIEW_SHOTS
    ? page.screenshot({ path: path.join(process.env.PREVIEW_SHOTS, `${name}.png`) })
    : null;

export const placeholder = (page, title) =>
  page.getByTestId('preview-placeholder').filter({ hasText: title }).waitFor({ timeout: WAIT });

/** Runs `fn(viewer, root)` on a fresh viewer of a folder of `files`; `prepare(root)` first. */
export async function withViewer(files, fn, { prepare = () => {}, ...options } = {}) {
  const root = folder(files);
  prepare(root);
  const v = await openViewer(root, options);
  try {
    await fn(v, root);
  } finally {
    await v.close();
  }
}
