import { afterEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import styled, { useTheme } from 'styled-components';
import { AppThemeProvider, THEMES, getTheme, lightTheme, type ThemePalette } from '../src/theme';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const hexTriple = (hex: string) =>
  [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ');

describe('palettes', () => {
  it('are named by their mode, with the same fields in all four', () => {
    const fields = (p: ThemePalette) =>
      [...Object.keys(p), ...Object.keys(p.shadows).map((k) => `shadows.${k}`)].sort();
    for (const [name, palette] of Object.entries(THEMES)) {
      expect(palette.mode).toBe(name);
      expect(fields(palette)).toEqual(fields(lightTheme));
      for (const [k, v] of Object.entries(palette)) {
        if (k.endsWith('Rgb')) expect(v, `${name}.${k}`).toMatch(/^\d{1,3}, \d{1,3}, \d{1,3}$/);
      }
    }
  });

  it('carry the triples of their primary colours, but for the deeper indigo of light', () => {
    for (const name of ['dark', 'summer', 'cyan'] as const) {
      expect(THEMES[name].primaryRgb).toBe(hexTriple(THEMES[name].primary));
      expect(THEMES[name].primaryHoverRgb).toBe(hexTriple(THEMES[name].primaryHover));
      expect(THEMES[name].errorRgb).toBe(hexTriple(THEMES[name].error));
    }
    expect(lightTheme.primaryRgb).toBe(hexTriple('#4f46e5'));
    expect(lightTheme.primaryHoverRgb).toBe(hexTriple('#4338ca'));
  });

  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['summer', 'summer'],
    ['cyan', 'cyan'],
    ['auto', 'light'],
    ['', 'light'],
    ['constructor', 'light'],
    [null, 'light'],
    [undefined, 'light'],
  ])('%j gives the %s palette', (name, want) => {
    expect(getTheme(name).mode).toBe(want);
  });
});

describe('provider', () => {
  let root: Root | null = null;
  const host = document.createElement('div');
  document.body.appendChild(host);
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
  });

  const Swatch = styled.span`
    color: ${(p) => p.theme.primary};
  `;
  function Probe() {
    const theme = useTheme();
    return <Swatch data-mode={theme.mode}>{theme.shadows.popup}</Swatch>;
  }

  it('hands every styled component the active palette and switches all at once', () => {
    root = createRoot(host);
    act(() =>
      root!.render(
        <AppThemeProvider theme="light">
          <Probe />
        </AppThemeProvider>,
      ),
    );
    const el = () => host.querySelector('span')!;
    expect(el().dataset.mode).toBe('light');
    expect(getComputedStyle(el()).color).toBe('rgb(99, 102, 241)');
    act(() =>
      root!.render(
        <AppThemeProvider theme="dark">
          <Probe />
        </AppThemeProvider>,
      ),
    );
    expect(el().dataset.mode).toBe('dark');
    expect(el().textContent).toBe(THEMES.dark.shadows.popup);
    expect(getComputedStyle(el()).color).toBe('rgb(167, 139, 250)');
  });
});
