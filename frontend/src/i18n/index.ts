// The page's one translation instance, set up when the entry bundle is evaluated.
import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { enUS, zhCN } from './tables';
import {
  FALLBACK_LANGUAGE,
  cacheLanguage,
  followOtherWindows,
  getCachedLanguage,
  readStoredLanguage,
} from './language';

/** A configured instance; the page uses the shared one below, tests make their own. */
export function createI18n(): I18n {
  const instance = i18next.createInstance();
  instance.use(initReactI18next);
  void instance.init({
    resources: { 'zh-CN': { translation: zhCN }, 'en-US': { translation: enUS } },
    lng: getCachedLanguage(),
    fallbackLng: FALLBACK_LANGUAGE,
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
    showSupportNotice: false,
  });
  return instance;
}

const i18n = createI18n();
followOtherWindows(i18n);
// The document's language follows the texts (the boot page set it before the bundle ran).
const reflectLanguage = (lng: string) => {
  if (typeof document !== 'undefined' && lng) document.documentElement.lang = lng;
};
i18n.on('languageChanged', reflectLanguage);
reflectLanguage(i18n.language);
// The first start fixes the choice, for the boot page and for later starts.
if (!readStoredLanguage()) cacheLanguage(i18n.language);

export default i18n;
export const t: I18n['t'] = i18n.t.bind(i18n);
export {
  LANGUAGE_KEY,
  FALLBACK_LANGUAGE,
  detectSystemLanguage,
  getCachedLanguage,
  cacheLanguage,
  changeLanguage,
  followOtherWindows,
} from './language';
export { LANGUAGES, type Language, type Section, type TextTree } from './types';
