// What every screen may read of the application: the settings, theme and font scales, the gateway
// channel and the chat model (given by the app's AppProvider), and remembered scroll positions.
import { createContext, useContext, useMemo, type ReactNode } from 'react';
import type { ThemeName, ThemePalette } from '../theme';
import type { WsListener, WsMessage } from '../gateway';
import type { AgentManager } from '../chat';
import type { AppSettings, ThemePreference } from './appSettings';

export type { AppSettings, ThemePreference } from './appSettings';

export interface AppContextValue {
  theme: ThemePalette;
  themePreference: ThemePreference;
  /** Never rejects; resolves to whether the save succeeded. */
  setThemePreference: (value: ThemePreference) => Promise<boolean>;
  autoThemeState: ThemeName;
  setAutoThemeState: (value: ThemeName) => void;
  chatFontScale: number;
  setChatFontScale: (percent: number) => Promise<boolean>;
  systemFontScale: number;
  setSystemFontScale: (percent: number) => Promise<boolean>;
  settings: AppSettings;
  /** Whether the signed-in user's settings record has been read successfully. */
  settingsLoaded: boolean;
  /** Merges at once, then saves; never rejects, resolves to whether every save succeeded. */
  updateSettings: (partial: Partial<AppSettings>) => Promise<boolean>;
  /** Reads the settings afresh from the gateway (also after a "settings" change elsewhere). */
  loadSettings: () => Promise<void>;
  wsConnected: boolean;
  /** The channel's latest message when read; a message re-renders nothing (see `wsSubscribe`). */
  readonly wsLastMessage: WsMessage | null;
  wsSend: (message: WsMessage) => boolean;
  wsSubscribe: (type: string, listener: WsListener) => () => void;
  playNotificationSound: () => void;
  /** The main window's model of agents, sessions and turns. */
  agentManager: AgentManager;
}

export const AppContext = createContext<AppContextValue | null>(null);

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp must be used within an AppProvider');
  return value;
}

export interface ScrollContextValue {
  saveScrollTop: (key: string, top: number) => void;
  getScrollTop: (key: string) => number;
  restoreScrollTop: (key: string, element: HTMLElement | null) => void;
}

const ScrollContext = createContext<ScrollContextValue | null>(null);

/** Frames a restore waits for the content to grow tall enough to reach the saved position. */
const RESTORE_FRAMES = 30;

/**
 * Scrolls `element` to `top` now and, while the content is still too short to get there (rows or
 * pictures not laid out yet), again on the next frames. A scroll by the user in between ends it:
 * the user's position wins over the remembered one.
 */
export function putScrollBack(element: HTMLElement, top: number) {
  let frames = 0;
  let placed: number | undefined;
  const attempt = () => {
    if (placed !== undefined && element.scrollTop !== placed) return;
    element.scrollTop = top;
    placed = element.scrollTop;
    if (Math.abs(placed - top) < 1 || ++frames > RESTORE_FRAMES) return;
    requestAnimationFrame(attempt);
  };
  attempt();
}

/** Remembers scroll positions for the screens that ask, as long as the page lives. */
export function ScrollProvider({ children }: { children: ReactNode }) {
  const value = useMemo<ScrollContextValue>(() => {
    const saved = new Map<string, number>();
    return {
      saveScrollTop: (key, top) => void saved.set(key, top),
      getScrollTop: (key) => saved.get(key) ?? 0,
      restoreScrollTop: (key, element) => {
        const target = saved.get(key);
        if (element && target !== undefined) putScrollBack(element, target);
      },
    };
  }, []);
  return <ScrollContext.Provider value={value}>{children}</ScrollContext.Provider>;
}

export function useScrollContext(): ScrollContextValue {
  const value = useContext(ScrollContext);
  if (!value) throw new Error('useScrollContext must be used within ScrollProvider');
  return value;
}
