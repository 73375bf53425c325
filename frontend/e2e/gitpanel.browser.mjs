// The file viewer's git panel in chromium over the real command handlers (velmaro-call behind
// the page bridge), on real repositories with a bare remote in temporary folders.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  distDir,
  expectEqual,
  launchBrowser,
  loopbackOnly,
  poll,
  runCases,
  serveStatic,
  toastShown,
} from './harness.mjs';
import { nativeBridge } from './native-bridge.mjs';

const site = await serveStatic(distDir());
const WAIT = 60000;
const made = [];
process.on('exit', () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

function temp(tag) {
  const dir = mkdtempSync(path.join(tmpdir(), `velmaro-git-${tag}-`));
  made.push(dir);
  return dir;
}

// git for the set-up and the checks: its own HOME, no system configuration; pulls merge (without a
// choice, git refuses to pull into a branch that has diverged).
const home = temp('home');
writeFileSync(
  path.join(home, '.gitconfig'),
  '[user]\n\tname = Tess Ter\n\temail = tess@example.com\n[init]\n\tdefaultBranch = main\n[pull]\n\trebase = false\n',
);
const GIT_ENV = { HOME: home, GIT_CONFIG_NOSYSTEM: '1', LC_ALL: 'C' };
const gitIn = (dir, ...args) =>
  execFileSync('git', ['-C', dir, ...args], {
    env: { ...process.env, ...GIT_ENV },
    encoding: 'utf8',
    maxBuffer: 64 * 1024 * 1024,
  });

function write(root, rel, text) {
  const p = path.join(root, rel);
  mkdirSync(path.dirname(p), { recursive: true });
  writeFileSync(p, text);
}

/** A repository on main with `files` committed as "init", and its bare remote "origin". */
function repo(files = { 'a.txt': 'a\n' }, { remote = true } = {}) {
  const base = temp('repo');
  const work = path.join(base, 'work');
  mkdirSync(work);
  gitIn(work, 'init', '-q', '-b', 'main');
  for (const [rel, text] of Object.entries(files)) write(work, rel, text);
  if (Object.keys(files).length) {
    gitIn(work, 'add', '-A');
    gitIn(work, 'commit', '-q', '-m', 'init');
  }
  if (remote) {
    gitIn(base, 'init', '-q', '--bare', '-b', 'main', 'origin.git');
    gitIn(work, 'remote', 'add', 'origin', path.join(base, 'origin.git'));
    if (Object.keys(files).length) gitIn(work, 'push', '-q', '-u', 'origin', 'main');
  }
  return work;
}

/** Waits for `check` to come true (the harness's poll, with the message first). */
const waitFor = (what, check) => poll(check, what, WAIT);

/** The page in a "fileviewer" window with `root` open and the git panel shown. */
async function openPanel(root, { env = {}, language = 'zh-CN' } = {}) {
  const b = await launchBrowser();
  const net = await loopbackOnly(b.context);
  const bridge = await nativeBridge(b.context, {
    label: 'fileviewer',
    env: { ...GIT_ENV, ...env },
  });
  await b.context.addInitScript(
    ([list, lang]) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('quorvel.language', lang);
      localStorage.setItem('quorvel:fileviewer:recent-dirs', JSON.stringify(list));
    },
    [[root], language],
  );
  await b.context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  const dialogs = [];
  page.on('dialog', (d) => {
    const answer = page.__nextPrompt;
    dialogs.push({ type: d.type(), message: d.message(), value: d.defaultValue() });
    page.__nextPrompt = undefined;
    if (d.type() === 'prompt')
      void (answer === null ? d.dismiss() : d.accept(answer ?? d.defaultValue()));
    else void d.accept();
  });
  await page.goto(`${site.url}/#/fileviewer`);
  await page.getByTestId('workspace-button').waitFor({ timeout: WAIT });
  await page.getByTestId('workspace-button').click();
  await page.getByRole('menuitem').filter({ hasText: root }).click();
  await page.getByTestId('fileviewer').locator('nav button').nth(2).click();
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

const toast = (page, text) => toastShown(page, text, WAIT);
const change = (page, group, p) =>
  page.locator(`[data-testid=git-changes] [data-group=${group}][data-path="${p}"]`);
const commitRow = (page, subject) =>
  page.locator('[data-testid=git-history] [data-hash]').filter({ hasText: subject });
const group = (page, g) => page.getByTestId(`git-group-${g}`);
const confirmDialog = (page) => page.getByRole('alertdialog');
const sideText = (page, side) =>
  page
    .locator(`[data-testid=diff-editor] .editor.${side} .view-lines`)
    .first()
    .evaluate((el) => el.innerText.replace(/\u00a0/g, ' '));
const countLines = (text) => text.split('\n').filter(Boolean).length;

async function chooseFromMenu(page, target, label) {
  await target.click({ button: 'right' });
  await page.getByRole('menuitem', { name: label, exact: true }).click();
}

async function openPicker(page) {
  await page.getByTestId('branch-chip').click();
  await page.getByTestId('branch-picker').waitFor({ timeout: WAIT });
}

const only = process.env.VELMARO_CASE;
const cases = [
  [
    'modified and untracked files staged with "stage all" and committed with Ctrl+Enter',
    async () => {
      const root = repo();
      write(root, 'a.txt', 'changed\n');
      write(root, 'dir/new.txt', 'new\n');
      const v = await openPanel(root);
      try {
        await change(v.page, 'unstaged', 'a.txt').waitFor({ timeout: WAIT });
        await change(v.page, 'untracked', 'dir/').waitFor({ timeout: WAIT });
        await group(v.page, 'untracked').getByRole('button', { name: '全部暂存' }).click();
        await change(v.page, 'staged', 'dir/new.txt').waitFor({ timeout: WAIT });
        await group(v.page, 'unstaged').getByRole('button', { name: '全部暂存' }).click();
        await change(v.page, 'staged', 'a.txt').waitFor({ timeout: WAIT });
        const box = v.page.getByPlaceholder('提交信息（Ctrl+Enter 提交）');
        await box.fill('first');
        await box.press('Control+Enter');
        await waitFor(
          'the commit',
          () => gitIn(root, 'log', '-1', '--format=%s').trim() === 'first',
        );
        await toast(v.page, `提交成功 ${gitIn(root, 'rev-parse', 'HEAD').trim().slice(0, 7)}`);
        await commitRow(v.page, 'first').filter({ hasText: '刚刚' }).waitFor({ timeout: WAIT });
        await v.page.getByText('工作区干净，没有变更').waitFor({ timeout: WAIT });
        expectEqual(await box.inputValue(), '', 'commit box emptied');
        expectEqual(await v.page.getByTestId('branch-chip').innerText(), 'main', 'branch chip');
      } finally {
        await v.close();
      }
    },
  ],
  [
    '30 commits: "load more" is shown and hides when the second page comes back empty',
    async () => {
      const root = repo({}, { remote: false });
      for (let i = 1; i <= 30; i++) {
        write(root, 'n.txt', `${i}\n`);
        gitIn(root, 'add', 'n.txt');
        gitIn(root, 'commit', '-q', '-m', `c${i}`);
      }
      const v = await openPanel(root);
      try {
        const more = v.page.getByRole('button', { name: '加载更多' });
        await more.waitFor({ timeout: WAIT });
        await v.page.getByText('历史记录 (30)').waitFor({ timeout: WAIT });
        await more.click();
        await more.waitFor({ state: 'detached', timeout: WAIT });
        await v.page.getByText('历史记录 (30)').waitFor({ timeout: WAIT });
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a root commit compares against nothing; a renamed file reads its left side from the old path',
    async () => {
      const root = repo({ 'old.txt': 'kept text\n' }, { remote: false });
      gitIn(root, 'mv', 'old.txt', 'new.txt');
      gitIn(root, 'commit', '-q', '-m', 'rename it');
      const first = gitIn(root, 'rev-list', '--max-parents=0', 'HEAD').trim();
      const second = gitIn(root, 'rev-parse', 'HEAD').trim();
      const v = await openPanel(root);
      try {
        await commitRow(v.page, 'init').click();
        await v.page.locator('[data-commit-file="old.txt"]').click();
        await v.page.getByText(`初始提交 → ${first.slice(0, 7)}`).waitFor({ timeout: WAIT });
        await waitFor('the right side', async () =>
          (await sideText(v.page, 'modified')).includes('kept text'),
        );
        expectEqual((await sideText(v.page, 'original')).trim(), '', 'empty left side');

        await commitRow(v.page, 'rename it').click();
        const renamed = v.page.locator('[data-commit-file="new.txt"]');
        await renamed.getByText('← old.txt').waitFor({ timeout: WAIT });
        await renamed.click();
        await v.page
          .getByText(`${first.slice(0, 7)} → ${second.slice(0, 7)}`)
          .waitFor({ timeout: WAIT });
        await waitFor('the left side from old.txt', async () =>
          (await sideText(v.page, 'original')).includes('kept text'),
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    'checking out a commit with 3 changes warns with the count; HEAD is detached and the picker lists no detached line',
    async () => {
      const root = repo({ 'a.txt': 'a\n', 'b.txt': 'b\n' });
      write(root, 'n.txt', 'n\n');
      gitIn(root, 'add', 'n.txt');
      gitIn(root, 'commit', '-q', '-m', 'second');
      write(root, 'a.txt', 'changed\n');
      write(root, 'u1.txt', 'u\n');
      write(root, 'u2.txt', 'u\n');
      const v = await openPanel(root);
      try {
        await change(v.page, 'untracked', 'u2.txt').waitFor({ timeout: WAIT });
        await chooseFromMenu(v.page, commitRow(v.page, 'init'), '检出到该提交');
        const message = await confirmDialog(v.page).locator('.confirm-message').innerText();
        if (!message.includes('当前有 3 个未提交的更改'))
          throw new Error(`confirmation: ${message}`);
        await confirmDialog(v.page).getByRole('button', { name: '检出' }).click();
        await toast(v.page, '已检出到 ');
        expectEqual(gitIn(root, 'rev-parse', '--abbrev-ref', 'HEAD').trim(), 'HEAD', 'detached');
        await waitFor(
          'the chip',
          async () => (await v.page.getByTestId('branch-chip').innerText()) === 'HEAD',
        );
        await openPicker(v.page);
        expectEqual(
          await v.page.getByTestId('branch-picker').getByText('(HEAD detached').count(),
          0,
          'no detached row',
        );
        await v.page.getByTestId('branch-picker').locator('[data-branch="main"]').waitFor();
        await v.page.keyboard.press('Escape');
        await v.page.getByTestId('branch-chip').click({ button: 'right' });
        expectEqual(
          await v.page.getByRole('menuitem', { name: '重命名当前分支' }).isDisabled(),
          true,
          'rename disabled while detached',
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    'discard and delete ask first: cancel changes nothing, confirming restores or removes',
    async () => {
      const root = repo({ 'a.txt': 'a\n' });
      write(root, 'a.txt', 'changed\n');
      write(root, 'junk/n.txt', 'n\n');
      const v = await openPanel(root);
      try {
        const modified = change(v.page, 'unstaged', 'a.txt');
        await modified.hover();
        await modified.getByRole('button', { name: '丢弃更改' }).click();
        await confirmDialog(v.page)
          .getByText('确定丢弃「a.txt」的更改吗？', { exact: false })
          .waitFor();
        await confirmDialog(v.page).getByRole('button', { name: '取消' }).click();
        expectEqual(readFileSync(path.join(root, 'a.txt'), 'utf8'), 'changed\n', 'kept on cancel');
        await modified.hover();
        await modified.getByRole('button', { name: '丢弃更改' }).click();
        await confirmDialog(v.page).getByRole('button', { name: '丢弃' }).click();
        await toast(v.page, '已丢弃更改');
        expectEqual(readFileSync(path.join(root, 'a.txt'), 'utf8'), 'a\n', 'restored');

        const untracked = change(v.page, 'untracked', 'junk/');
        await untracked.waitFor({ timeout: WAIT });
        await chooseFromMenu(v.page, untracked, '删除文件');
        await confirmDialog(v.page).getByRole('button', { name: '删除' }).click();
        await toast(v.page, '已删除');
        expectEqual(existsSync(path.join(root, 'junk')), false, 'untracked folder gone');
        await v.page.getByText('工作区干净，没有变更').waitFor({ timeout: WAIT });
      } finally {
        await v.close();
      }
    },
  ],
  [
    'the working comparison of a deleted file cannot be saved: the file stays absent',
    async () => {
      const root = repo({ 'gone.txt': 'was here\n' });
      rmSync(path.join(root, 'gone.txt'));
      const v = await openPanel(root);
      try {
        await change(v.page, 'unstaged', 'gone.txt').click();
        await v.page.getByText('工作区 vs HEAD').waitFor({ timeout: WAIT });
        await waitFor('the left side', async () =>
          (await sideText(v.page, 'original')).includes('was here'),
        );
        expectEqual(await v.page.getByText('右侧可直接编辑 · Ctrl+S 保存').count(), 0, 'no hint');
        await v.page.locator('[data-testid=diff-editor] .editor.modified .view-lines').click();
        await v.page.keyboard.press('Control+S');
        await toast(v.page, '当前标签不可编辑');
        expectEqual(existsSync(path.join(root, 'gone.txt')), false, 'still absent');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'ignoring the same file twice adds one line, then says it is already there',
    async () => {
      // The folder's own ignore file takes the file back in, so it stays listed.
      const root = repo({ 'sub/.gitignore': '!x.log\n' });
      write(root, 'sub/x.log', 'log\n');
      const v = await openPanel(root);
      try {
        const row = change(v.page, 'untracked', 'sub/x.log');
        await chooseFromMenu(v.page, row, '添加到 .gitignore');
        await toast(v.page, '已添加 1 项到 .gitignore');
        await chooseFromMenu(v.page, row, '添加到 .gitignore');
        await toast(v.page, 'sub/x.log 已在 .gitignore 中');
        expectEqual(readFileSync(path.join(root, '.gitignore'), 'utf8'), 'sub/x.log\n', 'one line');
      } finally {
        await v.close();
      }
    },
  ],
  [
    'a branch without upstream cannot pull and is published by the push button',
    async () => {
      const root = repo();
      gitIn(root, 'checkout', '-q', '-b', 'topic');
      const v = await openPanel(root);
      try {
        const pull = v.page.getByTestId('git-pull');
        await pull.waitFor({ timeout: WAIT });
        expectEqual(await pull.isDisabled(), true, 'pull disabled');
        expectEqual(
          await pull.getAttribute('title'),
          '当前分支还没有上游，请先发布分支',
          'pull title',
        );
        await v.page.getByText('尚未推送').waitFor();
        const push = v.page.getByTestId('git-push');
        expectEqual((await push.innerText()).trim(), '发布分支', 'push label');
        await push.click();
        await waitFor('the remote branch', () =>
          gitIn(root, 'ls-remote', 'origin').includes('refs/heads/topic'),
        );
        await waitFor('pull enabled', async () => !(await pull.isDisabled()));
        expectEqual(
          await pull.getAttribute('title'),
          '从 origin/topic 拉取',
          'pull title with upstream',
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    "pull brings the remote commit; a conflicting pull reports git's message and the conflict",
    async () => {
      const root = repo({ 'a.txt': 'a\n' });
      const base = path.dirname(root);
      const other = path.join(base, 'other');
      gitIn(base, 'clone', '-q', path.join(base, 'origin.git'), other);
      write(other, 'b.txt', 'from other\n');
      gitIn(other, 'add', 'b.txt');
      gitIn(other, 'commit', '-q', '-m', 'remote work');
      gitIn(other, 'push', '-q');
      const v = await openPanel(root);
      try {
        const pull = v.page.getByTestId('git-pull');
        await pull.waitFor({ timeout: WAIT });
        await pull.click();
        await waitFor('the pulled file', () => existsSync(path.join(root, 'b.txt')));
        await commitRow(v.page, 'remote work').waitFor({ timeout: WAIT });

        write(other, 'a.txt', 'theirs\n');
        gitIn(other, 'commit', '-qam', 'theirs');
        gitIn(other, 'push', '-q');
        write(root, 'a.txt', 'mine\n');
        gitIn(root, 'commit', '-qam', 'mine');
        await v.page.getByTestId('git-refresh').click();
        await commitRow(v.page, 'mine').waitFor({ timeout: WAIT });
        await pull.click();
        await toast(v.page, '拉取失败：');
        await v.page.getByTestId('git-refresh').click();
        await v.page
          .locator('[data-testid=git-changes] [data-path="a.txt"]')
          .filter({ hasText: 'U' })
          .first()
          .waitFor({ timeout: WAIT });
      } finally {
        await v.close();
      }
    },
  ],
  [
    'branch picker: create, filter, delete a local and a remote branch',
    async () => {
      const root = repo();
      gitIn(root, 'push', '-q', 'origin', 'main:old');
      gitIn(root, 'fetch', '-q', 'origin');
      const v = await openPanel(root);
      const picker = () => v.page.getByTestId('branch-picker');
      try {
        await v.page.getByTestId('git-pull').waitFor({ timeout: WAIT });
        await openPicker(v.page);
        const name = picker().getByPlaceholder('新建分支名…');
        await name.fill('feature/x');
        await name.press('Enter');
        await toast(v.page, '已创建并切换到 feature/x');
        await picker().waitFor({ state: 'detached' });
        expectEqual(gitIn(root, 'branch', '--show-current').trim(), 'feature/x', 'current');

        await waitFor(
          'the chip',
          async () => (await v.page.getByTestId('branch-chip').innerText()) === 'feature/x',
        );
        await openPicker(v.page);
        await picker().getByPlaceholder('过滤分支…').fill('MAIN');
        const shown = await picker().locator('[data-branch], [data-remote-branch]').allInnerTexts();
        expectEqual(
          shown.map((s) => s.trim()),
          ['main', 'origin/main'],
          'filtered',
        );

        await chooseFromMenu(v.page, picker().locator('[data-branch="main"]'), '删除分支');
        await confirmDialog(v.page).getByRole('button', { name: '删除' }).click();
        await toast(v.page, '已删除分支 main');
        expectEqual(
          gitIn(root, 'branch', '--format=%(refname:short)').trim(),
          'feature/x',
          'local',
        );

        await picker().getByPlaceholder('过滤分支…').fill('');
        await chooseFromMenu(
          v.page,
          picker().locator('[data-remote-branch="origin/old"]'),
          '删除远程分支',
        );
        await confirmDialog(v.page).getByRole('button', { name: '删除' }).click();
        await toast(v.page, '已删除远程分支 origin/old');
        expectEqual(
          gitIn(root, 'ls-remote', '--heads', 'origin').includes('refs/heads/old'),
          false,
          'remote',
        );
        await waitFor(
          'the list read again',
          async () => (await picker().locator('[data-remote-branch="origin/old"]').count()) === 0,
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    '30,000 new files are staged by "stage all"; the list draws only what is visible',
    async () => {
      const root = repo();
      for (let i = 0; i < 30000; i++) write(root, `many/d${i % 100}/file-${i}.txt`, 'x');
      // Every file its own row, not one row per new folder.
      gitIn(root, 'config', 'status.showUntrackedFiles', 'all');
      const v = await openPanel(root);
      try {
        await v.page.getByText('未跟踪 (30000)').waitFor({ timeout: WAIT });
        const drawn = await v.page.locator('[data-testid=git-changes] [data-path]').count();
        if (drawn > 200) throw new Error(`${drawn} rows drawn`);
        await group(v.page, 'untracked').getByRole('button', { name: '全部暂存' }).click();
        await v.page.getByText('暂存的更改 (30000)').waitFor({ timeout: WAIT * 3 });
        expectEqual(
          countLines(gitIn(root, 'diff', '--cached', '--name-only')),
          30000,
          'staged paths',
        );
      } finally {
        await v.close();
      }
    },
  ],
  [
    'without git on PATH the panel says so, hides the badge and controls, and can probe again',
    async () => {
      const root = repo();
      write(root, 'a.txt', 'changed\n');
      const empty = temp('nogit');
      const v = await openPanel(root, { env: { PATH: empty } });
      try {
        const blocked = v.page.getByTestId('git-blocked');
        await blocked.getByText('未检测到可用的 Git').waitFor({ timeout: WAIT });
        await blocked.getByText('未在 PATH 中找到 git，请先安装 Git 后点「重新检测」。').waitFor();
        expectEqual(await v.page.getByTestId('git-pull').count(), 0, 'no pull button');
        expectEqual(await v.page.locator('nav .badge').count(), 0, 'no badge');
        expectEqual(await v.page.getByTestId('branch-chip').innerText(), '未检测到 Git', 'chip');
        await blocked.getByRole('button', { name: '重新检测' }).click();
        await blocked.getByRole('button', { name: '重新检测' }).waitFor({ timeout: WAIT });
        await blocked.getByText('未检测到可用的 Git').waitFor();
      } finally {
        await v.close();
      }
    },
  ],
];

await runCases(cases.filter(([name]) => !only || name.includes(only)));
// The site's server would keep the process running after the last case.
await site.close();
