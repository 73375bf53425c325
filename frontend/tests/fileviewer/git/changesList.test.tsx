// The changes list's row menu follows the panel's running operation while it is open.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ThemeProvider } from 'styled-components';
import { afterEach, describe, expect, it } from 'vitest';
import { ChangesList } from '../../../src/fileviewer/git/ChangesList';
import { usePanel } from '../../../src/fileviewer/git/panel';
import { lightTheme } from '../../../src/theme/palettes';

// jsdom lays nothing out: the list draws its first screenful.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

afterEach(() => {
  cleanup();
  usePanel.setState({ operating: false });
});

describe('the changes list menu', () => {
  it('opened during an operation, enables its entries once the operation ends', () => {
    const status = {
      branch: 'main',
      upstream: null,
      ahead: 0,
      behind: 0,
      staged: [],
      unstaged: [],
      untracked: [{ path: 'sub/x.log', status: '?' }],
    };
    usePanel.setState({ operating: true });
    render(
      <ThemeProvider theme={lightTheme}>
        <ChangesList status={status} />
      </ThemeProvider>,
    );
    fireEvent.contextMenu(document.querySelector('[data-path="sub/x.log"]')!);
    const ignore = () =>
      screen.getByRole<HTMLButtonElement>('menuitem', { name: 'Add to .gitignore' }).disabled;
    expect(ignore()).toBe(true);
    act(() => usePanel.setState({ operating: false }));
    expect(ignore()).toBe(false);
  });
});
