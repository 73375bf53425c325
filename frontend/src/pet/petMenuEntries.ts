// The entries of the pet's right-click menu: the main window, a game, a pat, pinning on top and
// hiding the pet.
import type { TFunction } from 'i18next';
import { resolveConnection } from '../gateway/connection';
import { invokeCommand, windowShell } from '../platform';
import { disablePet } from './petBridge';
import type { MenuEntry } from './PetView';
import type { Mood } from './usePetLife';
import type { PetPanels } from './usePetPanels';
import { showMainWindow } from './usePetPointer';

interface MenuActions {
  t: TFunction;
  panels: PetPanels;
  react: (to: Mood, withTap: boolean) => void;
  say: (text: string) => void;
  setAlwaysOnTop: (onTop: boolean) => void;
}

export function petMenuEntries({
  t,
  panels: { pinned, setPinned, setMenuOpen, setChatOpen },
  react,
  say,
  setAlwaysOnTop,
}: MenuActions): (MenuEntry | 'separator')[] {
  return [
    {
      key: 'showMain',
      label: t('pet.menu.showMain'),
      onSelect: () => {
        setMenuOpen(false);
        setChatOpen(false);
        void showMainWindow();
      },
    },
    {
      key: 'playGame',
      label: t('pet.menu.playGame'),
      onSelect: () => {
        setMenuOpen(false);
        void (async () => {
          try {
            const { mode, httpBase } = resolveConnection();
            const query = new URLSearchParams({ mode });
            if (httpBase) query.set('ep', httpBase);
            await invokeCommand('open_game_window', { query: query.toString() });
          } catch (e) {
            console.error('打开游戏窗口失败:', e);
          }
        })();
      },
    },
    {
      key: 'petMe',
      label: t('pet.menu.petMe'),
      onSelect: () => {
        setMenuOpen(false);
        react('excited', false);
      },
    },
    {
      key: pinned ? 'unpin' : 'pin',
      label: t(pinned ? 'pet.menu.unpin' : 'pet.menu.pin'),
      onSelect: () => {
        setMenuOpen(false);
        const next = !pinned;
        void (async () => {
          try {
            await windowShell.setAlwaysOnTop(next);
            setPinned(next);
            setAlwaysOnTop(next);
            say(t(next ? 'pet.bubble.pinned' : 'pet.bubble.unpinned'));
          } catch (e) {
            console.error('切换置顶失败:', e);
          }
        })();
      },
    },
    'separator',
    {
      key: 'hide',
      label: t('pet.menu.hide'),
      danger: true,
      onSelect: () => {
        setMenuOpen(false);
        disablePet().catch((e) => console.error('隐藏桌宠失败:', e));
      },
    },
  ];
}
