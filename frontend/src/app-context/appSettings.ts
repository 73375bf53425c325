// The settings record the application context holds, where each key is saved, and which palette
// a theme preference shows.
import { getTheme, type ThemeName, type ThemePalette } from '../theme';

export type ThemePreference = 'auto' | 'light' | 'dark' | 'summer' | 'cyan' | 'system';

export const AUTO_PALETTES: readonly ThemeName[] = ['light', 'dark', 'summer', 'cyan'];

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

/** The keys the gateway keeps in its local-settings store; every other key is a user setting. */
export const LOCAL_SETTING_KEYS = [
  'voiceIdentifier',
  'themePreference',
  'teamMode',
  'runningViewShortcut',
  'agentSwitchShortcut',
  'sessionSwitchShortcut',
] as const;

/** The palette a preference shows: "system" follows the colour scheme, "auto" the rotation. */
export function resolveTheme(
  preference: string,
  autoTheme: string,
  systemDark: boolean,
): ThemePalette {
  if (preference === 'auto') return getTheme(autoTheme);
  if (preference === 'system') return getTheme(systemDark ? 'dark' : 'light');
  return getTheme(preference);
}
