// The mouse on the pet: a click makes it react, a double click opens the main window, a press
// drags the window, a right click opens the menu, and a press outside the menu closes it. Clicks
// inside the hover chat or the menu are theirs.
import { useEffect, type MouseEvent } from 'react';
import { invokeCommand, windowShell } from '../platform';
import type { PetPanels } from './usePetPanels';
import type { Mood } from './usePetLife';

const inside = (target: EventTarget | null, marker: string) =>
  target instanceof Element && target.closest(`[${marker}]`) !== null;

export async function showMainWindow() {
  try {
    await invokeCommand('show_main_window');
  } catch (e) {
    console.error('打开主窗口失败:', e);
  }
}

export function usePetPointer(
  { now, menuOpen, setMenuOpen, setChatOpen, setDragging, setPinned }: PetPanels,
  react: (to: Mood, withTap: boolean) => void,
) {
  const onClick = (e: MouseEvent) => {
    if (inside(e.target, 'data-pet-chat') || inside(e.target, 'data-pet-menu')) return;
    // A Shift press belongs to the rotation, not to a click reaction.
    if (e.button !== 0 || e.shiftKey) return;
    react('happy', true);
  };

  const onDoubleClick = (e: MouseEvent) => {
    if (inside(e.target, 'data-pet-chat') || inside(e.target, 'data-pet-menu')) return;
    setChatOpen(false);
    void showMainWindow();
  };

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || e.shiftKey) return;
    if (inside(e.target, 'data-pet-menu') || inside(e.target, 'data-pet-chat')) return;
    if (now.current.menuOpen) {
      setMenuOpen(false);
      return;
    }
    setMenuOpen(false);
    setDragging(true);
    windowShell
      .startDragging()
      .catch((error) => console.error('拖拽失败:', error))
      .finally(() => setDragging(false));
  };

  const onContextMenu = async (e: MouseEvent) => {
    e.preventDefault();
    if (inside(e.target, 'data-pet-menu')) return;
    setChatOpen(false);
    try {
      setPinned(await windowShell.isAlwaysOnTop());
    } catch (error) {
      console.error('获取置顶状态失败:', error);
    }
    setMenuOpen(true);
  };

  useEffect(() => {
    const up = () => setDragging(false);
    window.addEventListener('mouseup', up);
    return () => window.removeEventListener('mouseup', up);
  }, [setDragging]);

  useEffect(() => {
    if (!menuOpen) return;
    const outside = (e: globalThis.MouseEvent) => {
      if (!inside(e.target, 'data-pet-menu')) setMenuOpen(false);
    };
    window.addEventListener('mousedown', outside, true);
    return () => window.removeEventListener('mousedown', outside, true);
  }, [menuOpen, setMenuOpen]);

  return { onClick, onDoubleClick, onMouseDown, onContextMenu };
}
