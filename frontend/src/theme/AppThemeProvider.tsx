// Hands the active palette to every styled component below it. The global stylesheet holds
// what is written as ordinary CSS and is the same in every theme.
import type { ReactNode } from 'react';
import { ThemeProvider } from 'styled-components';
import { getTheme } from './themes';
import './global.css';

export function AppThemeProvider({ theme, children }: { theme: string; children: ReactNode }) {
  return <ThemeProvider theme={getTheme(theme)}>{children}</ThemeProvider>;
}
