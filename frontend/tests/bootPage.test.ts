// The boot page's inline scripts, run as a webview runs them: before the body exists.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';

const html = readFileSync(join(__dirname, '..', 'index.html'), 'utf8');

interface Boot {
  hash?: string;
  language?: string;
  storage?: Record<string, string>;
  systemDark?: boolean;
  brokenStorage?: boolean;
}

function boot(o: Boot = {}) {
  const dom = new JSDOM(html, {
    url: `http://localhost/index.html${o.hash ?? ''}`,
    runScripts: 'dangerously',
    beforeParse(window) {
      for (const [k, v] of Object.entries(o.storage ?? {})) window.localStorage.setItem(k, v);
      Object.defineProperty(window.navigator, 'language', { value: o.language ?? 'en-US' });
      window.matchMedia = ((q: string) => ({
        matches: q.includes('dark') && !!o.systemDark,
      })) as unknown as typeof window.matchMedia;
      if (o.brokenStorage)
        Object.defineProperty(window, 'localStorage', {
          get() {
            throw new Error('denied');
          },
        });
    },
  });
  const root = dom.window.document.documentElement;
  return {
    theme: root.getAttribute('data-boot-theme'),
    win: root.getAttribute('data-boot-window'),
    lang: root.getAttribute('data-boot-lang'),
    htmlLang: root.getAttribute('lang'),
    doc: dom.window.document,
  };
}

describe('boot page language', () => {
  it.each([
    ['fr-FR', {}, 'en', 'en'],
    ['zh-TW', {}, 'zh', 'zh-CN'],
    ['zh', {}, 'zh', 'zh-CN'],
    ['', {}, 'zh', 'zh-CN'],
    ['zh-CN', { 'quorvel.language': 'en-US' }, 'en', 'en'],
    ['en-GB', { 'quorvel.language': 'zh-CN' }, 'zh', 'zh-CN'],
  ])('system %j with storage %j → %s', (language, storage, lang, htmlLang) => {
    const b = boot({ language, storage });
    expect(b.lang).toBe(lang);
    expect(b.htmlLang).toBe(htmlLang);
  });

  it('falls back to the browser language when storage throws', () => {
    expect(boot({ language: 'de-DE', brokenStorage: true }).lang).toBe('en');
  });
});

describe('boot page theme and window marker', () => {
  it('follows the system colour scheme without a stored theme', () => {
    expect(boot({ systemDark: true }).theme).toBe('dark');
    expect(boot({ systemDark: false }).theme).toBeNull();
  });

  it('takes the first storage key naming a theme, in any letter case', () => {
    expect(boot({ storage: { APP_THEME: 'DARK-MODE' } }).theme).toBe('dark');
    expect(boot({ systemDark: true, storage: { 'ui.Theme': 'light' } }).theme).toBeNull();
    expect(boot({ systemDark: true, storage: { theme: 'blue' } }).theme).toBe('dark');
  });

  it('marks only the pet route as the pet window', () => {
    expect(boot({ hash: '#/pet' }).win).toBe('pet');
    expect(boot({ hash: '#/pet?x=1' }).win).toBe('pet');
    expect(boot({ hash: '#/petshop' }).win).toBeNull();
    expect(boot({ hash: '#/game' }).win).toBeNull();
  });

  it('keeps the light look when storage is unavailable', () => {
    expect(boot({ brokenStorage: true, systemDark: true }).theme).toBeNull();
  });

  it('holds the loader with both texts', () => {
    const { doc } = boot();
    expect(doc.querySelector('#boot-loader .boot-loader__logo')?.getAttribute('src')).toBe(
      '/app-icons/icon-boot.png',
    );
    expect(doc.querySelector('[data-lang="zh"]')?.textContent).toBe('正在启动…');
    expect(doc.querySelector('[data-lang="en"]')?.textContent).toBe('Starting…');
  });
});
