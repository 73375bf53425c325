// Which of the browser's voices the settings page offers for read-out.
import { detectSystemLanguage } from '../../i18n/language';

/** "zh" or "en": the language setting, "system" resolved the way the language switch does. */
export function primarySubtag(language: string | undefined): string {
  const code = !language || language === 'system' ? detectSystemLanguage() : language;
  return code.split('-')[0].toLowerCase();
}
