// The pet window's own size around whatever is open: the menu (centred over the character), the
// hover chat (above the character, or below it near the screen's top edge) or the character with
// its badge alone.
import { useEffect, useRef, useState } from 'react';
import { invokeCommand, isDesktop, windowShell } from '../platform';
import {
  baseWidth,
  BASE_SIZE,
  CHAT_WIDTH,
  chatHeight,
  menuWindow,
  shouldFlip,
  toPhysical,
  type WindowRequest,
} from './layout';

async function requestWindow(request: WindowRequest): Promise<void> {
  if (!isDesktop) return;
  const scale = await windowShell.scaleFactor();
  await invokeCommand('set_pet_window_bounds', { ...toPhysical(request, scale) });
}

const nextFrames = () =>
  new Promise<void>((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve())),
  );

/** What changes the chat panel's height: the window is measured again after each change. */
export interface ChatContent {
  messages: unknown;
  loading: boolean;
  error: string | null;
}

export function usePetWindowSize(
  menuOpen: boolean,
  chatOpen: boolean,
  statusShown: boolean,
  { messages, loading, error }: ChatContent,
) {
  const [flipped, setFlipped] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const containerRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const chatOpenNow = useRef(chatOpen);
  chatOpenNow.current = chatOpen;

  // ---- A: the menu ----
  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        if (menuOpen) {
          await nextFrames();
          const menu = menuRef.current?.getBoundingClientRect();
          const box = containerRef.current?.getBoundingClientRect();
          if (!live || !menu || !box) return;
          await requestWindow(menuWindow(menu.width, box.bottom, menu.top));
        } else {
          await requestWindow({
            width: baseWidth(statusShown),
            height: BASE_SIZE,
            anchor: 'bottom-center',
          });
        }
      } catch (e) {
        console.error('调整窗口大小失败:', e);
      }
    })();
    return () => {
      live = false;
    };
    // Only the menu opening or closing resizes for the menu.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [menuOpen]);

  // ---- B: the chat panel and the badge ----
  const sizing = useRef(0);
  const flippedRef = useRef(flipped);
  flippedRef.current = flipped;
  useEffect(() => {
    const run = ++sizing.current;
    const current = () => run === sizing.current;
    void (async () => {
      try {
        const width = baseWidth(statusShown);
        if (chatOpen) {
          await nextFrames();
          if (!current() || !chatOpenNow.current) return;
          const measured = panelRef.current?.getBoundingClientRect().height;
          const panel = measured ? Math.ceil(measured) : 60;
          const height = chatHeight(panel);
          let flip = flippedRef.current;
          try {
            const [position, scale] = await Promise.all([
              windowShell.outerPosition(),
              windowShell.scaleFactor(),
            ]);
            flip = shouldFlip(position.y, scale, height);
            if (flip !== flippedRef.current) setFlipped(flip);
          } catch {
            // The last known direction stays.
          }
          if (!current()) return;
          await requestWindow({
            width: CHAT_WIDTH,
            height,
            anchor: flip ? 'top-right' : 'bottom-right',
          });
        } else if (flippedRef.current) {
          await requestWindow({ width, height: BASE_SIZE, anchor: 'top-right' });
          setFlipped(false);
        } else {
          if (!current()) return;
          await requestWindow({ width, height: BASE_SIZE, anchor: 'bottom-right' });
        }
      } catch (e) {
        console.error('调整聊天窗口大小失败:', e);
      }
    })();
  }, [chatOpen, messages, loading, error, statusShown]);

  return { flipped, menuRef, containerRef, panelRef };
}
