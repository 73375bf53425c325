// The application context of every window: theme, font scales, the settings record and how it is
// saved, the gateway channel (main window, signed in), the chime and the reactions to gateway
// pushes that no single screen owns.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import type { ThemeName } from '../theme';
import {
  dispatchDataChanged,
  isSuccess,
  localSettingsApi,
  serveGameConfigRequests,
  settingsApi,
  useWebSocket,
  type WsMessage,
} from '../gateway';
import { approvalDiag, createLogger } from '../logging';
import i18n, { changeLanguage, detectSystemLanguage, t } from '../i18n';
import { isDesktop, isMainWindow, isWeb } from '../platform';
import { reportPetTheme, startPetChatBridge } from '../pet';
import { showToast } from '../ui/toast';
import { agentManager } from '../chat';
import { useAuth } from '../app-context/AuthProvider';
import { useChatModelWiring } from './chatWiring';
import { playNotificationSound } from './chime';
import { completeTasksOfDeliveredItems, handleTaskTrigger } from './taskTrigger';
import { migrateSessionSwitchShortcut } from '../app-context/shortcuts';
import { anySessionGenerating, dataReloadFor, runUpdateChecks } from './extensionPoints';
import { startWebVersionWatcher } from './webVersion';
import {
  AUTO_PALETTES,
  LOCAL_SETTING_KEYS,
  resolveTheme,
  type AppSettings,
  type ThemePreference,
} from '../app-context/appSettings';

import { AppContext, type AppContextValue } from '../app-context/appContext';

const log = createLogger('AppProvider');

const SHORTCUT_KEYS = ['runningViewShortcut', 'agentSwitchShortcut', 'sessionSwitchShortcut'];

function isThemePreference(value: unknown): value is ThemePreference {
  return (
    typeof value === 'string' &&
    ['auto', 'light', 'dark', 'summer', 'cyan', 'system'].includes(value)
  );
}

/** A save counts only when the gateway answered `success: true`. */
async function saved(request: Promise<unknown>, failure: string): Promise<boolean> {
  try {
    const answer = await request;
    if (isSuccess(answer)) return true;
    log.error(failure, answer);
  } catch (error) {
    log.error(failure, error);
  }
  return false;
}

function toastSaveFailed(): void {
  showToast(t('common.settingsSaveFailed'), 'error', 3000);
}

function localForm(partial: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(partial)) {
    if (key === 'teamMode') out[key] = value === true || value === 'true' ? 'true' : 'false';
    else out[key] = value === undefined || value === null ? '' : String(value);
  }
  return out;
}

function randomPalette(except?: ThemeName): ThemeName {
  const choices = AUTO_PALETTES.filter((name) => name !== except);
  return choices[Math.floor(Math.random() * choices.length)];
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia?.(DARK_QUERY).matches ?? false;
  } catch {
    return false;
  }
}

export function AppProvider({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useAuth();
  const mainWindow = isMainWindow();

  const [themePreference, setPreference] = useState<ThemePreference>('system');
  const [autoThemeState, setAutoThemeState] = useState<ThemeName>(() => randomPalette());
  const [systemDark, setSystemDark] = useState(systemPrefersDark);
  const [chatFontScale, setChatScale] = useState(100);
  const [systemFontScale, setSystemScale] = useState(100);
  const [settings, setSettings] = useState<AppSettings>({});
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  const mergeSettings = useCallback((partial: Partial<AppSettings>) => {
    const next = { ...settingsRef.current, ...partial };
    settingsRef.current = next;
    setSettings(next);
  }, []);

  // The colour scheme of the system, followed live for the "system" preference.
  useEffect(() => {
    const query = window.matchMedia?.(DARK_QUERY);
    if (!query) return;
    const onChange = () => setSystemDark(query.matches);
    onChange();
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);

  const theme = useMemo(
    () => resolveTheme(themePreference, autoThemeState, systemDark),
    [themePreference, autoThemeState, systemDark],
  );

  useEffect(() => {
    if (isDesktop) void reportPetTheme(theme.mode);
  }, [theme.mode]);

  // ---- saving ----

  const updateSettings = useCallback(
    async (partial: Partial<AppSettings>): Promise<boolean> => {
      mergeSettings(partial);
      const local: Record<string, unknown> = {};
      const remote: Record<string, unknown> = {};
      for (const [key, value] of Object.entries(partial)) {
        if ((LOCAL_SETTING_KEYS as readonly string[]).includes(key)) local[key] = value;
        else remote[key] = value;
      }
      let ok = true;
      if (Object.keys(local).length > 0) {
        ok = await saved(
          localSettingsApi.update(localForm(local)),
          'Failed to save local settings:',
        );
      }
      if (Object.keys(remote).length > 0) {
        ok = (await saved(settingsApi.update(remote), 'Failed to update settings:')) && ok;
      }
      if (!ok) toastSaveFailed();
      return ok;
    },
    [mergeSettings],
  );

  const setThemePreference = useCallback(
    async (value: ThemePreference): Promise<boolean> => {
      setPreference(value);
      mergeSettings({ themePreference: value });
      const ok = await saved(
        localSettingsApi.update({ themePreference: String(value) }),
        'Failed to save theme preference:',
      );
      if (!ok) toastSaveFailed();
      return ok;
    },
    [mergeSettings],
  );

  const setFontScale = useCallback(
    async (key: 'chatFontScale' | 'systemFontScale', percent: number): Promise<boolean> => {
      (key === 'chatFontScale' ? setChatScale : setSystemScale)(percent);
      mergeSettings({ [key]: percent });
      const ok = await saved(settingsApi.update({ [key]: percent }), `Failed to update ${key}:`);
      if (!ok) toastSaveFailed();
      return ok;
    },
    [mergeSettings],
  );
  const setChatFontScale = useCallback(
    (percent: number) => setFontScale('chatFontScale', percent),
    [setFontScale],
  );
  const setSystemFontScale = useCallback(
    (percent: number) => setFontScale('systemFontScale', percent),
    [setFontScale],
  );

  // ---- loading ----

  const loadLocalSettings = useCallback(async () => {
    try {
      const answer = (await localSettingsApi.get()) as { data?: Record<string, unknown> } | null;
      const data = answer?.data;
      if (!data || typeof data !== 'object') return;
      const previous = settingsRef.current;
      const next: AppSettings = {};
      if (data.voiceIdentifier !== undefined) next.voiceIdentifier = String(data.voiceIdentifier);
      if (data.themePreference !== undefined) next.themePreference = String(data.themePreference);
      if (data.teamMode !== undefined) next.teamMode = String(data.teamMode) === 'true';
      for (const key of SHORTCUT_KEYS) {
        const stored = typeof data[key] === 'string' ? (data[key] as string) : '';
        next[key] = stored || previous[key];
      }
      const storedSession =
        typeof data.sessionSwitchShortcut === 'string' ? data.sessionSwitchShortcut : '';
      const migrated = migrateSessionSwitchShortcut(storedSession);
      if (migrated) next.sessionSwitchShortcut = migrated;
      mergeSettings(next);
      if (storedSession && migrated !== storedSession && migrated) {
        localSettingsApi.update({ sessionSwitchShortcut: migrated }).catch(() => {});
      }
      if (isThemePreference(data.themePreference)) setPreference(data.themePreference);
    } catch (error) {
      log.error('Failed to load local settings:', error);
    }
  }, [mergeSettings]);

  const loadUserSettings = useCallback(async () => {
    try {
      const answer = (await settingsApi.get()) as {
        success?: unknown;
        data?: Record<string, unknown>;
      } | null;
      const data = answer?.data;
      if (!data || typeof data !== 'object') return;
      if (isSuccess(answer)) setSettingsLoaded(true);
      // The user record replaces what was there; the local keys are merged in afterwards.
      settingsRef.current = { ...data };
      setSettings(settingsRef.current);
      if (typeof data.chatFontScale === 'number') setChatScale(data.chatFontScale);
      if (typeof data.systemFontScale === 'number') setSystemScale(data.systemFontScale);
      if (typeof data.language === 'string' && data.language) {
        const resolved = data.language === 'system' ? detectSystemLanguage() : data.language;
        if (resolved !== i18n.language) await changeLanguage(i18n, resolved);
      }
    } catch (error) {
      log.error('Failed to load settings:', error);
    }
  }, []);

  const loadSettings = useCallback(async () => {
    await loadUserSettings();
    await loadLocalSettings();
  }, [loadUserSettings, loadLocalSettings]);

  useEffect(() => {
    // Another user may sign in next: nothing is known of their record until it is read.
    if (!isAuthenticated) setSettingsLoaded(false);
    if (isAuthenticated) void loadSettings();
    else void loadLocalSettings();
  }, [isAuthenticated, loadSettings, loadLocalSettings]);

  // ---- update checks, 3000 ms after sign-in ----

  useEffect(() => {
    if (!isAuthenticated) return;
    const timer = setTimeout(() => void runUpdateChecks(), 3000);
    return () => clearTimeout(timer);
  }, [isAuthenticated]);

  // ---- gateway channel (main window, signed in) ----

  const ws = useWebSocket(isAuthenticated && mainWindow);
  // Read through, so that a message (dozens a second while a turn streams) leaves the context
  // value, and with it every screen, alone.
  const wsLatest = useRef(ws);
  wsLatest.current = ws;
  const loadSettingsRef = useRef(loadSettings);
  loadSettingsRef.current = loadSettings;

  // Layout effects run before the channel's start effect: every push listener is in place before
  // the first socket opens, and stays across reconnects (the channel keeps its listeners).
  const { subscribe } = ws;
  useLayoutEffect(() => {
    const offUpdate = subscribe('update_required', (message) => {
      const text = String(message.payload?.message ?? '');
      if (!text) return;
      log.info('[UpdateRequired] 收到手动更新提示');
      playNotificationSound();
      showToast(text, 'warning', 0);
    });
    const offTask = subscribe('task_trigger', (message) => {
      void handleTaskTrigger(message.payload, {
        manager: agentManager,
        showToast,
        chime: playNotificationSound,
      });
    });
    const offData = subscribe('data_changed', (message) => {
      const payload = message.payload ?? {};
      const resource = typeof payload.resource === 'string' ? payload.resource : '';
      if (!resource) return;
      const action = typeof payload.action === 'string' ? payload.action : undefined;
      log.info(`[DataChanged] ${resource} ${action ?? ''}`);
      const reload =
        resource === 'settings' ? () => loadSettingsRef.current() : dataReloadFor(resource);
      void (async () => {
        try {
          await reload?.(action);
        } catch (error) {
          log.error('[DataChanged] 刷新失败:', error);
        }
        dispatchDataChanged({ resource, action });
      })();
    });
    return () => {
      offUpdate();
      offTask();
      offData();
    };
  }, [subscribe]);

  useEffect(() => {
    approvalDiag('ws-connected', { connected: ws.isConnected });
  }, [ws.isConnected]);

  const wsSend = ws.send;
  useChatModelWiring({ mainWindow, subscribe, send: wsSend, onReconnect: ws.onReconnect });
  useEffect(() => {
    const w = window as unknown as { __wsSend?: (message: WsMessage) => boolean };
    w.__wsSend = wsSend;
    return () => {
      if (w.__wsSend === wsSend) delete w.__wsSend;
    };
  }, [wsSend]);

  useEffect(() => (mainWindow ? serveGameConfigRequests() : undefined), [mainWindow]);
  useEffect(() => (mainWindow ? completeTasksOfDeliveredItems() : undefined), [mainWindow]);
  useEffect(
    () => (mainWindow ? startPetChatBridge(agentManager, (key) => t(key)) : undefined),
    [mainWindow],
  );

  useEffect(() => {
    if (!isWeb) return;
    return startWebVersionWatcher({ isBusy: anySessionGenerating });
  }, []);

  const value = useMemo<AppContextValue>(
    () => ({
      theme,
      themePreference,
      setThemePreference,
      autoThemeState,
      setAutoThemeState,
      chatFontScale,
      setChatFontScale,
      systemFontScale,
      setSystemFontScale,
      settings,
      settingsLoaded,
      updateSettings,
      loadSettings,
      wsConnected: ws.isConnected,
      get wsLastMessage() {
        return wsLatest.current.lastMessage;
      },
      wsSend: ws.send,
      wsSubscribe: ws.subscribe,
      playNotificationSound,
      agentManager,
    }),
    [
      theme,
      themePreference,
      setThemePreference,
      autoThemeState,
      chatFontScale,
      setChatFontScale,
      systemFontScale,
      setSystemFontScale,
      settings,
      settingsLoaded,
      updateSettings,
      loadSettings,
      ws.isConnected,
      ws.send,
      ws.subscribe,
    ],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
