import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18next from 'i18next';
import { enUS, zhCN, SECTIONS } from '../src/i18n/tables';
import {
  LANGUAGE_KEY,
  cacheLanguage,
  changeLanguage,
  detectSystemLanguage,
  followOtherWindows,
  getCachedLanguage,
} from '../src/i18n/language';
import type { TextTree } from '../src/i18n/types';

function leaves(tree: TextTree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [k, v] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === 'string') out.set(key, v);
    else if (Array.isArray(v))
      v.forEach((item, i) => {
        if (typeof item === 'string') out.set(`${key}.${i}`, item);
        else for (const [kk, vv] of leaves(item, `${key}.${i}`)) out.set(kk, vv);
      });
    else for (const [kk, vv] of leaves(v as TextTree, key)) out.set(kk, vv);
  }
  return out;
}

const placeholders = (text: string) =>
  [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

function setNavigatorLanguage(lang: string) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(lang);
}

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

// English writes volumes in M and K without a unit word; these are empty there on purpose.
const EMPTY_IN_ENGLISH = new Set(['game.kline.volWan', 'game.kline.volYi', 'game.kline.volUnit']);

describe('tables', () => {
  it('hold the same keys, with the same placeholders, in both languages', () => {
    const zh = leaves(zhCN);
    const en = leaves(enUS);
    expect([...zh.keys()].sort()).toEqual([...en.keys()].sort());
    for (const [key, text] of zh) {
      expect(placeholders(text), key).toEqual(placeholders(en.get(key)!));
      expect(text.trim(), key).not.toBe('');
      if (!EMPTY_IN_ENGLISH.has(key)) expect(en.get(key)!.trim(), key).not.toBe('');
      else expect(en.get(key), key).toBe('');
    }
  });

  it('keep every section once, in table order', () => {
    const order = [
      'approval',
      'planApproval',
      'time',
      'common',
      'api',
      'login',
      'home',
      'toolCalls',
      'chat',
      'billing',
      'models',
      'skills',
      'skill',
      'task',
      'settings',
      'changePassword',
      'deleteAccount',
      'faq',
      'about',
      'errors',
      'setup',
      'auth',
      'skillHub',
      'search',
      'fontModal',
      'memoryModal',
      'update',
      'layout',
      'pet',
      'remoteDesktop',
      'game',
      'notification',
      'videoTutorial',
      'notes',
      // The viewer's texts joined the tables later; they come last.
      'attachmentViewer',
    ];
    const names = SECTIONS.map(([n]) => n);
    expect(new Set(names).size).toBe(names.length);
    for (const n of ['approval', 'planApproval', 'time', 'common', 'api', 'errors']) {
      expect(names).toContain(n);
    }
    const positions = names.map((n) => order.indexOf(n));
    expect(positions.every((p) => p >= 0)).toBe(true);
    expect(positions).toEqual([...positions].sort((a, b) => a - b));
  });
});

describe('lookup', () => {
  async function instance(lng: string) {
    vi.resetModules();
    window.localStorage.setItem(LANGUAGE_KEY, lng);
    const { createI18n } = await import('../src/i18n');
    return createI18n();
  }

  it('fills placeholders in either language, without escaping', async () => {
    const zh = await instance('zh-CN');
    expect(zh.t('time.minutesAgo', { count: 5 })).toBe('5分钟前');
    expect(zh.t('common.cancel')).toBe('取消');
    await zh.changeLanguage('en-US');
    expect(zh.t('time.minutesAgo', { count: 5 })).toBe('5 min ago');
    zh.addResource('en-US', 'translation', 'test.hello', 'Hi {{name}}');
    expect(zh.t('test.hello', { name: '<b>Ann & Bo</b>' })).toBe('Hi <b>Ann & Bo</b>');
  });

  it('falls back to English, then to the given default, then to the key', async () => {
    const zh = await instance('zh-CN');
    zh.addResource('en-US', 'translation', 'test.onlyEnglish', 'Only in English');
    expect(zh.t('test.onlyEnglish')).toBe('Only in English');
    expect(zh.t('test.nowhere', '中文默认文字')).toBe('中文默认文字');
    expect(zh.t('test.nowhere')).toBe('test.nowhere');
  });

  it('addresses list entries by index and returns whole lists on request', async () => {
    const en = await instance('en-US');
    en.addResourceBundle(
      'en-US',
      'translation',
      {
        faq: { items: [{ question: 'Q1', answer: 'A1' }] },
      },
      true,
      true,
    );
    expect(en.t('faq.items.0.question')).toBe('Q1');
    expect(en.t('pet.mood.happy', { returnObjects: true })).toEqual([
      'Heehee~',
      'So happy!',
      'You are awesome!',
      '(´▽｀)',
    ]);
    expect(en.t('pet.mood.sleepy.1')).toBe('Zzz...');
  });

  it('uses a stored code it does not know as is, every text coming from English', async () => {
    const fr = await instance('fr-FR');
    expect(fr.language).toBe('fr-FR');
    expect(fr.t('common.back')).toBe('Back');
  });
});

describe('language choice', () => {
  it.each([
    ['zh-CN', 'zh-CN'],
    ['zh-TW', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['en-GB', 'en-US'],
    ['fr-FR', 'en-US'],
    ['', 'zh-CN'],
  ])('system language %j → %s', (nav, want) => {
    setNavigatorLanguage(nav);
    expect(detectSystemLanguage()).toBe(want);
  });

  it('prefers the stored choice, then the current language, then the system', () => {
    setNavigatorLanguage('de-DE');
    expect(getCachedLanguage()).toBe('en-US');
    expect(getCachedLanguage({ language: 'zh-CN' })).toBe('zh-CN');
    cacheLanguage('zh-CN');
    expect(getCachedLanguage({ language: 'en-US' })).toBe('zh-CN');
  });

  it('treats unreadable storage as no choice and ignores write failures', () => {
    setNavigatorLanguage('zh-HK');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(getCachedLanguage()).toBe('zh-CN');
    expect(() => cacheLanguage('en-US')).not.toThrow();
  });

  it('stores the resolved language when "system" is chosen, never "system" itself', async () => {
    setNavigatorLanguage('en-AU');
    const inst = i18next.createInstance();
    await inst.init({ lng: 'zh-CN', resources: {}, showSupportNotice: false });
    await expect(changeLanguage(inst, 'system')).resolves.toBe('en-US');
    expect(window.localStorage.getItem(LANGUAGE_KEY)).toBe('en-US');
    expect(inst.language).toBe('en-US');
  });

  it('follows a language stored by another window', async () => {
    const inst = i18next.createInstance();
    await inst.init({ lng: 'zh-CN', resources: {}, showSupportNotice: false });
    const stop = followOtherWindows(inst);
    const store = (key: string, newValue: string | null) =>
      window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
    store('other.key', 'en-US');
    store(LANGUAGE_KEY, '');
    store(LANGUAGE_KEY, null);
    expect(inst.language).toBe('zh-CN');
    store(LANGUAGE_KEY, 'en-US');
    await Promise.resolve();
    expect(inst.language).toBe('en-US');
    stop();
    store(LANGUAGE_KEY, 'zh-CN');
    expect(inst.language).toBe('en-US');
  });

  it('fixes the choice at the first start of a page', async () => {
    setNavigatorLanguage('zh-TW');
    vi.resetModules();
    const { default: i18n } = await import('../src/i18n');
    expect(i18n.language).toBe('zh-CN');
    expect(window.localStorage.getItem(LANGUAGE_KEY)).toBe('zh-CN');
    expect(i18n.t('common.confirm')).toBe('确认');
  });

  it('keeps an existing choice at a later start', async () => {
    setNavigatorLanguage('zh-CN');
    window.localStorage.setItem(LANGUAGE_KEY, 'en-US');
    vi.resetModules();
    const { default: i18n } = await import('../src/i18n');
    expect(i18n.language).toBe('en-US');
    expect(window.localStorage.getItem(LANGUAGE_KEY)).toBe('en-US');
  });
});
