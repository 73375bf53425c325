// Where the pet stands: whether the main window is visible and whether the pet is kept on top.
// The hover chat and the working badge are offered only on top of a hidden main window.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeCommand, isDesktop, listenPayload, windowShell } from '../platform';
import { subscribePetStatus } from './chat/petSide';
import type { PageTimers } from './usePageTimers';

async function isMainWindowVisible(): Promise<boolean> {
  try {
    return (await invokeCommand<boolean>('is_main_window_visible')) !== false;
  } catch {
    return true;
  }
}

/** Whether the main window is visible and whether the pet is on top, asked now. */
export async function readEnvironment(): Promise<[visible: boolean, onTop: boolean]> {
  return Promise.all([isMainWindowVisible(), windowShell.isAlwaysOnTop()]);
}

export interface PetEnvironment {
  mainVisible: boolean | null;
  alwaysOnTop: boolean;
  setMainVisible: (visible: boolean) => void;
  setAlwaysOnTop: (onTop: boolean) => void;
}

/** `onMainShown`: the main window was found visible (the hover chat then closes). */
export function usePetEnvironment({ later, cancel }: PageTimers, onMainShown: () => void) {
  const [mainVisible, setMainVisible] = useState<boolean | null>(null);
  const [alwaysOnTop, setAlwaysOnTop] = useState(true);
  const mainShown = useRef(onMainShown);
  mainShown.current = onMainShown;

  const refreshEnvironment = useCallback(async () => {
    try {
      const [visible, onTop] = await readEnvironment();
      setMainVisible(visible);
      setAlwaysOnTop(onTop);
      if (visible) mainShown.current();
    } catch (e) {
      console.error('刷新桌宠环境状态失败:', e);
    }
  }, []);

  useEffect(() => {
    if (!isDesktop) return;
    void refreshEnvironment();
    let trailing: ReturnType<typeof setTimeout> | null = null;
    const onEvent = () => {
      void refreshEnvironment();
      cancel(trailing);
      trailing = later(() => void refreshEnvironment(), 220);
    };
    const offs: Array<() => void> = [];
    try {
      offs.push(listenPayload('main-window-visibility', onEvent));
      offs.push(listenPayload('main-window-visibility-changed', onEvent));
    } catch (e) {
      console.error('监听主窗口可见性事件失败:', e);
    }
    return () => {
      cancel(trailing);
      for (const off of offs) off();
    };
  }, [refreshEnvironment, later, cancel]);

  useEffect(() => {
    if (isDesktop && alwaysOnTop && mainVisible === false) void subscribePetStatus();
  }, [alwaysOnTop, mainVisible]);

  return { mainVisible, alwaysOnTop, setMainVisible, setAlwaysOnTop } satisfies PetEnvironment;
}
