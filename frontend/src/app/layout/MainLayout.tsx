// The frame of the signed-in main window: its own title bar (the window has no native frame), the
// navigation rail (a bottom bar in narrow windows), the content outlet and the pages that stay
// mounted while hidden, plus the running-view and full-screen state of the chat page.
import {
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useState,
  useSyncExternalStore,
} from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import styled, { css, keyframes } from 'styled-components';
import { Copy, FolderOpen, Minus, MonitorPlay, PawPrint, Search, Square, X } from 'lucide-react';
import { useApp } from '../../app-context/appContext';
import { useAuth } from '../../app-context/AuthProvider';
import { useAnySessionGenerating } from '../../chat';
import { formatShortcut } from '../../app-context/shortcuts';
import { invokeCommand, isDesktop, windowShell } from '../../platform';
import { getPetEnabled, onPetEnabledChanged, setPetEnabled } from '../../pet';
import { isRelayMode, onConnectionChange } from '../../gateway';
import { createLogger } from '../../logging';
import { ErrorBoundary, RenderFailure } from '../../ui/ErrorBoundary';
import { PageLoading } from '../../ui/PageLoading';
import { NAV_ITEMS, isActivePath, type NavItem } from './navItems';
import { runningViewStore } from '../../app-context/runningViewStore';
import { probeRemoteWindowsGateway } from './remoteGateway';
import { ThemeMenu } from './ThemeMenu';
import { TitleButton } from './TitleButton';
import { WeatherChip } from './WeatherChip';
import { RelayGatewayMenu } from './RelayGatewayMenu';
import { KEPT_ALIVE_PAGES } from './keptAlivePages';
import { retryFailedPages } from '../lazyPage';

const log = createLogger('Layout');

export const NARROW_QUERY = '(max-width: 768px)';
export const DEFAULT_RUNNING_VIEW_SHORTCUT = 'F6';

function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = window.matchMedia(query);
      list.addEventListener('change', onChange);
      return () => list.removeEventListener('change', onChange);
    },
    [query],
  );
  return useSyncExternalStore(subscribe, () => window.matchMedia(query).matches);
}

function useRunningView(): { running: boolean; fullscreen: boolean } {
  const running = useSyncExternalStore(
    runningViewStore.subscribe,
    () => runningViewStore.isRunningView,
  );
  const fullscreen = useSyncExternalStore(
    runningViewStore.subscribeFullscreen,
    () => runningViewStore.isFullscreen,
  );
  return { running, fullscreen };
}

function useRelayMode(): boolean {
  return useSyncExternalStore(onConnectionChange, isRelayMode);
}

/** The window follows the store's full screen; leaving it from outside turns the store off. */
function useWindowFullscreen(fullscreen: boolean): void {
  useEffect(() => {
    void (async () => {
      try {
        if (fullscreen && (await windowShell.isMaximized())) await windowShell.unmaximize();
        await windowShell.setFullscreen(fullscreen);
      } catch (error) {
        log.error('设置窗口全屏失败:', error);
      }
    })();
  }, [fullscreen]);
  useEffect(() => {
    const onChange = () => {
      if (!document.fullscreenElement && runningViewStore.isFullscreen) {
        runningViewStore.setFullscreen(false);
      }
    };
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, []);
}

// The retry also fetches again a page's code that failed to come.
const pageFailure = (error: Error, retry: () => void) => (
  <RenderFailure
    level="page"
    error={error}
    onRetry={() => {
      retryFailedPages();
      retry();
    }}
  />
);

export function MainLayout() {
  const { t } = useTranslation();
  const { settings, theme } = useApp();
  const { isAuthenticated } = useAuth();
  const location = useLocation();
  const navigate = useNavigate();
  const path = location.pathname;
  const onChat = isActivePath(path, '/chat');
  const narrow = useMediaQuery(NARROW_QUERY);
  const relayMode = useRelayMode();
  const generating = useAnySessionGenerating();
  const { running, fullscreen } = useRunningView();
  const [showRemoteDesktop, setShowRemoteDesktop] = useState(false);
  const shortcut = settings.runningViewShortcut || DEFAULT_RUNNING_VIEW_SHORTCUT;

  useWindowFullscreen(fullscreen);

  // Leaving the chat page ends its running view (and with it full screen).
  useEffect(() => {
    if (!onChat) runningViewStore.set(false);
  }, [onChat]);

  // Bound in the same commit that shows the new shortcut in the button's title, so no key press
  // can meet the old binding after the new one is on screen.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        runningViewStore.setFullscreen(false);
        return;
      }
      if (!onChat) return;
      if (event.key === 'F11' && runningViewStore.isRunningView) {
        event.preventDefault();
        runningViewStore.toggleFullscreen();
        return;
      }
      const pressed = formatShortcut(event);
      if (pressed && pressed === shortcut) {
        event.preventDefault();
        runningViewStore.toggle();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onChat, shortcut]);

  // The remote-desktop entry, decided afresh whenever the sign-in state changes; a late answer
  // of an earlier state is dropped.
  useEffect(() => {
    let current = true;
    void probeRemoteWindowsGateway(isAuthenticated).then((show) => {
      if (current) setShowRemoteDesktop(show);
    });
    return () => {
      current = false;
    };
  }, [isAuthenticated]);

  const items = NAV_ITEMS.filter((i) => i.path !== '/remote-desktop' || showRemoteDesktop);
  const railItems = items.filter((i) => i.path !== '/settings');
  const settingsItem = items.find((i) => i.path === '/settings');
  const showRail = !narrow && !running && !fullscreen;
  const showBottomBar = narrow && !running && !fullscreen;

  const loading = <PageLoading role="status">{t('common.loading')}</PageLoading>;

  const renderNav = (item: NavItem, variant: 'rail' | 'bottom') => {
    const active = isActivePath(path, item.path);
    const Icon = item.icon;
    const label = t(`layout.nav.${item.titleKey}`);
    const spinning = item.path === '/chat' && generating && !active;
    const Button = variant === 'rail' ? RailItem : BottomItem;
    return (
      <Button
        key={item.path}
        $active={active}
        title={label}
        aria-label={label}
        aria-current={active ? 'page' : undefined}
        data-nav={item.path}
        onClick={() => navigate(item.path)}
      >
        <IconWrap>
          {spinning && <SpinRing data-testid="chat-generating" />}
          <Icon size={20} fill={active ? 'currentColor' : 'none'} fillOpacity={active ? 0.22 : 0} />
        </IconWrap>
        {variant === 'bottom' && <BottomLabel>{label}</BottomLabel>}
      </Button>
    );
  };

  return (
    <Frame
      data-testid="main-layout"
      data-narrow={narrow ? 'true' : 'false'}
      data-theme-mode={theme.mode}
    >
      {!fullscreen && (
        <TitleBar
          shortcut={shortcut}
          onChat={onChat}
          running={running}
          narrow={narrow}
          relayMode={relayMode}
          refreshKey={`${path}|${isAuthenticated}`}
        />
      )}
      <Body>
        {showRail && (
          <Rail aria-label="navigation" data-testid="nav-rail">
            {railItems.map((item) => renderNav(item, 'rail'))}
            <Gap />
            {settingsItem && renderNav(settingsItem, 'rail')}
            {relayMode && (
              <RelayGatewayMenu placement="rail" refreshKey={`${path}|${isAuthenticated}`} />
            )}
          </Rail>
        )}
        <Content>
          {/* A page that fails shows so in its place; the title bar and the navigation stay. */}
          {/* A page whose code is still on the way shows so, with a Suspense of its own per
              section (one already shown would keep the last page on through the navigation);
              one whose code failed to come, the failure with a retry. */}
          <ErrorBoundary name="page" resetKey={`${path}${location.search}`} fallback={pageFailure}>
            <Suspense key={path.split('/')[1]} fallback={loading}>
              <Outlet />
            </Suspense>
          </ErrorBoundary>
          {KEPT_ALIVE_PAGES.map((page) => (
            <KeptAlive
              key={page.path}
              data-kept-alive={page.path}
              $shown={isActivePath(path, page.path)}
              aria-hidden={!isActivePath(path, page.path)}
            >
              <ErrorBoundary name={page.path} fallback={pageFailure}>
                <Suspense fallback={loading}>
                  <page.Page />
                </Suspense>
              </ErrorBoundary>
            </KeptAlive>
          ))}
        </Content>
      </Body>
      {showBottomBar && (
        <BottomBar aria-label="navigation" data-testid="nav-bottom">
          {items.map((item) => renderNav(item, 'bottom'))}
        </BottomBar>
      )}
    </Frame>
  );
}

export default MainLayout;

interface TitleBarProps {
  shortcut: string;
  onChat: boolean;
  running: boolean;
  narrow: boolean;
  relayMode: boolean;
  refreshKey: string;
}

function TitleBar({ shortcut, onChat, running, narrow, relayMode, refreshKey }: TitleBarProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [maximized, setMaximized] = useState(false);
  const [petOn, setPetOn] = useState(false);

  useEffect(() => {
    if (!isDesktop) return;
    const read = () => void windowShell.isMaximized().then(setMaximized, () => {});
    read();
    return windowShell.onResized(read);
  }, []);

  useEffect(() => {
    if (!isDesktop) return;
    let alive = true;
    void getPetEnabled().then((on) => alive && setPetOn(on));
    const off = onPetEnabledChanged(setPetOn);
    return () => {
      alive = false;
      off();
    };
  }, []);

  const act = (what: string, action: () => Promise<unknown>) => () => {
    action().catch((error) => log.warn(`${what} failed`, error));
  };

  const onPress = (event: React.MouseEvent) => {
    if (!isDesktop || event.button !== 0) return;
    if ((event.target as HTMLElement).closest('button, a, input, [role="menu"]')) return;
    if (event.detail === 2) {
      void windowShell.toggleMaximize().then(setMaximized, () => {});
      return;
    }
    void windowShell.startDragging().catch(() => {});
  };

  const runningTitle =
    (running ? t('chat.runningView.backToChat') : t('chat.runningView.title')) + ` (${shortcut})`;
  const appName = t('layout.appName');

  return (
    <Bar onMouseDown={onPress} data-testid="title-bar">
      <Brand>
        <img src="/app-icons/icon.png" alt="" width={20} height={20} draggable={false} />
        <span>{appName}</span>
      </Brand>
      <Buttons>
        {onChat && (
          <TitleButton
            title={runningTitle}
            aria-label={runningTitle}
            aria-pressed={running}
            $active={running}
            onClick={() => runningViewStore.toggle()}
            data-testid="running-view-button"
          >
            <MonitorPlay size={16} />
          </TitleButton>
        )}
        <WeatherChip />
        {narrow && relayMode && <RelayGatewayMenu placement="titleBar" refreshKey={refreshKey} />}
        <ThemeMenu />
        <TitleButton
          title={t('layout.titleBar.search')}
          aria-label={t('layout.titleBar.search')}
          onClick={() => navigate('/search')}
          data-testid="search-button"
        >
          <Search size={16} />
        </TitleButton>
        {isDesktop && (
          <>
            <TitleButton
              title={t('layout.titleBar.fileViewer')}
              aria-label={t('layout.titleBar.fileViewer')}
              onClick={act('open_fileviewer_window', () => invokeCommand('open_fileviewer_window'))}
              data-testid="fileviewer-button"
            >
              <FolderOpen size={16} />
            </TitleButton>
            <TitleButton
              title={t('layout.titleBar.pet')}
              aria-label={t('layout.titleBar.pet')}
              aria-pressed={petOn}
              $active={petOn}
              onClick={() => {
                const next = !petOn;
                setPetOn(next);
                void setPetEnabled(next).catch(() => {});
              }}
              data-testid="pet-button"
            >
              <PawPrint size={16} />
            </TitleButton>
            <Divider />
            <TitleButton
              title={t('layout.titleBar.minimize')}
              aria-label={t('layout.titleBar.minimize')}
              onClick={act('minimize', () => windowShell.minimize())}
              data-testid="minimize-button"
            >
              <Minus size={16} />
            </TitleButton>
            <TitleButton
              title={maximized ? t('layout.titleBar.restore') : t('layout.titleBar.maximize')}
              aria-label={maximized ? t('layout.titleBar.restore') : t('layout.titleBar.maximize')}
              onClick={act('toggleMaximize', () => windowShell.toggleMaximize().then(setMaximized))}
              data-testid="maximize-button"
            >
              {maximized ? <Copy size={14} /> : <Square size={14} />}
            </TitleButton>
            <TitleButton
              title={t('layout.titleBar.close')}
              aria-label={t('layout.titleBar.close')}
              $danger
              onClick={act('close', () => windowShell.close())}
              data-testid="close-button"
            >
              <X size={16} />
            </TitleButton>
          </>
        )}
      </Buttons>
    </Bar>
  );
}

const Frame = styled.div`
  display: flex;
  flex-direction: column;
  width: 100vw;
  height: 100vh;
  overflow: hidden;
  color: ${(p) => p.theme.text};
  background: ${(p) => p.theme.background};
`;

const Bar = styled.header`
  display: flex;
  flex: none;
  align-items: center;
  justify-content: space-between;
  height: 42px;
  padding: 0 6px 0 14px;
  user-select: none;
  background: ${(p) => p.theme.titleBar};
  border-bottom: 1px solid ${(p) => p.theme.borderLight};
`;

const Brand = styled.div`
  display: flex;
  flex: 1 1 auto;
  align-items: center;
  gap: 8px;
  min-width: 0;
  overflow: hidden;
  font-size: 13px;
  font-weight: 600;
  white-space: nowrap;
  color: ${(p) => p.theme.text};
  img {
    flex: none;
    border-radius: 5px;
  }
  span {
    overflow: hidden;
    text-overflow: ellipsis;
  }
`;

const Buttons = styled.div`
  display: flex;
  flex: none;
  align-items: center;
  gap: 2px;
`;

const Divider = styled.span`
  width: 1px;
  height: 16px;
  margin: 0 4px;
  background: ${(p) => p.theme.border};
`;

const Body = styled.div`
  display: flex;
  flex: 1;
  min-height: 0;
`;

const Rail = styled.nav`
  display: flex;
  flex: none;
  flex-direction: column;
  align-items: center;
  width: 68px;
  padding: 10px 0 12px;
  gap: 4px;
  background: ${(p) => p.theme.sidebar};
  border-right: 1px solid ${(p) => p.theme.borderLight};
`;

const Gap = styled.div`
  flex: 1;
`;

const itemLook = css<{ $active: boolean }>`
  border: none;
  cursor: pointer;
  color: ${(p) => (p.$active ? p.theme.primary : p.theme.textSecondary)};
  background: ${(p) => (p.$active ? p.theme.sidebarActive : 'transparent')};
  transition:
    background 0.15s,
    color 0.15s;
  &:hover {
    color: ${(p) => (p.$active ? p.theme.primary : p.theme.text)};
    background: ${(p) => (p.$active ? p.theme.sidebarActive : p.theme.sidebarHover)};
  }
`;

const RailItem = styled.button<{ $active: boolean }>`
  ${itemLook};
  display: flex;
  align-items: center;
  justify-content: center;
  width: 44px;
  height: 44px;
  border-radius: 10px;
`;

const BottomItem = styled.button<{ $active: boolean }>`
  ${itemLook};
  display: flex;
  flex: 1;
  min-width: 0;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 2px;
  height: 100%;
  border-radius: 8px;
`;

const BottomLabel = styled.span`
  max-width: 100%;
  overflow: hidden;
  font-size: 11px;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

const IconWrap = styled.span`
  position: relative;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  width: 30px;
  height: 30px;
`;

const spin = keyframes`
  to { transform: rotate(360deg); }
`;

const SpinRing = styled.span`
  position: absolute;
  inset: 0;
  border-radius: 50%;
  border: 2px solid transparent;
  border-top-color: ${(p) => p.theme.primary};
  border-right-color: ${(p) => p.theme.primary};
  animation: ${spin} 0.9s linear infinite;
`;

const Content = styled.main`
  position: relative;
  flex: 1;
  min-width: 0;
  overflow: auto;
`;

const KeptAlive = styled.div<{ $shown: boolean }>`
  position: absolute;
  inset: 0;
  z-index: 1;
  display: ${(p) => (p.$shown ? 'block' : 'none')};
  overflow: auto;
  background: ${(p) => p.theme.background};
`;

const BottomBar = styled.nav`
  display: flex;
  flex: none;
  align-items: stretch;
  height: 56px;
  padding: 4px 4px calc(4px + env(safe-area-inset-bottom));
  gap: 2px;
  background: ${(p) => p.theme.sidebar};
  border-top: 1px solid ${(p) => p.theme.borderLight};
`;
