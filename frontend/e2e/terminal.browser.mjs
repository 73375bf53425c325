// The file viewer's terminal panel in chromium over the real command handlers (velmaro-call
// behind the page bridge) with real bash in real pseudo terminals. What the terminals show is
// read through the emulator's buffer.
import { mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  assert,
  distDir,
  expectEqual,
  launchBrowser,
  loopbackOnly,
  poll,
  runCases,
  serveStatic,
} from './harness.mjs';
import { bridgeCalls } from './fake-bridge.mjs';
import { nativeBridge } from './native-bridge.mjs';

const site = await serveStatic(distDir());
const WAIT = 60_000;
const made = [];
process.on('exit', () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

/** The file viewer, in `language`, with a temporary folder open and the terminal shown. */
async function openTerminal(language = 'zh-CN') {
  const root = realpathSync(mkdtempSync(path.join(tmpdir(), 'velmaro-term-')));
  made.push(root);
  const b = await launchBrowser();
  const net = await loopbackOnly(b.context);
  await b.context.grantPermissions(['clipboard-read', 'clipboard-write'], {
    origin: site.url,
  });
  // bash starts as a login shell: the user's startup files (which may wait on a lock or print)
  // stay out of it.
  const home = mkdtempSync(path.join(tmpdir(), 'velmaro-term-home-'));
  made.push(home);
  const bridge = await nativeBridge(b.context, {
    label: 'fileviewer',
    env: { SHELL: '/bin/bash', HOME: home },
  });
  await b.context.addInitScript(
    ([lng, dir]) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('quorvel.language', lng);
      localStorage.setItem('quorvel:fileviewer:recent-dirs', JSON.stringify([dir]));
    },
    [language, root],
  );
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${site.url}/#/fileviewer`);
  await page.getByTestId('workspace-button').click();
  await page.getByRole('menuitem').filter({ hasText: root }).click();
  await page
    .getByTestId('workspace-button')
    .filter({ hasText: path.basename(root) })
    .waitFor({ timeout: WAIT });
  await page.keyboard.press('Control+Backquote');
  await prompt(page, 0);
  return {
    page,
    bridge,
    root,
    async close() {
      net.check();
      await page.close();
      await bridge.close();
      await b.close();
    },
  };
}

/** The lines of pane `i`'s buffer, trailing blanks cut, empty lines at the end dropped. */
async function lines(page, i = 0) {
  const all = await page.evaluate((i) => {
    const el = document.querySelectorAll('[data-testid=terminal-pane] .screen')[i];
    const b = el.xterm.buffer.active;
    const out = [];
    for (let y = 0; y < b.length; y++) out.push(b.getLine(y).translateToString(true).trimEnd());
    return out;
  }, i);
  while (all.length && all[all.length - 1] === '') all.pop();
  return all;
}

async function waitLines(page, what, check, i = 0) {
  let last = [];
  try {
    return await poll(
      async () => {
        last = await lines(page, i);
        return check(last) ? last : null;
      },
      what,
      WAIT,
    );
  } catch (e) {
    throw new Error(`${e.message}\n--- screen ---\n${last.join('\n')}`);
  }
}

/** Waits until pane `i` shows a prompt as its last line. */
const prompt = (page, i = 0) =>
  waitLines(page, 'the prompt', (l) => l.length > 0 && /[$#]$/.test(l[l.length - 1]), i);

async function run(page, command, i = 0) {
  await page.locator('[data-testid=terminal-pane] .xterm').nth(i).click();
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

const titles = (page) => page.getByTestId('terminal-title').allTextContents();
const list = (bridge) => bridge.call('fv_pty_list', {}).then((r) => r.ok);

await runCases([
  [
    'a pane starts bash in the open folder with its terminal type; split characters join',
    async () => {
      const v = await openTerminal();
      try {
        await run(v.page, 'pwd; echo $TERM');
        await waitLines(v.page, 'folder and TERM', (l) =>
          l.join('\n').includes(`${v.root}\nxterm-256color`),
        );
        expectEqual(await titles(v.page), ['bash 1'], 'title');
        expectEqual(
          (await bridgeCalls(v.page, 'fv_pty_spawn')).map((c) => c.args.cwd),
          [v.root],
          'working folder',
        );

        await run(v.page, "printf 'A\\xe4\\xb8'; sleep 0.2; printf '\\xadB\\n'");
        await waitLines(v.page, 'the joined character', (l) => l.includes('A中B'));
        const cell = await v.page.evaluate(() => {
          const b = document.querySelector('[data-testid=terminal-pane] .screen').xterm.buffer
            .active;
          for (let y = b.length - 1; y >= 0; y--) {
            const line = b.getLine(y);
            if (line.translateToString(true) !== 'A中B') continue;
            const c = line.getCell(1);
            return { chars: c.getChars(), width: c.getWidth(), next: line.getCell(3).getChars() };
          }
          return null;
        });
        expectEqual(cell, { chars: '中', width: 2, next: 'B' }, 'one wide cell');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a paste arrives once and runs only on Enter',
    async () => {
      const v = await openTerminal();
      try {
        await v.page.locator('[data-testid=terminal-pane] .xterm').click();
        await v.page.evaluate(() => navigator.clipboard.writeText('echo one\necho two'));
        await v.page.keyboard.press('Control+V');
        await waitLines(v.page, 'the pasted lines at the prompt', (l) =>
          l.join('\n').includes('echo one\necho two'),
        );
        const writes = await bridgeCalls(v.page, 'fv_pty_write');
        expectEqual(
          writes.map((c) => c.args.data),
          ['\x1b[200~echo one\recho two\x1b[201~'],
          'one bracketed write for the paste',
        );
        assert(!(await lines(v.page)).includes('one'), 'nothing ran before Enter');
        await v.page.keyboard.press('Enter');
        const out = await waitLines(v.page, 'both outputs', (l) => l.includes('two'));
        expectEqual(out.filter((x) => x === 'one').length, 1, 'one "one"');
        expectEqual(out.filter((x) => x === 'two').length, 1, 'one "two"');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'split up to four panes, titles by the shell, closing renumbers',
    async () => {
      const v = await openTerminal();
      try {
        const split = v.page.getByTitle('拆分终端（并排）');
        for (let i = 0; i < 3; i++) await split.click();
        const full = v.page.getByTitle('最多 4 个窗格');
        await full.waitFor({ timeout: WAIT });
        assert(await full.isDisabled(), 'split disabled at four');
        await poll(
          async () => (await titles(v.page)).join() === 'bash 1,bash 2,bash 3,bash 4',
          'four titles',
          WAIT,
        );
        expectEqual((await list(v.bridge)).length, 4, 'four sessions');
        await v.page.getByTitle('关闭此终端').first().click();
        await poll(
          async () => (await titles(v.page)).join() === 'bash 1,bash 2,bash 3',
          'renumbered titles',
          WAIT,
        );
        await poll(async () => (await list(v.bridge)).length === 3, 'three sessions', WAIT);
        assert(await v.page.getByTitle('拆分终端（并排）').isEnabled(), 'split enabled again');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'exit: the exit line, typing sends nothing, closing answers null (English)',
    async () => {
      const v = await openTerminal('en-US');
      try {
        await v.page.getByTitle('Split Terminal (Side by Side)').click();
        await prompt(v.page, 1);
        await run(v.page, 'exit 3', 0);
        await waitLines(v.page, 'the exit line', (l) => l.includes('[Process exited with code 3]'));
        const writes = (await bridgeCalls(v.page, 'fv_pty_write')).length;
        await v.page.locator('[data-testid=terminal-pane] .xterm').first().click();
        await v.page.keyboard.type('ls\n');
        await v.page.getByTitle('Close This Terminal').first().click();
        await poll(async () => (await titles(v.page)).length === 1, 'one pane left', WAIT);
        expectEqual((await bridgeCalls(v.page, 'fv_pty_write')).length, writes, 'no writes');
        const id = (await bridgeCalls(v.page, 'fv_pty_kill'))[0]?.args.id;
        assert(id, 'the closed pane killed its session');
        expectEqual(await v.bridge.call('fv_pty_kill', { id }), { ok: null }, 'kill answer');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a flood: nothing is lost, the pane holds at most its high mark and a take, the shell answers after',
    async () => {
      const v = await openTerminal();
      try {
        await run(v.page, 'seq 1 3000000');
        const screen = await waitLines(v.page, 'the last number', (l) => l.includes('3000000'));
        const end = screen.indexOf('3000000');
        const tail = screen.slice(end - 2000, end + 1);
        const want = Array.from({ length: 2001 }, (_, i) => String(2998000 + i));
        expectEqual(tail, want, 'the last 2001 numbers, none lost');
        const peak = await v.page.evaluate(
          () =>
            document.querySelector('[data-testid=terminal-pane] .screen').paneSession.peakPending,
        );
        // The pane takes output only while its emulator is less than the high mark behind, a
        // take at most 256 KiB: that bounds what it holds, however fast the shell writes. Each
        // pause it asked for (the emulator fell behind) was resumed.
        const pauses = (await bridgeCalls(v.page, 'fv_pty_pause')).map((c) => c.args.paused);
        console.log(
          `     peak bytes pending in the emulator: ${peak}; pauses: ${pauses.length / 2}`,
        );
        assert(peak > 0 && peak <= (1 << 20) + (256 << 10), `pending bytes bounded: ${peak}`);
        assert(
          pauses.length % 2 === 0 && pauses.every((p, i) => p === (i % 2 === 0)),
          `pauses and resumes alternate: ${JSON.stringify(pauses)}`,
        );
        const takes = await bridgeCalls(v.page, 'fv_pty_take');
        assert(takes.length > 0, 'the output was taken as bytes');
        await prompt(v.page);
        await run(v.page, 'echo still here');
        await waitLines(v.page, 'an answer after the flood', (l) => l.includes('still here'));
      } finally {
        await v.close();
      }
    },
  ],
  [
    'collapsing the panel ends every session',
    async () => {
      const v = await openTerminal();
      try {
        await v.page.getByTitle('拆分终端（并排）').click();
        await poll(async () => (await list(v.bridge)).length === 2, 'two sessions', WAIT);
        await v.page.getByTitle('收起面板').click();
        await v.page.getByTestId('terminal-area').waitFor({ state: 'detached', timeout: WAIT });
        await poll(async () => (await list(v.bridge)).length === 0, 'no sessions', WAIT);
        assert(
          (await v.page.getByTitle('打开终端 (Ctrl+`)').count()) === 1,
          'the toolbar offers to show it again',
        );
      } finally {
        await v.close();
      }
    },
  ],
]);
// The site's server would keep the process running after the last case.
await site.close();
