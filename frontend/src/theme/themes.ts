// The palette by name.
import {
  cyanTheme,
  darkTheme,
  lightTheme,
  summerTheme,
  type ThemeName,
  type ThemePalette,
} from './palettes';

export const THEMES: Readonly<Record<ThemeName, ThemePalette>> = {
  light: lightTheme,
  dark: darkTheme,
  summer: summerTheme,
  cyan: cyanTheme,
};

/** The palette of that name; anything else gives the light one. */
export function getTheme(name: string | null | undefined): ThemePalette {
  return Object.prototype.hasOwnProperty.call(THEMES, name ?? '')
    ? THEMES[name as ThemeName]
    : lightTheme;
}
