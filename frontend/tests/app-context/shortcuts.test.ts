// Shortcut writing and the session-shortcut migration, the running view's store, the theme
// resolution and the weather symbols.
import { describe, expect, it } from 'vitest';
import { formatShortcut, migrateSessionSwitchShortcut } from '../../src/app-context/shortcuts';
import { createRunningViewStore, FULLSCREEN_KEY } from '../../src/app-context/runningViewStore';
import { resolveTheme } from '../../src/app-context/appSettings';
import { nextAutoPalette, rotationDelayMs } from '../../src/app/layout/themeRotation';
import { weatherSymbol } from '../../src/app/layout/weather';
import { isActivePath } from '../../src/app/layout/navItems';

const press = (key: string, mods: string[] = []) => ({
  key,
  ctrlKey: mods.includes('ctrl'),
  altKey: mods.includes('alt'),
  shiftKey: mods.includes('shift'),
  metaKey: mods.includes('meta'),
});

describe('formatShortcut', () => {
  it.each([
    [press('F6'), 'F6'],
    [press('q', ['ctrl']), 'Ctrl+Q'],
    [press(' ', ['ctrl', 'shift']), 'Ctrl+Shift+Space'],
    [press('k', ['meta', 'shift', 'alt', 'ctrl']), 'Ctrl+Alt+Shift+Meta+K'],
    [press('ArrowDown', ['alt']), 'Alt+ArrowDown'],
    [press('Control', ['ctrl']), ''],
    [press('Shift', ['shift']), ''],
  ])('%o → %j', (event, expected) => {
    expect(formatShortcut(event)).toBe(expected);
  });
});

describe('migrateSessionSwitchShortcut', () => {
  it.each([
    ['', undefined],
    [undefined, undefined],
    ['Ctrl+W', 'Ctrl+Q'],
    ['Ctrl+ArrowDown', 'Ctrl+Q'],
    ['Alt+PageUp', 'Ctrl+Q'],
    ['Ctrl+Shift+Home', 'Ctrl+Q'],
    ['Ctrl+Tab', 'Ctrl+Tab'],
    ['Ctrl+Shift+W', 'Ctrl+Shift+W'],
    ['Ctrl+Q', 'Ctrl+Q'],
  ])('%j → %j', (stored, expected) => {
    expect(migrateSessionSwitchShortcut(stored)).toBe(expected);
  });
});

describe('runningViewStore', () => {
  it('resets a stored full screen and holds full screen only with the running view', () => {
    localStorage.setItem(FULLSCREEN_KEY, 'true');
    const store = createRunningViewStore();
    expect(localStorage.getItem(FULLSCREEN_KEY)).toBe('false');
    expect(store.isFullscreen).toBe(false);

    const seen: string[] = [];
    store.subscribe((v) => seen.push(`running:${v}`));
    const off = store.subscribeFullscreen((v) => seen.push(`full:${v}`));
    store.setFullscreen(true);
    expect(store.isFullscreen).toBe(false);

    store.toggle();
    store.toggleFullscreen();
    expect(localStorage.getItem(FULLSCREEN_KEY)).toBe('true');
    store.set(false);
    expect([store.isRunningView, store.isFullscreen]).toEqual([false, false]);
    expect(localStorage.getItem(FULLSCREEN_KEY)).toBe('false');
    expect(seen).toEqual(['running:true', 'full:true', 'full:false', 'running:false']);
    off();
    store.toggle();
    store.setFullscreen(true);
    expect(seen).toHaveLength(5);
  });
});

describe('theme', () => {
  it.each([
    ['auto', 'summer', false, 'summer'],
    ['auto', 'bogus', true, 'light'],
    ['system', 'cyan', true, 'dark'],
    ['system', 'cyan', false, 'light'],
    ['cyan', 'dark', true, 'cyan'],
    ['unknown', 'dark', true, 'light'],
  ])('%s (auto %s, dark system %s) → %s', (pref, auto, dark, mode) => {
    expect(resolveTheme(pref, auto, dark).mode).toBe(mode);
  });

  it('rotates to another palette after 10 to 119 whole minutes', () => {
    for (const r of [0, 0.3, 0.999]) expect(nextAutoPalette('dark', () => r)).not.toBe('dark');
    expect(rotationDelayMs(() => 0)).toBe(10 * 60_000);
    expect(rotationDelayMs(() => 0.9999)).toBe(119 * 60_000);
  });
});

describe('layout helpers', () => {
  it.each([
    [113, '☀️'],
    ['122', '☁️'],
    [395, '❄️'],
    [389, '⛈️'],
    [999, '🌡️'],
    [undefined, '🌡️'],
  ])('weather code %j → %s', (code, symbol) => {
    expect(weatherSymbol(code)).toBe(symbol);
  });

  it.each([
    ['/settings', '/settings', true],
    ['/settings/faq', '/settings', true],
    ['/settingsx', '/settings', false],
    ['/chat', '/home', false],
  ])('%s activates %s: %s', (path, item, active) => {
    expect(isActivePath(path, item)).toBe(active);
  });
});
