// The terminal panel: pane keys, the four-pane limit, titles by the real shell, closing.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ThemeProvider } from 'styled-components';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const native = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  sessions: [] as { id: string; shell: string }[],
  next: 0,
}));

vi.mock('../../../src/platform', async (original) => {
  const invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    native.calls.push({ cmd, args });
    if (cmd === 'fv_pty_spawn') {
      const id = `pty-1-${native.next++}`;
      native.sessions.push({ id, shell: native.next === 2 ? 'zsh' : 'bash' });
      return id;
    }
    if (cmd === 'fv_pty_list') return native.sessions;
    if (cmd === 'fv_pty_kill_all') {
      const n = native.sessions.length;
      native.sessions = [];
      return n;
    }
    return null;
  };
  return {
    ...(await original<object>()),
    isDesktop: true,
    invokeCommand: invoke,
    invokeCommandCached: invoke,
    listenPayload: () => () => {},
  };
});

vi.mock('../../../src/fileviewer/terminal/emulator', () => ({
  createEmulator: () => ({
    cols: 80,
    rows: 24,
    fit() {},
    write() {},
    onData: () => ({ dispose() {} }),
    onSelectionChange: () => ({ dispose() {} }),
    onKey() {},
    getSelection: () => '',
    paste() {},
    selectAll() {},
    clear() {},
    focus() {},
    find: () => false,
    clearFind() {},
    setDark() {},
    dispose() {},
  }),
}));

import i18n from '../../../src/i18n';
import { lightTheme } from '../../../src/theme/palettes';
import { TerminalPanel } from '../../../src/fileviewer/terminal/TerminalPanel';
import { initialPanes, splitPanes } from '../../../src/fileviewer/terminal/layout';
import { usePage } from '../../../src/fileviewer/workspaceActions';

globalThis.ResizeObserver ??= class {
  observe() {}
  disconnect() {}
  unobserve() {}
} as unknown as typeof ResizeObserver;

const titles = () => screen.queryAllByTestId('terminal-title').map((e) => e.textContent);
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

async function mount() {
  usePage.setState({ terminalOpen: true });
  render(
    <ThemeProvider theme={lightTheme}>
      <TerminalPanel cwd="/w" height={260} />
    </ThemeProvider>,
  );
  await settle();
}

beforeEach(async () => {
  native.calls = [];
  native.sessions = [];
  native.next = 0;
  await i18n.changeLanguage('zh-CN');
});
afterEach(cleanup);

describe('pane list', () => {
  it('keys new panes from the counter, which never goes back, up to four', () => {
    let s = initialPanes;
    s = splitPanes(splitPanes(s));
    expect(s).toEqual({ keys: ['pane-1', 'pane-2', 'pane-3'], counter: 3 });
    s = { ...s, keys: ['pane-1', 'pane-3'] }; // pane-2 closed
    s = splitPanes(splitPanes(s));
    expect(s).toEqual({ keys: ['pane-1', 'pane-3', 'pane-4', 'pane-5'], counter: 5 });
    expect(splitPanes(s)).toBe(s);
  });
});

describe('panel', () => {
  it.each([
    ['zh-CN', '拆分终端（并排）', '最多 4 个窗格', '4 个'],
    ['en-US', 'Split Terminal (Side by Side)', 'At most 4 panes', '4'],
  ])('splits up to the limit and names panes by their shell (%s)', async (lng, split, full, n) => {
    await i18n.changeLanguage(lng);
    await mount();
    expect(titles()).toEqual(['bash 1']);
    expect(screen.queryByTitle(lng === 'zh-CN' ? '关闭此终端' : 'Close This Terminal')).toBeNull();
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByTitle(split));
    await settle();
    const button = screen.getByTitle(full);
    expect(button).toHaveProperty('disabled', true);
    expect(screen.getByTestId('terminal-count').textContent).toBe(n);
    expect(titles()).toEqual(['bash 1', 'zsh 2', 'bash 3', 'bash 4']);
    expect(native.calls.filter((c) => c.cmd === 'fv_pty_spawn').map((c) => c.args.cwd)).toEqual([
      '/w',
      '/w',
      '/w',
      '/w',
    ]);

    // Closing the first pane ends its session and renumbers the others.
    const close = lng === 'zh-CN' ? '关闭此终端' : 'Close This Terminal';
    fireEvent.click(screen.getAllByTitle(close)[0]);
    await settle();
    expect(titles()).toEqual(['zsh 1', 'bash 2', 'bash 3']);
    expect(native.calls.filter((c) => c.cmd === 'fv_pty_kill')).toEqual([
      { cmd: 'fv_pty_kill', args: { id: 'pty-1-0' } },
    ]);
    expect(screen.getByTitle(split)).toHaveProperty('disabled', false);
  });

  it('names a pane whose session is not listed by the panel label and its number', async () => {
    native.sessions = [];
    const push = native.sessions.push.bind(native.sessions);
    native.sessions.push = () => 0; // the list never holds the new session
    await mount();
    expect(titles()).toEqual(['终端 1']);
    native.sessions.push = push;
  });

  it('collapses, ending every session, from its own button', async () => {
    await mount();
    fireEvent.click(screen.getByTitle('收起面板'));
    await settle();
    expect(usePage.getState().terminalOpen).toBe(false);
    expect(native.calls.map((c) => c.cmd)).toContain('fv_pty_kill_all');
  });
});
