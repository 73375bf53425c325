import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FvGitProbe } from '../../../src/fileviewer/git/api';
import { translate } from '../../../src/fileviewer/i18n';
import { EN } from '../../../src/fileviewer/i18n/en';
import {
  badgeText,
  branchNames,
  commitHover,
  cutMessage,
  filterBranches,
  gateOf,
  gitButtonTitle,
  isBinaryText,
  localNameOf,
  pushStateOf,
  relativeTime,
  sameSummary,
} from '../../../src/fileviewer/git/logic';
import { createWatch } from '../../../src/fileviewer/git/watch';

const zh = (k: string, v?: Record<string, string | number>) =>
  translate(k, v, { language: 'zh-CN' }, EN);
const en = (k: string, v?: Record<string, string | number>) =>
  translate(k, v, { language: 'en-US' }, EN);

const probe = (p: Partial<FvGitProbe>): FvGitProbe => ({
  available: true,
  version: '2.43.0',
  versionOk: true,
  errorKind: null,
  error: null,
  ...p,
});

describe('the git gate', () => {
  it.each([
    ['no result yet', null, { pending: true, blocked: false }, ''],
    ['usable', probe({}), { pending: false, blocked: false }, ''],
    [
      'not found',
      probe({ available: false, versionOk: false, version: null, errorKind: 'not-found' }),
      { blocked: true, outdated: false },
      '未在 PATH 中找到 git，请先安装 Git 后点「重新检测」。',
    ],
    [
      'too old',
      probe({ version: '2.9.1', versionOk: false, errorKind: 'version-too-old' }),
      { blocked: true, outdated: true },
      'Git 版本过低（2.9.1），本功能需要 2.13 或更高版本。',
    ],
    [
      'too old without a version',
      probe({ version: null, versionOk: false, errorKind: 'version-too-old' }),
      { blocked: true, outdated: true },
      'Git 版本过低（?），本功能需要 2.13 或更高版本。',
    ],
    [
      'unparsable, by the error text',
      probe({ version: null, versionOk: false, errorKind: 'unparsable', error: 'weird' }),
      { blocked: true },
      '无法识别 git 版本（weird），请检查安装是否完整。',
    ],
    [
      'a rejected call',
      probe({ available: false, versionOk: false, errorKind: 'exec-failed', error: 'boom' }),
      { blocked: true, detail: 'boom' },
      '无法使用 git，请检查 Git 安装是否完整。',
    ],
  ])('%s', (_n, p, fields, reason) => {
    const gate = gateOf(p, zh);
    expect(gate).toMatchObject(fields);
    expect(gate.reason).toBe(reason);
  });

  it('tells the reason in English too', () => {
    const gate = gateOf(probe({ available: false, versionOk: false, errorKind: 'not-found' }), en);
    expect(gate.reason).toBe('git was not found in PATH. Install Git, then click “Detect again”.');
  });
});

describe('push state and summary', () => {
  it.each([
    [null, 0, 'publish', false],
    [null, 3, 'publish', false],
    ['origin/main', 2, 'pending', true],
    ['origin/main', 0, 'synced', true],
  ] as const)('upstream %s, ahead %d → %s', (upstream, ahead, kind, canPull) =>
    expect(pushStateOf({ upstream, ahead })).toEqual({ kind, canPull }),
  );

  const base = {
    branch: 'main',
    upstream: 'origin/main',
    ahead: 0,
    behind: 0,
    staged: 1,
    unstaged: 2,
    untracked: 0,
    total: 3,
  };
  it.each([
    ['identical', {}, true],
    ['only the upstream differs (not drawn)', { upstream: 'other/main' }, true],
    ['another branch', { branch: 'dev' }, false],
    ['a count moved', { staged: 0, unstaged: 3 }, false],
    ['behind changed', { behind: 1 }, false],
  ])('%s', (_n, patch, same) => expect(sameSummary(base, { ...base, ...patch })).toBe(same));
  it('null is only the same as null', () => {
    expect(sameSummary(null, base)).toBe(false);
    expect(sameSummary(null, null)).toBe(true);
  });
});

describe('the change badge', () => {
  it.each([
    [0, '', '源代码管理', 'Source Control'],
    [1, '1', '源代码管理（1 个更改）', 'Source Control (1 change)'],
    [99, '99', '源代码管理（99 个更改）', 'Source Control (99 changes)'],
    [100, '99+', '源代码管理（100 个更改）', 'Source Control (100 changes)'],
    [150, '99+', '源代码管理（150 个更改）', 'Source Control (150 changes)'],
  ])('%d changes', (n, badge, zhTitle, enTitle) => {
    expect(badgeText(n)).toBe(badge);
    expect(gitButtonTitle(n, zh)).toBe(zhTitle);
    expect(gitButtonTitle(n, en)).toBe(enTitle);
  });
});

describe('relative times', () => {
  const now = new Date(2025, 3, 10, 12, 0, 0).getTime();
  const ago = (s: number) => Math.floor(now / 1000) - s;
  it.each([
    ['no time', 0, '', ''],
    ['59 s', ago(59), '刚刚', 'just now'],
    ['61 s', ago(61), '1 分钟前', '1 min ago'],
    ['3,599 s', ago(3599), '59 分钟前', '59 min ago'],
    ['3,600 s', ago(3600), '1 小时前', '1 h ago'],
    ['29 days', ago(29 * 86400), '29 天前', '29 d ago'],
    ['31 days: the local date', ago(31 * 86400), '2025-03-10', '2025-03-10'],
  ])('%s', (_n, ts, zhText, enText) => {
    expect(relativeTime(ts, now, zh)).toBe(zhText);
    expect(relativeTime(ts, now, en)).toBe(enText);
  });
  it('a missing time is empty', () => expect(relativeTime(undefined, now, zh)).toBe(''));
});

describe('commit hover text', () => {
  const entry = {
    hash: 'a'.repeat(40),
    author: 'Ann',
    email: 'ann@example.com',
    timestamp: 0,
    subject: 'subject',
    body: '  \n',
  };
  it('cuts a long message at 4,000 characters', () => {
    expect(cutMessage('x'.repeat(4000))).toBe('x'.repeat(4000));
    expect(cutMessage('x'.repeat(4001))).toBe(`${'x'.repeat(4000)}\n…`);
  });
  it('lists message, hash, author and the fold hint; a blank body adds nothing', () => {
    expect(commitHover(entry, false, 0, zh)).toBe(
      ['subject', '', 'a'.repeat(40), 'Ann <ann@example.com>', '', '', '点击展开文件列表'].join(
        '\n',
      ),
    );
    const long = { ...entry, body: 'b'.repeat(5000) };
    const text = commitHover(long, true, 0, en);
    expect(text.startsWith(`subject\n\n${'b'.repeat(4000 - 9)}\n…\n`)).toBe(true);
    expect(text.endsWith('Click to collapse')).toBe(true);
  });
});

describe('branch lists', () => {
  it('filters by the trimmed text, letter case ignored', () => {
    const all = ['main', 'dev', 'origin/main', 'origin/feature/x'];
    expect(filterBranches(all, ' MAIN ')).toEqual(['main', 'origin/main']);
    expect(filterBranches(all, '')).toEqual(all);
  });
  it.each([
    ['origin/feature/x', 'feature/x'],
    ['origin/main', 'main'],
    ['plain', 'plain'],
  ])('%s is checked out as %s', (remote, local) => expect(localNameOf(remote)).toBe(local));
  it('leaves out the detached HEAD line', () =>
    expect(branchNames(['(HEAD detached at 1a2b3c4)', 'main', ''])).toEqual(['main']));
});

describe('binary comparison sides', () => {
  it.each([
    ['plain text', 'hello\nworld', false],
    ['a NUL at the start', '\0abc', true],
    ['a NUL at character 7,999', `${'a'.repeat(7999)}\0`, true],
    ['a NUL only after 8,000 characters', `${'a'.repeat(8000)}\0`, false],
  ])('%s', (_n, text, binary) => expect(isBinaryText(text)).toBe(binary));
});

describe('the panel watch', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup(head: string | null, remembered = 'h1') {
    const hooks = {
      loadStatus: vi.fn(),
      fullReload: vi.fn(),
      readHead: vi.fn(async () => head),
      rememberedHead: () => remembered,
    };
    return { hooks, watch: createWatch(hooks) };
  }

  it('two focus events within 600 ms after a reload give one status load', async () => {
    const { hooks, watch } = setup('h1');
    watch.noteRun();
    watch.mark('focus');
    await vi.advanceTimersByTimeAsync(300);
    watch.mark('focus');
    await vi.advanceTimersByTimeAsync(2199);
    expect(hooks.readHead).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(hooks.readHead).toHaveBeenCalledTimes(1);
    expect(hooks.loadStatus).toHaveBeenCalledTimes(1);
    expect(hooks.fullReload).not.toHaveBeenCalled();
  });

  it('a new HEAD on focus gives a full reload', async () => {
    const { hooks, watch } = setup('h2');
    watch.mark('focus');
    await vi.advanceTimersByTimeAsync(600);
    expect(hooks.fullReload).toHaveBeenCalledTimes(1);
    expect(hooks.loadStatus).not.toHaveBeenCalled();
  });

  it('changes load the status; a failed HEAD read counts as no HEAD', async () => {
    const { hooks, watch } = setup(null);
    watch.mark('change');
    watch.mark('change');
    await vi.advanceTimersByTimeAsync(600);
    expect(hooks.loadStatus).toHaveBeenCalledTimes(1);
    expect(hooks.readHead).not.toHaveBeenCalled();
    hooks.readHead.mockRejectedValueOnce(new Error('x'));
    watch.mark('focus');
    await vi.advanceTimersByTimeAsync(2500);
    expect(hooks.loadStatus).toHaveBeenCalledTimes(2);
    expect(hooks.fullReload).not.toHaveBeenCalled();
  });
});
