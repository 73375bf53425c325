// Which language the program speaks: one choice for all windows, kept in local storage (which
// every window shares) and read by the boot page before the bundle runs.
import type { i18n as I18n } from 'i18next';

export const LANGUAGE_KEY = 'quorvel.language';
export const FALLBACK_LANGUAGE = 'en-US';

/** "zh-CN" on a Chinese system (or without a browser to ask), else "en-US". */
export function detectSystemLanguage(): string {
  if (typeof navigator === 'undefined') return 'zh-CN';
  // Same reading as the boot page, so both agree on the first start.
  const nav = navigator.language || '';
  return !nav || nav.toLowerCase().startsWith('zh') ? 'zh-CN' : 'en-US';
}

export function readStoredLanguage(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_KEY);
  } catch {
    return null;
  }
}

/** The stored choice, else the instance's current language, else the system's. */
export function getCachedLanguage(instance?: Pick<I18n, 'language'>): string {
  const stored = readStoredLanguage();
  if (stored) return stored;
  if (instance?.language) return instance.language;
  return detectSystemLanguage();
}

export function cacheLanguage(code: string): void {
  try {
    window.localStorage.setItem(LANGUAGE_KEY, code);
  } catch {
    // Without storage the windows simply do not keep each other in step.
  }
}

/** "system" becomes the system's language; the result is stored and applied. */
export async function changeLanguage(instance: I18n, code: string): Promise<string> {
  const resolved = code === 'system' ? detectSystemLanguage() : code;
  cacheLanguage(resolved);
  await instance.changeLanguage(resolved);
  return resolved;
}

/** Follows a language chosen in another window (storage events reach only the other windows). */
export function followOtherWindows(instance: I18n, target: Window = window): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== LANGUAGE_KEY || !e.newValue || e.newValue === instance.language) return;
    void instance.changeLanguage(e.newValue);
  };
  target.addEventListener('storage', onStorage);
  return () => target.removeEventListener('storage', onStorage);
}
