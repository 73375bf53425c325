// The status bar's line and column follow every caret move without the bar rendering again
// (a key in a large file would otherwise render it and the version-control controls in it).
import { act, cleanup, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { ThemeProvider } from 'styled-components';
import { afterEach, describe, expect, it } from 'vitest';
import i18n from '../../src/i18n';
import { StatusBar } from '../../src/fileviewer/StatusBar';
import { useWorkspace } from '../../src/fileviewer/store';
import { lightTheme } from '../../src/theme/palettes';

const initial = useWorkspace.getState();
afterEach(() => {
  cleanup();
  useWorkspace.setState(initial, true);
});

describe('the status bar cursor position', () => {
  it.each([
    ['zh-CN', '第 1 行，第 1 列', '第 120 行，第 7 列', 'Ln 120, Col 7'],
    ['en-US', 'Ln 1, Col 1', 'Ln 120, Col 7', '第 120 行，第 7 列'],
  ])('follows the caret without rendering the bar (%s)', async (lng, first, moved, other) => {
    await i18n.changeLanguage(lng);
    useWorkspace.getState().openTab({ path: '/p/a.txt', name: 'a.txt', content: 'x' });
    let renders = 0;
    render(
      <ThemeProvider theme={lightTheme}>
        <Profiler id="bar" onRender={() => renders++}>
          <StatusBar />
        </Profiler>
      </ThemeProvider>,
    );
    const position = () => screen.getByTestId('cursor-position').textContent;
    expect(position()).toBe(first);
    const before = renders;
    act(() => {
      useWorkspace.getState().setCursor({ line: 120, column: 6 });
      useWorkspace.getState().setCursor({ line: 120, column: 7 });
    });
    expect(position()).toBe(moved);
    expect(renders).toBe(before);
    // The same place again tells no one.
    let told = 0;
    const off = useWorkspace.subscribe(() => told++);
    useWorkspace.getState().setCursor({ line: 120, column: 7 });
    off();
    expect(told).toBe(0);
    // A language change still reaches the text.
    await act(() => i18n.changeLanguage(lng === 'zh-CN' ? 'en-US' : 'zh-CN'));
    expect(position()).toBe(other);
    // Another tab shows its own place.
    act(() =>
      useWorkspace
        .getState()
        .openTab({ path: '/p/b.txt', name: 'b.txt', cursor: { line: 4, column: 2 } }),
    );
    expect(position()).toMatch(/\b4\b.*\b2\b/);
  });
});
