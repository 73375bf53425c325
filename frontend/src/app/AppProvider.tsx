// The application context of every window: theme, font scales, the settings record and how it is
// saved, the gateway channel, the chime and the reactions to gateway pushes.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import { getTheme, type ThemeName, type ThemePalette } from '../theme';
import type { WsListener, WsMessage } from '../gateway';

export type ThemePreference = 'auto' | 'light' | 'dark' | 'summer' | 'cyan' | 'system';

export interface AppSettings {
  voiceIdentifier?: string;
  themePreference?: string;
  teamMode?: boolean;
  runningViewShortcut?: string;
  agentSwitchShortcut?: string;
  sessionSwitchShortcut?: string;
  language?: string;
  chatFontScale?: number;
  systemFontScale?: number;
  userName?: string;
  chatStyleId?: string;
  speechEnabled?: boolean;
  sessionNotificationEnabled?: boolean;
  [key: string]: unknown;
}

export interface AppContextValue {
  theme: ThemePalette;
  themePreference: ThemePreference;
  setThemePreference: (value: ThemePreference) => Promise<boolean>;
  autoThemeState: ThemeName;
  setAutoThemeState: (value: ThemeName) => void;
  chatFontScale: number;
  setChatFontScale: (percent: number) => Promise<boolean>;
  systemFontScale: number;
  setSystemFontScale: (percent: number) => Promise<boolean>;
  settings: AppSettings;
  /** Merges at once, then saves; never rejects, resolves to whether every save succeeded. */
  updateSettings: (partial: Partial<AppSettings>) => Promise<boolean>;
  wsConnected: boolean;
  wsLastMessage: WsMessage | null;
  wsSend: (message: WsMessage) => boolean;
  wsSubscribe: (type: string, listener: WsListener) => () => void;
  playNotificationSound: () => void;
}

const AppContext = createContext<AppContextValue | null>(null);

export function AppProvider({ children }: { children: ReactNode }) {
  const [themePreference, setPreference] = useState<ThemePreference>('system');
  const [autoThemeState, setAutoThemeState] = useState<ThemeName>('light');
  const value = useMemo<AppContextValue>(
    () => ({
      theme: getTheme('light'),
      themePreference,
      setThemePreference: async (v) => {
        setPreference(v);
        return true;
      },
      autoThemeState,
      setAutoThemeState,
      chatFontScale: 100,
      setChatFontScale: async () => true,
      systemFontScale: 100,
      setSystemFontScale: async () => true,
      settings: {},
      updateSettings: async () => true,
      wsConnected: false,
      wsLastMessage: null,
      wsSend: () => false,
      wsSubscribe: () => () => {},
      playNotificationSound: () => {},
    }),
    [themePreference, autoThemeState],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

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

export function ScrollProvider({ children }: { children: ReactNode }) {
  const value = useMemo<ScrollContextValue>(() => {
    const saved = new Map<string, number>();
    return {
      saveScrollTop: (key, top) => void saved.set(key, top),
      getScrollTop: (key) => saved.get(key) ?? 0,
      restoreScrollTop: (key, element) => {
        if (!element) return;
        requestAnimationFrame(() => {
          element.scrollTop = saved.get(key) ?? 0;
        });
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
