export { AppThemeProvider } from './AppThemeProvider';
export { THEMES, getTheme } from './themes';
export {
  lightTheme,
  darkTheme,
  summerTheme,
  cyanTheme,
  type ThemeName,
  type ThemePalette,
} from './palettes';
