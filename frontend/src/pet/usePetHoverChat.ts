// The hover chat: it opens when the pointer comes over a pet that stands on top of a hidden main
// window, and closes a moment after the pointer leaves.
import { useCallback, useRef } from 'react';
import { isDesktop } from '../platform';
import { subscribePetChat } from './chat/petSide';
import { readEnvironment, type PetEnvironment } from './usePetEnvironment';
import type { PageTimers, Timer } from './usePageTimers';
import type { PetPanels } from './usePetPanels';

export function usePetHoverChat(
  { later, cancel }: PageTimers,
  { now, setMenuOpen, setChatOpen }: PetPanels,
  environment: PetEnvironment,
) {
  const inputRef = useRef<HTMLInputElement>(null);
  const where = useRef(environment);
  where.current = environment;
  const closeTimer = useRef<Timer | null>(null);

  const openChat = useCallback(() => {
    setMenuOpen(false);
    setChatOpen(true);
    void subscribePetChat();
    later(() => inputRef.current?.focus(), 120);
  }, [later, setMenuOpen, setChatOpen]);

  const onEnter = useCallback(async () => {
    cancel(closeTimer.current);
    closeTimer.current = null;
    const s = now.current;
    if (s.dragging || s.menuOpen || s.chatOpen) return;
    if (!isDesktop) {
      openChat();
      return;
    }
    const { alwaysOnTop, mainVisible, setMainVisible, setAlwaysOnTop } = where.current;
    if (alwaysOnTop && mainVisible === false) {
      openChat();
      return;
    }
    let qualifies = false;
    try {
      const [visible, onTop] = await readEnvironment();
      setMainVisible(visible);
      setAlwaysOnTop(onTop);
      qualifies = onTop && !visible;
    } catch (e) {
      console.error('悬停检查环境状态失败:', e);
    }
    const after = now.current;
    if (qualifies && !after.dragging && !after.menuOpen && !after.chatOpen) openChat();
  }, [cancel, openChat, now]);

  const onLeave = useCallback(() => {
    if (!now.current.chatOpen) return;
    cancel(closeTimer.current);
    closeTimer.current = later(() => {
      closeTimer.current = null;
      setChatOpen(false);
    }, 250);
  }, [cancel, later, now, setChatOpen]);

  return { inputRef, onEnter, onLeave };
}
