// The top of every window's page: sign-in state, application context, the hash router and the
// shell that picks what the window kind shows.
import { useEffect } from 'react';
import { HashRouter, useLocation } from 'react-router-dom';
import styled, { createGlobalStyle } from 'styled-components';
import { AppThemeProvider } from '../theme';
import { isDesktop, isMainWindow, windowShell } from '../platform';
import { reapplyPetEnabled } from '../pet';
import { ApprovalHost } from '../chat';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { ErrorBoundary, RenderFailure } from '../ui/ErrorBoundary';
import { AppProvider } from './AppProvider';
import { ScrollProvider, useApp } from '../app-context/appContext';
import { AuthProvider, useAuth } from '../app-context/AuthProvider';
import { installChatWiring } from './chatWiring';
import { installExternalLinkGuard } from './externalLinkGuard';
import { preloadPages } from './pages';
import { AppRoutes } from './routes';
import { UpdateDialogs } from './update/UpdateDialogs';
import { windowKind } from './windowKind';

const GlobalStyle = createGlobalStyle<{ $systemFontScale: number }>`
  * {
    margin: 0;
    padding: 0;
    box-sizing: border-box;
  }
  html {
    font-size: ${({ $systemFontScale }) => ($systemFontScale / 100) * 16}px;
  }
  body {
    font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif;
  }
`;

const Checking = styled.div`
  height: 100%;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 16px;
  color: ${({ theme }) => theme.text};
  background: ${({ theme }) => theme.background};
`;

const scaleOf = (percent: number | undefined) =>
  typeof percent === 'number' && Number.isFinite(percent) && percent > 0 ? percent : 100;

export function AppShell() {
  const { theme, systemFontScale, chatFontScale } = useApp();
  const { isChecking } = useAuth();
  const kind = windowKind(`#${useLocation().pathname}`);
  const system = scaleOf(systemFontScale);
  const chat = scaleOf(chatFontScale);

  useEffect(() => {
    const root = document.documentElement.style;
    root.setProperty('--system-font-scale', String(system / 100));
    root.setProperty('--chat-font-scale', String(chat / 100));
  }, [system, chat]);

  useEffect(() => {
    // The web form has no pet.
    if (isDesktop) void reapplyPetEnabled();
  }, []);

  // The pages of the main window come after its first screen, while it is idle: not during
  // the sign-in check, whose answer the first screen waits for.
  useEffect(() => {
    if (kind === 'main' && !isChecking) void preloadPages();
  }, [kind, isChecking]);

  return (
    <AppThemeProvider theme={theme.mode}>
      <GlobalStyle $systemFontScale={system} />
      {isChecking ? (
        <Checking>Loading...</Checking>
      ) : kind === 'main' ? (
        <>
          <ScrollProvider>
            <AppRoutes />
          </ScrollProvider>
          <ConfirmDialog />
          <ApprovalHost />
          <UpdateDialogs />
        </>
      ) : (
        <>
          <AppRoutes />
          <ConfirmDialog />
        </>
      )}
    </AppThemeProvider>
  );
}

export default function App() {
  useEffect(installChatWiring, []);
  useEffect(() => {
    installExternalLinkGuard();
    if (!isMainWindow()) return;
    // Back from an outside site (or a fresh start): the main window draws its own frame again.
    // The way back may restore this page from the back-forward cache instead of loading it.
    const frameOff = () => void windowShell.setDecorations(false).catch(() => {});
    frameOff();
    const onShow = (event: PageTransitionEvent) => {
      if (event.persisted) frameOff();
    };
    window.addEventListener('pageshow', onShow);
    return () => window.removeEventListener('pageshow', onShow);
  }, []);
  return (
    <ErrorBoundary name="app" fallback={(error) => <RenderFailure level="app" error={error} />}>
      <AuthProvider>
        <AppProvider>
          <HashRouter>
            <AppShell />
          </HashRouter>
        </AppProvider>
      </AuthProvider>
    </ErrorBoundary>
  );
}
