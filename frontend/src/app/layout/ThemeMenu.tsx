// The title bar's theme button and menu, and the rotation of the automatic palette.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { Palette } from 'lucide-react';
import { useApp, type ThemePreference } from '../../app-context/appContext';
import { nextAutoPalette, useAutoThemeRotation } from './themeRotation';
import { TitleButton } from './TitleButton';

interface ThemeEntry {
  value: ThemePreference;
  swatch: string;
}

const ENTRIES: readonly ThemeEntry[] = [
  {
    value: 'auto',
    swatch:
      'linear-gradient(135deg, #f5f5f5 0 25%, #1a1a2e 25% 50%, #ff6b35 50% 75%, #2f7e7a 75% 100%)',
  },
  { value: 'light', swatch: '#f5f5f5' },
  { value: 'dark', swatch: '#1a1a2e' },
  { value: 'summer', swatch: '#ff6b35' },
  { value: 'cyan', swatch: '#2f7e7a' },
  { value: 'system', swatch: 'linear-gradient(90deg, #f5f5f5 0 50%, #1a1a2e 50% 100%)' },
];

export function ThemeMenu() {
  const { t } = useTranslation();
  const { themePreference, setThemePreference, autoThemeState, setAutoThemeState } = useApp();
  const [open, setOpen] = useState(false);
  const [restartKey, setRestartKey] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  useAutoThemeRotation(restartKey);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const choose = (value: ThemePreference) => {
    setOpen(false);
    if (value === 'auto') {
      setAutoThemeState(nextAutoPalette(autoThemeState));
      setRestartKey((k) => k + 1);
    }
    void setThemePreference(value);
  };

  return (
    <Root ref={rootRef}>
      <TitleButton
        title={t('layout.titleBar.theme')}
        aria-label={t('layout.titleBar.theme')}
        aria-haspopup="menu"
        aria-expanded={open}
        $active={open}
        onClick={() => setOpen((v) => !v)}
        data-testid="theme-button"
      >
        <Palette size={16} />
      </TitleButton>
      {open && (
        <Menu role="menu" data-testid="theme-menu">
          {ENTRIES.map((entry) => (
            <Entry
              key={entry.value}
              role="menuitemradio"
              aria-checked={themePreference === entry.value}
              $selected={themePreference === entry.value}
              onClick={() => choose(entry.value)}
              data-theme-value={entry.value}
            >
              <Swatch style={{ background: entry.swatch }} />
              {t(`layout.theme.${entry.value}`)}
            </Entry>
          ))}
        </Menu>
      )}
    </Root>
  );
}

const Root = styled.div`
  position: relative;
`;

const Menu = styled.div`
  position: absolute;
  top: calc(100% + 6px);
  right: 0;
  z-index: 1000;
  min-width: 152px;
  padding: 6px;
  border-radius: 10px;
  background: ${(p) => p.theme.surface};
  border: 1px solid ${(p) => p.theme.border};
  box-shadow: 0 8px 24px rgba(${(p) => p.theme.shadowRgb}, 0.18);
`;

const Entry = styled.button<{ $selected: boolean }>`
  display: flex;
  width: 100%;
  align-items: center;
  gap: 10px;
  padding: 7px 10px;
  border: none;
  border-radius: 6px;
  font-size: 13px;
  text-align: left;
  cursor: pointer;
  color: ${(p) => (p.$selected ? p.theme.primary : p.theme.text)};
  background: ${(p) => (p.$selected ? p.theme.sidebarActive : 'transparent')};
  font-weight: ${(p) => (p.$selected ? 600 : 400)};
  &:hover {
    background: ${(p) => p.theme.surfaceHover};
  }
`;

const Swatch = styled.span`
  width: 16px;
  height: 16px;
  border-radius: 50%;
  flex: none;
  border: 1px solid rgba(128, 128, 128, 0.35);
`;
