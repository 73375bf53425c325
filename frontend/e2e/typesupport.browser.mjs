// Type support of the file viewer's editor in chromium over the real command handlers
// (velmaro-call behind the page bridge): a small project whose node_modules is the front end's
// own, so that the declarations come from real packages on disk.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { distDir, launchBrowser, loopbackOnly, runCases, serveStatic } from './harness.mjs';
import { nativeBridge } from './native-bridge.mjs';

const WAIT = 60000;
const here = path.dirname(fileURLToPath(import.meta.url));
const site = await serveStatic(distDir());

const APP = `import { useState } from 'react';
import Button from '@/components/Button';

export default function App() {
  const [count, setCount] = useState(0);
  const wrong = useState<number>("x");
  const answer = FIXTURE_GLOBAL.answer;
  return <Button label={String(count + answer)} onPress={() => setCount(count + 1)} />;
}
`;

/** The fixture project; its node_modules links to the front end's. */
function project() {
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-ts-'));
  process.on('exit', () => rmSync(root, { recursive: true, force: true }));
  const files = {
    'tsconfig.json': JSON.stringify({
      compilerOptions: { baseUrl: '.', jsx: 'react-jsx', paths: { '@/*': ['src/*'] } },
    }),
    'src/App.tsx': APP,
    'src/global.d.ts': 'declare const FIXTURE_GLOBAL: { answer: number };\n',
    'src/components/Button/index.tsx': `export interface ButtonProps {
  label: string;
  onPress(): void;
}

export default function Button(props: ButtonProps) {
  return <button onClick={props.onPress}>{props.label}</button>;
}
`,
  };
  for (const [rel, body] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    writeFileSync(path.join(root, rel), body);
  }
  symlinkSync(path.join(here, '..', 'node_modules'), path.join(root, 'node_modules'));
  return root;
}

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

/** The screen point in the middle of the `nth` occurrence of `word` in the editor's text. */
const wordAt = (page, word, nth) =>
  page.evaluate(
    ([w, n]) => {
      const lines = [...document.querySelectorAll('.monaco-editor .view-lines .view-line')].sort(
        (a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top,
      );
      let seen = 0;
      for (const line of lines) {
        const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const text = node.textContent.replace(/\u00a0/g, ' ');
          for (let i = text.indexOf(w); i >= 0; i = text.indexOf(w, i + 1)) {
            if (seen++ !== n) continue;
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + w.length);
            const r = range.getBoundingClientRect();
            return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
          }
        }
      }
      return null;
    },
    [word, nth],
  );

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

const root = project();
const reactTypes = path.join(root, 'node_modules', '@types', 'react', 'index.d.ts');
const useStateLine =
  readFileSync(reactTypes, 'utf8')
    .split('\n')
    .findIndex((l) => l.includes('function useState<')) + 1;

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
