// The settings page's shortcuts: each row shows its keys; a press of its button records new ones.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../ui/toast';
import type { SettingsAccess } from './sectionProps';
import { judgeKeyPress, SHORTCUT_ROWS, type ShortcutKey } from './shortcutRules';
import * as S from './styles';

export function ShortcutsSection({ settings, update }: SettingsAccess) {
  const { t } = useTranslation();
  const [recording, setRecording] = useState<ShortcutKey | null>(null);
  const shortcuts = Object.fromEntries(
    SHORTCUT_ROWS.map((row) => [row.key, (settings[row.key] as string) || row.fallback]),
  ) as Record<ShortcutKey, string>;

  // While recording, every key press belongs to the recorder: it listens in the capture phase
  // so that the page's own shortcuts never see the press.
  useEffect(() => {
    if (!recording) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const outcome = judgeKeyPress(event, recording, shortcuts);
      if (outcome.kind === 'ignore') return;
      if (outcome.kind === 'stop') {
        setRecording(null);
      } else if (outcome.kind === 'save') {
        void update({ [recording]: outcome.shortcut });
        setRecording(null);
      } else if (outcome.reason === 'reserved') {
        showToast(
          t('settings.shortcuts.reserved', { shortcut: outcome.shortcut }),
          'warning',
          3500,
        );
      } else if (outcome.reason === 'navigation') {
        showToast(t('settings.shortcuts.navigation'), 'warning', 3500);
      } else {
        showToast(t('settings.shortcuts.taken'), 'warning', 3000);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  return (
    <S.Group data-section="shortcuts">
      <h3>{t('settings.shortcuts.title')}</h3>
      <S.Card>
        {SHORTCUT_ROWS.map((row) => (
          <S.Row key={row.key}>
            <div className="main">
              <span className="label">{t(`settings.${row.key}`)}</span>
              <span className="desc">{t(`settings.${row.key}Desc`)}</span>
            </div>
            <S.KeyButton
              type="button"
              data-shortcut={row.key}
              $recording={recording === row.key}
              onClick={() => setRecording((now) => (now === row.key ? null : row.key))}
            >
              {recording === row.key ? t('settings.shortcuts.recording') : shortcuts[row.key]}
            </S.KeyButton>
          </S.Row>
        ))}
      </S.Card>
    </S.Group>
  );
}
