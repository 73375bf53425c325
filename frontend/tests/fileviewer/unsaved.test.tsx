import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Native commands answer from a table per test; toasts are recorded.
const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
const toasts: { message: string; type: string }[] = [];
vi.mock('../../src/platform', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../src/platform')>()),
  invokeCommand: async (cmd: string, args: Record<string, unknown> = {}) => {
    const a = answers.get(cmd);
    if (!a) throw `${cmd} not answered`;
    return a(args);
  },
}));
vi.mock('../../src/ui/toast', () => ({
  showToast: (message: string, type = 'info') => toasts.push({ message, type }),
}));
vi.mock('../../src/ui/confirm', () => ({ showConfirm: async () => true }));

const { useWorkspace } = await import('../../src/fileviewer/store');
const unsaved = await import('../../src/fileviewer/unsaved');
const { closeWindow } = await import('../../src/fileviewer/workspaceActions');
const { default: HtmlPreview } = await import('../../src/fileviewer/preview/HtmlPreview');
const { UNSAVED_KEY, keepUnsaved, readUnsaved, unsavedRecord, writeUnsaved } = unsaved;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const initial = useWorkspace.getState();
const s = () => useWorkspace.getState();

function tab(path: string, content: string, saved: string, extra: Record<string, unknown> = {}) {
  return {
    path,
    filePath: path,
    kind: 'file' as const,
    name: path.split('/').pop()!,
    content,
    savedContent: saved,
    encoding: 'utf-8',
    isBinary: false,
    truncated: false,
    size: saved.length,
    cursor: { line: 1, column: 1 },
    ...extra,
  };
}

const kept = () => JSON.parse(localStorage.getItem(UNSAVED_KEY) ?? 'null');
const file = (content: string) => ({
  content,
  encoding: 'utf-8',
  is_binary: false,
  size: content.length,
  truncated: false,
  readonly: false,
});

beforeEach(() => {
  useWorkspace.setState(initial, true);
  localStorage.clear();
  answers.clear();
  toasts.length = 0;
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the record of unsaved tabs', () => {
  const a = tab('/w/a.txt', 'A2', 'A');
  const clean = tab('/w/c.txt', 'C', 'C');
  const diff = tab('diff:/w/a.txt', 'A3', 'A', {
    kind: 'diff',
    filePath: '/w/a.txt',
    editable: true,
  });
  const diffOnly = tab('diff:/w/d.txt', 'D2', 'D', {
    kind: 'diff',
    filePath: '/w/d.txt',
    editable: true,
  });
  const readOnlyDiff = tab('diff:/w/e.txt', 'E2', 'E', { kind: 'diff', filePath: '/w/e.txt' });
  const big = tab('/w/big.txt', 'x'.repeat(60), 'y'.repeat(50));
  const small = tab('/w/s.txt', 's2', 's');
  it.each([
    ['nothing unsaved', [clean], null],
    [
      'a dirty file, a clean one skipped',
      [clean, a],
      { tabs: [['/w/a.txt', 'A2', 'A']], dropped: [] },
    ],
    [
      "a diff's edits go to its file; the file's own tab comes first",
      [diff, a, diffOnly, readOnlyDiff],
      {
        tabs: [
          ['/w/a.txt', 'A2', 'A'],
          ['/w/d.txt', 'D2', 'D'],
        ],
        dropped: [],
      },
    ],
    [
      'past the budget only the name is kept, smaller ones after it still fit',
      [big, small],
      { tabs: [['/w/s.txt', 's2', 's']], dropped: ['/w/big.txt'] },
    ],
  ])('%s', (_n, tabs, expected) => {
    const record = unsavedRecord({ workspaceRoot: '/w', tabs }, 100);
    expect(
      record && {
        tabs: record.tabs.map((t) => [t.path, t.text, t.saved]),
        dropped: record.dropped,
      },
    ).toEqual(expected);
  });

  it.each([
    ['nothing', null],
    ['broken JSON', '{'],
    [
      'no root',
      JSON.stringify({ tabs: [{ path: '/w/a', encoding: 'utf-8', text: 'x', saved: '' }] }),
    ],
    ['tabs not a list', JSON.stringify({ root: '/w', tabs: {} })],
    [
      'only broken tabs',
      JSON.stringify({ root: '/w', tabs: [null, { path: '/w/a', text: 1 }, { path: '' }] }),
    ],
  ])('a stored record with %s reads as none', (_n, stored) => {
    if (stored !== null) localStorage.setItem(UNSAVED_KEY, stored);
    expect(readUnsaved()).toBeNull();
  });

  it('a full storage keeps the first tabs and names the rest', () => {
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      if (value.length > 150) throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
    const record = unsavedRecord({
      workspaceRoot: '/w',
      tabs: [tab('/w/1', 'one', ''), tab('/w/2', 'two'.repeat(20), ''), tab('/w/3', 'three', '')],
    });
    expect(writeUnsaved(record)).toBe(true);
    expect(readUnsaved()).toEqual({
      root: '/w',
      tabs: [{ path: '/w/1', encoding: 'utf-8', text: 'one', saved: '' }],
      dropped: ['/w/2', '/w/3'],
    });
  });
});

describe('keeping and restoring', () => {
  it('a new page gets the unsaved tabs back; what is closed afterwards is no longer kept', async () => {
    vi.useFakeTimers();
    s().openWorkspace('/w');
    s().openTab(tab('/w/a.txt', 'typed', 'on disk'));
    s().openTab(tab('/w/page.html', '<p>edited', '<p>'));
    s().openTab(tab('/w/clean.txt', 'same', 'same'));
    const stop = keepUnsaved();
    // Typing goes on: kept a moment later, not at every change.
    s().updateTabContent('/w/a.txt', 'typed more');
    expect(kept().tabs[0].text).toBe('typed');
    vi.advanceTimersByTime(unsaved.KEEP_AFTER_MS);
    expect(kept().tabs.map((t: { text: string }) => t.text)).toEqual(['typed more', '<p>edited']);
    stop();
    vi.useRealTimers();

    // The page is loaded again; one file changed on disk meanwhile.
    useWorkspace.setState(initial, true);
    answers.set('fv_read_file', ({ path }) => file(path === '/w/a.txt' ? 'on disk' : 'changed'));
    const stopAgain = keepUnsaved();
    expect(s().workspaceRoot).toBe('/w');
    expect(s().tabs.map((t) => [t.path, t.content, t.savedContent])).toEqual([
      ['/w/a.txt', 'typed more', 'on disk'],
      ['/w/page.html', '<p>edited', '<p>'],
    ]);
    expect(s().activeTabPath).toBe('/w/a.txt');
    // A page is shown in the editor: its preview is what may have stopped the last page.
    expect(s().viewModes['/w/page.html']).toBe('edit');
    await vi.waitFor(() => expect(s().tabs[1].externallyChanged).toBe(true));
    expect(s().tabs[0].externallyChanged).toBeFalsy();
    expect(toasts).toEqual([
      { message: 'Restored 2 unsaved files', type: 'success' },
      {
        message:
          '“page.html” changed on disk. Saving will overwrite the external change; close the tab to discard your local edits and reopen it.',
        type: 'warning',
      },
    ]);

    s().closeTab('/w/page.html');
    await vi.waitFor(() => expect(kept().tabs).toHaveLength(1));
    s().closeTab('/w/a.txt');
    await vi.waitFor(() => expect(localStorage.getItem(UNSAVED_KEY)).toBeNull());
    stopAgain();
  });

  it('unsaved edits the user discarded on closing the window do not come back', async () => {
    s().openWorkspace('/w');
    s().openTab(tab('/w/a.txt', 'typed', 'on disk'));
    const stop = keepUnsaved();
    expect(kept()).not.toBeNull();
    await closeWindow();
    expect(localStorage.getItem(UNSAVED_KEY)).toBeNull();
    stop();
  });
});

describe('HtmlPreview', () => {
  let root: Root | null = null;
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    document.body.innerHTML = '';
  });

  it('keeps the unsaved tabs before the page is put in its frame', async () => {
    vi.useFakeTimers();
    s().openWorkspace('/w');
    s().openTab(tab('/w/a.txt', 'typed', 'on disk'));
    const stop = keepUnsaved();
    // Typed just before the preview opened: not kept yet when the frame appears.
    s().updateTabContent('/w/a.txt', 'typed last');
    answers.set('fv_preview_allow_root', () => null);
    answers.set('fv_preview_disallow_root', () => null);
    const host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    act(() => root!.render(<HtmlPreview path="/w/page.html" fileName="page.html" size={10} />));
    await act(async () => {
      await Promise.resolve();
      await Promise.resolve();
    });
    expect(host.querySelector('iframe')).not.toBeNull();
    expect(kept().tabs[0].text).toBe('typed last');
    stop();
  });
});
