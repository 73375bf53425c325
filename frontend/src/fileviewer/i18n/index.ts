// The file viewer's own translation function: every text is written in Chinese, and the English
// dictionary is keyed by that text. The language is the shared i18n instance's.
import { useTranslation } from 'react-i18next';
import i18n from '../../i18n';
import { EN } from './en';

export type Vars = Record<string, string | number>;

export interface LanguageSource {
  resolvedLanguage?: string;
  language?: string;
}

function isChinese(source: LanguageSource | undefined): boolean {
  const lng = source?.resolvedLanguage || source?.language || 'en-US';
  return lng.toLowerCase().startsWith('zh');
}

/** The text in the current language with its {{name}} places filled; unknown names stay. */
export function translate(
  zh: string,
  vars?: Vars,
  source: LanguageSource | undefined = i18n,
  dictionary: Readonly<Record<string, string>> = EN,
): string {
  let text = isChinese(source) ? zh : (dictionary[zh] ?? zh);
  if (text.includes('|') && vars && typeof vars.count === 'number') {
    const [one, many] = text.split('|');
    text = vars.count === 1 ? one : (many ?? one);
  }
  if (!vars) return text;
  return text.replace(/\{\{(\w+)\}\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : whole,
  );
}

/** Names as a list: 「a」、「b」 in Chinese, “a”, “b” in English. */
export function nameList(names: string[], source: LanguageSource | undefined = i18n): string {
  return isChinese(source)
    ? names.map((n) => `「${n}」`).join('、')
    : names.map((n) => `“${n}”`).join(', ');
}

export const fvT = (zh: string, vars?: Vars) => translate(zh, vars);

/** The translation function for components; they render again when the language changes. */
export function useFvT(): (zh: string, vars?: Vars) => string {
  useTranslation();
  return fvT;
}
