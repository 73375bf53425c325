// The sign-in screen's top bar: its title, the gateway menu and, with the program's own title
// bar, the window's minimise and close buttons; the bar drags the window.
import type { MouseEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Minus, X } from 'lucide-react';
import { hasCustomTitleBar, windowShell } from '../../platform';
import { TopActions, TopBar, TopTitle, WindowButton } from './styles';

const dragWindow = (event: MouseEvent) => {
  if (event.button !== 0 || !hasCustomTitleBar) return;
  if ((event.target as Element).closest('button, [role="menu"]')) return;
  void windowShell.startDragging().catch(() => {});
};

/** `menu`: the gateway menu. */
export function LoginTopBar({ menu }: { menu: ReactNode }) {
  const { t } = useTranslation();
  return (
    <TopBar onMouseDown={dragWindow}>
      <TopTitle>{t('login.title')}</TopTitle>
      <TopActions>
        {menu}
        {hasCustomTitleBar ? (
          <>
            <WindowButton
              type="button"
              aria-label={t('login.minimize')}
              onClick={() => void windowShell.minimize().catch(() => {})}
            >
              <Minus size={16} />
            </WindowButton>
            <WindowButton
              type="button"
              $danger
              aria-label={t('login.close')}
              onClick={() => void windowShell.close().catch(() => {})}
            >
              <X size={16} />
            </WindowButton>
          </>
        ) : (
          <span style={{ width: 10 }} />
        )}
      </TopActions>
    </TopBar>
  );
}
