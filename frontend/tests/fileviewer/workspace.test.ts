import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Native commands answer from a table per test; toasts and confirmations are recorded.
const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
const calls: { cmd: string; args: Record<string, unknown> }[] = [];
const toasts: { message: string; type: string }[] = [];
const confirms: string[] = [];
let confirmAnswer = true;

vi.mock('../../src/platform', () => ({
  invokeCommand: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    const a = answers.get(cmd);
    if (!a) throw `${cmd} not answered`;
    return a(args);
  },
}));
vi.mock('../../src/ui/toast', () => ({
  showToast: (message: string, type = 'info') => toasts.push({ message, type }),
}));
vi.mock('../../src/ui/confirm', () => ({
  showConfirm: async (o: { message: string }) => {
    confirms.push(o.message);
    return confirmAnswer;
  },
}));
vi.mock('../../src/i18n', () => ({ default: { language: 'zh-CN' } }));

const { useWorkspace, isEditable } = await import('../../src/fileviewer/store');
const tabs = await import('../../src/fileviewer/tabActions');
const ws = await import('../../src/fileviewer/workspaceActions');
const search = await import('../../src/fileviewer/searchActions');
const explorer = await import('../../src/fileviewer/explorer/explorerActions');

const initial = useWorkspace.getState();
const s = () => useWorkspace.getState();

function file(content: string, extra: Record<string, unknown> = {}) {
  return {
    content,
    encoding: 'utf-8',
    is_binary: false,
    size: content.length,
    truncated: false,
    readonly: false,
    ...extra,
  };
}

function tab(path: string, content = 'x', saved = content) {
  return {
    path,
    filePath: path,
    kind: 'file' as const,
    name: path.split('/').pop()!,
    content,
    savedContent: saved,
  };
}

beforeEach(() => {
  useWorkspace.setState(initial, true);
  answers.clear();
  calls.length = 0;
  toasts.length = 0;
  confirms.length = 0;
  confirmAnswer = true;
});
afterEach(() => vi.useRealTimers());

describe('navigation history', () => {
  it('ignores the current location, keeps the newest 100, and back skips a file that fails', async () => {
    s().pushNav({ path: '/w/a', line: 1, column: 1 });
    s().pushNav({ path: '/w/a', line: 1, column: 1 });
    expect(s().navStack).toHaveLength(1);
    for (let i = 0; i < 101; i++) s().pushNav({ path: `/w/f${i}`, line: 1, column: 1 });
    expect(s().navStack).toHaveLength(100);
    expect(s().navStack[0].path).toBe('/w/f1');
    expect(s().navIndex).toBe(99);

    useWorkspace.setState({
      navStack: [
        { path: '/w/ok', line: 3, column: 2 },
        { path: '/w/gone', line: 1, column: 1 },
        { path: '/w/here', line: 1, column: 1 },
      ],
      navIndex: 2,
    });
    answers.set('fv_read_file', (a) => {
      if (a.path === '/w/gone') throw 'no such file';
      return file('ok');
    });
    await ws.navigate(-1);
    expect(s().navIndex).toBe(0);
    expect(s().activeTabPath).toBe('/w/ok');
    expect(s().cursor).toEqual({ line: 3, column: 2 });
    await ws.navigate(-1);
    expect(s().navIndex).toBe(0);
  });
});

describe('tabs', () => {
  it.each([
    ['the middle of three activates its right neighbour', ['a', 'b', 'c'], 'b', ['b'], 'c'],
    ['the last activates the one before', ['a', 'b', 'c'], 'c', ['c'], 'b'],
    ['a set takes the nearest right survivor', ['a', 'b', 'c', 'd'], 'b', ['b', 'c'], 'd'],
    ['else the nearest left one', ['a', 'b', 'c', 'd'], 'c', ['c', 'd'], 'b'],
    ['an inactive tab leaves the active one', ['a', 'b', 'c'], 'a', ['b'], 'a'],
    ['the only tab leaves none', ['a'], 'a', ['a'], null],
  ])('closing: %s', (_n, paths, active, closing, next) => {
    for (const p of paths) s().openTab(tab(p));
    s().setActiveTab(active);
    s().closeTabs(closing);
    expect(s().activeTabPath).toBe(next);
  });

  it('each tab comes back with its own cursor; keys move only the page cursor', () => {
    s().openTab(tab('/w/a'));
    s().setCursor({ line: 4, column: 2 });
    const tabsBefore = s().tabs;
    s().setCursor({ line: 5, column: 3 });
    expect(s().tabs).toBe(tabsBefore);
    s().openTab(tab('/w/b'));
    expect(s().cursor).toEqual({ line: 1, column: 1 });
    s().setCursor({ line: 9, column: 1 });
    s().openTab(tab('/w/c'));
    s().closeTabs(['/w/c']);
    expect(s().cursor).toEqual({ line: 9, column: 1 });
    s().setActiveTab('/w/a');
    expect(s().cursor).toEqual({ line: 5, column: 3 });
    s().closeTabs(['/w/b']);
    expect(s().cursor).toEqual({ line: 5, column: 3 });
    s().setCursor({ line: 6, column: 1 });
    s().openTab({ path: '/w/a', cursor: { line: 2, column: 2 } });
    expect(s().cursor).toEqual({ line: 2, column: 2 });
  });

  it('with seven dirty tabs the question names five and counts seven', async () => {
    for (let i = 1; i <= 7; i++) s().openTab(tab(`/w/f${i}.txt`, 'new', 'old'));
    confirmAnswer = false;
    expect(await tabs.requestCloseTabs(s().tabs.map((t) => t.path))).toBe(false);
    expect(s().tabs).toHaveLength(7);
    expect(confirms[0]).toBe(
      '「f1.txt」、「f2.txt」、「f3.txt」、「f4.txt」、「f5.txt」 等 7 个文件有未保存的更改，关闭后将丢失。确定继续吗？',
    );
    expect(tabs.closeQuestion(s().tabs.slice(0, 1))).toBe(
      '「f1.txt」有未保存的更改，确定放弃并关闭吗？',
    );
  });

  it('deleting "Docs" closes only the tabs under it, never those under "docs"', () => {
    s().openTab(tab('/w/Docs/a.txt'));
    s().openTab(tab('/w/docs/b.txt'));
    s().openTab(tab('/w/Docsx/c.txt'));
    s().closeTabsUnderPath('/w/Docs');
    expect(s().tabs.map((t) => t.path)).toEqual(['/w/docs/b.txt', '/w/Docsx/c.txt']);
  });

  it.each([
    ['the file', '/w/Docs/a.md', '/w/Docs', 'b.md', ['/w/Docs/b.md', '/w/Docs/a.txt']],
    ['a folder above', '/w/Docs', '/w', 'Notes', ['/w/Notes/a.md', '/w/Notes/a.txt']],
  ])(
    'renaming %s: its tabs follow with their unsaved text',
    async (_n, from, listedIn, name, to) => {
      answers.set('fv_rename', () => null);
      answers.set('fv_read_dir', () => []);
      vi.spyOn(window, 'prompt').mockReturnValueOnce(name);
      s().openTab(tab('/w/Docs/a.md', 'typed', 'saved'));
      s().setViewMode('/w/Docs/a.md', 'edit');
      s().openTab(tab('/w/Docsx/c.txt'));
      s().openTab(tab('/w/Docs/a.txt', 'mine', 'disk'));
      s().setActiveTab('/w/Docs/a.md');
      s().setCursor({ line: 3, column: 2 });
      const entry = { name: from.split('/').pop()!, path: from, isDir: from === '/w/Docs' };
      await explorer.renameEntry({ ...entry, size: 0, modified: 0, ignored: false }, listedIn);
      expect(s().tabs.map((t) => [t.path, t.filePath, t.name, t.content, t.savedContent])).toEqual([
        [to[0], to[0], to[0].split('/').pop(), 'typed', 'saved'],
        ['/w/Docsx/c.txt', '/w/Docsx/c.txt', 'c.txt', 'x', 'x'],
        [to[1], to[1], to[1].split('/').pop(), 'mine', 'disk'],
      ]);
      expect([s().activeTabPath, s().cursor, s().tabs[0].cursor]).toEqual([
        to[0],
        { line: 3, column: 2 },
        { line: 3, column: 2 },
      ]);
      expect(s().viewModes).toEqual({ [to[0]]: 'edit' });
    },
  );

  it('a folder that is no longer listed loses its subtree, its siblings keep theirs', () => {
    const e = (path: string, isDir = true) => ({
      name: path,
      path,
      isDir,
      size: 0,
      modified: 0,
      ignored: false,
    });
    s().setDirChildren('/w', [e('/w/Docs'), e('/w/docs')]);
    s().setDirChildren('/w/Docs', [e('/w/Docs/in')]);
    s().setDirChildren('/w/Docs/in', []);
    s().setDirChildren('/w/docs', []);
    s().setExpanded('/w/Docs', true);
    s().applyDirRefresh('/w', [e('/w/docs')]);
    expect(Object.keys(s().dirChildren).sort()).toEqual(['/w', '/w/docs']);
    expect(s().expanded['/w/Docs']).toBeUndefined();
  });
});

describe('saving and encodings', () => {
  it('a truncated tab refuses the encoding switch and writes nothing', async () => {
    s().openTab({ ...tab('/w/big.log'), truncated: true, encoding: 'utf-8' });
    await tabs.switchEncoding('/w/big.log', 'utf-8-bom');
    expect(calls.filter((c) => c.cmd === 'fv_write_file')).toHaveLength(0);
    expect(toasts).toEqual([{ message: '当前标签不可编辑', type: 'warning' }]);
    expect(s().tabs[0].encoding).toBe('utf-8');
  });

  it('keys typed while an encoding switch writes stay unsaved', async () => {
    let written: (v: unknown) => void = () => {};
    answers.set('fv_write_file', () => new Promise((r) => (written = r)));
    s().openTab({ ...tab('/w/a.txt', 'old'), encoding: 'utf-8' });
    const switching = tabs.switchEncoding('/w/a.txt', 'gbk');
    await vi.waitFor(() => expect(calls.some((c) => c.cmd === 'fv_write_file')).toBe(true));
    s().updateTabContent('/w/a.txt', 'old and more');
    written(null);
    await switching;
    expect(s().tabs[0]).toMatchObject({ encoding: 'gbk', savedContent: 'old' });
    expect(tabs.closeQuestion(s().tabs)).toBe('「a.txt」有未保存的更改，确定放弃并关闭吗？');
  });

  it.each([
    ['saving the tab, answered no', 'saveTab', false, 0],
    ['saving the tab, answered yes', 'saveTab', true, 1],
    ['saving all, answered no', 'saveAll', false, 0],
  ] as const)('a file gone from disk: %s', async (_n, how, answer, writes) => {
    answers.set('fv_path_exists', () => false);
    answers.set('fv_write_file', () => null);
    confirmAnswer = answer;
    s().openTab({ ...tab('/w/gone.txt', 'new', 'old'), encoding: 'utf-8' });
    await (how === 'saveTab' ? tabs.saveTab('/w/gone.txt') : tabs.saveAll());
    expect(confirms).toEqual([
      '「gone.txt」已不在磁盘上，可能已被移动、重命名或删除。\n保存会在原位置重新创建它：/w/gone.txt\n确定保存吗？',
    ]);
    expect(calls.filter((c) => c.cmd === 'fv_write_file')).toHaveLength(writes);
    expect(s().tabs[0].savedContent).toBe(writes ? 'new' : 'old');
    expect(toasts).toEqual(writes ? [{ message: '已保存 gone.txt', type: 'success' }] : []);
  });

  it('a tab without a label saves in the label the file has now', async () => {
    answers.set('fv_read_file', () => file('old', { encoding: 'gbk' }));
    answers.set('fv_write_file', () => null);
    s().openTab({
      ...tab('diff:/w/a.txt', 'new', 'old'),
      filePath: '/w/a.txt',
      kind: 'diff',
      editable: true,
      encoding: '',
    });
    await tabs.saveTab('diff:/w/a.txt');
    expect(calls.find((c) => c.cmd === 'fv_write_file')?.args).toEqual({
      path: '/w/a.txt',
      content: 'new',
      encoding: 'gbk',
    });
  });

  it('a failed save keeps the tab dirty and says why', async () => {
    answers.set('fv_write_file', () => {
      throw 'GBK 无法编码';
    });
    s().openTab({ ...tab('/w/a.txt', 'new', 'old'), encoding: 'gbk' });
    await tabs.saveTab('/w/a.txt');
    expect(s().tabs[0].savedContent).toBe('old');
    expect(toasts[0]).toEqual({ message: '保存失败：GBK 无法编码', type: 'error' });
  });

  it('preview kinds are editable only in edit mode', () => {
    s().openTab(tab('/w/r.md'));
    const t = s().tabs[0];
    expect(isEditable(t, {})).toBe(false);
    expect(isEditable(t, { '/w/r.md': 'edit' })).toBe(true);
  });
});

describe('changes on disk', () => {
  it.each([
    ['a clean tab takes the new text silently', 'same', 'same', 'disk', 'disk', false],
    ['a dirty tab is marked and keeps its edits', 'edited', 'same', 'disk', 'edited', true],
    ['a dirty tab over the text it started from is not', 'edited', 'same', 'same', 'edited', false],
    ['the same text clears the mark', 'same', 'same', 'same', 'same', false],
  ])('%s', async (_n, content, saved, disk, expected, marked) => {
    answers.set('fv_read_file', () => file(disk));
    s().openTab({ ...tab('/w/a.txt', content, saved), externallyChanged: disk === saved });
    await tabs.reconcileChangedPath('/w/a.txt/');
    expect(s().tabs[0].content).toBe(expected);
    expect(Boolean(s().tabs[0].externallyChanged)).toBe(marked);
  });

  it('a change of "docs/a.txt" leaves the "Docs/a.txt" tab alone; another root is ignored', async () => {
    answers.set('fv_read_file', () => file('disk'));
    answers.set('fv_read_dir', () => []);
    useWorkspace.setState({ workspaceRoot: '/w' });
    s().openTab(tab('/w/Docs/a.txt', 'mine'));
    await ws.onFsChange({ root: '/w', paths: ['/w/docs/a.txt'] });
    await ws.onFsChange({ root: '/other', paths: ['/w/Docs/a.txt'] });
    expect(s().tabs[0].content).toBe('mine');
    expect(calls.filter((c) => c.cmd === 'fv_read_file')).toHaveLength(0);
  });
});

describe('search timers', () => {
  beforeEach(() => useWorkspace.setState({ workspaceRoot: '/w' }));

  it('a, ab, abc typed quickly send one search, for abc', async () => {
    vi.useFakeTimers();
    answers.set('fv_search_files', () => []);
    for (const k of ['a', 'ab', 'abc']) {
      search.onKeywordInput(k);
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(300);
    await vi.runAllTimersAsync();
    const sent = calls.filter((c) => c.cmd === 'fv_search_files');
    expect(sent).toHaveLength(1);
    expect(sent[0].args.pattern).toBe('abc');
  });

  it('an answer that arrives after the keyword was cleared is dropped', async () => {
    let release: (v: unknown) => void = () => {};
    answers.set('fv_search_files', () => new Promise((r) => (release = r)));
    s().patchSearch({ keyword: 'foo' });
    const running = search.searchNow();
    search.clearSearch();
    release([{ path: '/w/a', line: 1, column: 1, line_text: 'foo', match_text: 'foo' }]);
    await running;
    expect(s().search.results).toEqual([]);
    expect(s().search.searched).toBe(false);
  });

  it('"(" with regular expressions on shows the message and sends nothing', async () => {
    s().patchSearch({ keyword: '(', regex: true });
    await search.searchNow();
    expect(s().search.regexError).toMatch(/^正则表达式无效：/);
    expect(calls).toHaveLength(0);
  });

  it('highlights step over empty matches and stop at the limit', () => {
    const re = search.highlightRegex('o', { regex: false, wholeWord: false, caseSensitive: false });
    expect(search.highlightPieces('fOo', re)).toEqual([
      { text: 'f', hit: false },
      { text: 'O', hit: true },
      { text: 'o', hit: true },
    ]);
    const empty = search.highlightRegex('x*', {
      regex: true,
      wholeWord: false,
      caseSensitive: true,
    });
    expect(search.highlightPieces('axb', empty).filter((p) => p.hit)).toEqual([
      { text: 'x', hit: true },
    ]);
    const many = search.highlightPieces(
      'a'.repeat(600),
      search.highlightRegex('a', { regex: false, wholeWord: false, caseSensitive: true }),
    );
    expect(many.filter((p) => p.hit)).toHaveLength(500);
  });
});
