// The settings page's language choice: the system's language, Chinese or English, from a list
// that opens under the current choice.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useTheme } from 'styled-components';
import { Check, ChevronDown } from 'lucide-react';
import { changeLanguage } from '../../i18n/language';
import type { SettingsAccess } from './sectionProps';
import * as S from './styles';

const LANGUAGES = [
  { code: 'system', nameKey: 'settings.languageSystem', second: '跟随系统' },
  { code: 'zh-CN', name: '简体中文', second: '简体中文' },
  { code: 'en-US', name: 'English', second: 'English' },
] as const;

export function LanguageSection({ settings, update }: SettingsAccess) {
  const { t, i18n } = useTranslation();
  const theme = useTheme();
  const [languageOpen, setLanguageOpen] = useState(false);
  const language = (settings.language as string) || 'system';
  const chooseLanguage = async (code: string) => {
    setLanguageOpen(false);
    void update({ language: code });
    await changeLanguage(i18n, code);
  };
  const current = LANGUAGES.find((l) => l.code === language) ?? LANGUAGES[0];
  const nameOf = (l: (typeof LANGUAGES)[number]) => ('nameKey' in l ? t(l.nameKey) : l.name);

  return (
    <S.Group data-section="language">
      <h3>{t('settings.language')}</h3>
      <S.Card style={{ overflow: 'visible', position: 'relative' }}>
        <S.EntryRow
          aria-haspopup="listbox"
          aria-expanded={languageOpen}
          onClick={() => setLanguageOpen((open) => !open)}
        >
          <span className="main label">{nameOf(current)}</span>
          <ChevronDown size={16} className="chevron" />
        </S.EntryRow>
        {languageOpen ? (
          <S.Card
            role="listbox"
            style={{
              position: 'absolute',
              left: 0,
              right: 0,
              top: '100%',
              zIndex: 20,
              marginTop: 4,
              boxShadow: theme.shadows.modal,
            }}
          >
            {LANGUAGES.map((l) => (
              <S.EntryRow
                key={l.code}
                role="option"
                aria-selected={l.code === language}
                onClick={() => void chooseLanguage(l.code)}
              >
                <span className="main">
                  <span className="label">{nameOf(l)}</span>
                  <span className="desc">{l.second}</span>
                </span>
                {l.code === language ? <Check size={16} color={theme.primary} /> : null}
              </S.EntryRow>
            ))}
          </S.Card>
        ) : null}
      </S.Card>
    </S.Group>
  );
}
