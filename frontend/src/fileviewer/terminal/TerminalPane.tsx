// One terminal of the panel: a small header (title, state, find toggle, close) over the emulator,
// with the find bar and the right-click menu.
import { useCallback, useEffect, useRef, useState } from 'react';
import styled, { useTheme } from 'styled-components';
import { openExternal } from '../../platform';
import { useFvT } from '../i18n';
import { PopupMenu, type MenuEntry } from '../PopupMenu';
import { createEmulator, type Emulator } from './emulator';
import { PaneSession, type PaneStatus } from './paneSession';

const Box = styled.div`
  flex: 1 1 0;
  min-width: 0;
  display: flex;
  flex-direction: column;
  & + & {
    border-left: 1px solid ${({ theme }) => theme.border};
  }
`;

const Header = styled.div`
  height: 26px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 6px;
  padding: 0 4px 0 10px;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  .title {
    color: ${({ theme }) => theme.text};
    white-space: nowrap;
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .state {
    white-space: nowrap;
  }
  .state.error {
    color: ${({ theme }) => theme.error};
  }
  .grow {
    flex: 1;
  }
`;

const HeadButton = styled.button<{ $on?: boolean }>`
  width: 22px;
  height: 22px;
  flex: none;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  border: none;
  border-radius: 4px;
  background: ${({ $on, theme }) => ($on ? theme.sidebarActive : 'transparent')};
  color: ${({ theme }) => theme.textSecondary};
  font: inherit;
  font-size: 13px;
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
    color: ${({ theme }) => theme.text};
  }
`;

const Body = styled.div<{ $dark: boolean }>`
  position: relative;
  flex: 1;
  min-height: 0;
  padding: 4px 0 0 8px;
  background: ${({ $dark }) => ($dark ? '#1e1e1e' : '#ffffff')};
  .screen {
    width: 100%;
    height: 100%;
  }
`;

const Failure = styled.div`
  position: absolute;
  inset: 0;
  padding: 16px;
  font-size: 13px;
  color: ${({ theme }) => theme.error};
  background: ${({ theme }) => theme.surface};
  white-space: pre-wrap;
  user-select: text;
`;

const FindBar = styled.div`
  position: absolute;
  top: 6px;
  right: 14px;
  z-index: 5;
  display: flex;
  align-items: center;
  gap: 2px;
  padding: 3px;
  border-radius: 6px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  input {
    width: 180px;
    height: 24px;
    padding: 0 6px;
    border: 1px solid ${({ theme }) => theme.border};
    border-radius: 4px;
    background: ${({ theme }) => theme.background};
    color: ${({ theme }) => theme.text};
    font: inherit;
    font-size: 12px;
    outline: none;
    &:focus {
      border-color: ${({ theme }) => theme.primary};
    }
  }
`;

export interface TerminalPaneProps {
  /** Position in the panel, from 0; the title counts from 1. */
  index: number;
  cwd: string | null;
  /** Shown only while the panel has more than one pane. */
  onClose?: () => void;
}

function openLink(uri: string): void {
  openExternal(uri).catch(() => {
    window.open(uri, '_blank');
  });
}

export function TerminalPane({ index, cwd, onClose }: TerminalPaneProps) {
  const t = useFvT();
  const dark = useTheme().mode === 'dark';
  const screenRef = useRef<HTMLDivElement>(null);
  const emulatorRef = useRef<Emulator | null>(null);
  const sessionRef = useRef<PaneSession | null>(null);
  const findRef = useRef<HTMLInputElement>(null);
  const [view, setView] = useState<{ status: PaneStatus; error: string; shell: string | null }>({
    status: 'init',
    error: '',
    shell: null,
  });
  const [findOpen, setFindOpen] = useState(false);
  const [findText, setFindText] = useState('');
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const darkRef = useRef(dark);
  darkRef.current = dark;

  // One session for the pane's whole life: the working folder is the one it was opened in.
  useEffect(() => {
    const element = screenRef.current;
    if (!element) return;
    const emulator = createEmulator(element, darkRef.current, openLink);
    emulatorRef.current = emulator;
    const session = new PaneSession(
      emulator,
      cwd,
      () => setView({ status: session.status, error: session.error, shell: session.shell }),
      () => setFindOpen(true),
    );
    sessionRef.current = session;
    // Next to the emulator, for developer tools and the browser tests: how far behind it is.
    Object.defineProperty(element, 'paneSession', { value: session, configurable: true });
    session.start();
    const observer = new ResizeObserver(() => session.sizeChanged());
    observer.observe(element);
    const onMenu = (e: MouseEvent) => {
      e.preventDefault();
      setMenu({ x: e.clientX, y: e.clientY });
    };
    element.addEventListener('contextmenu', onMenu);
    return () => {
      observer.disconnect();
      element.removeEventListener('contextmenu', onMenu);
      session.dispose();
      emulatorRef.current = null;
      sessionRef.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    emulatorRef.current?.setDark(dark);
  }, [dark]);

  useEffect(() => {
    if (findOpen) findRef.current?.focus();
  }, [findOpen]);

  const find = (backwards: boolean) => {
    if (findText) emulatorRef.current?.find(findText, backwards);
  };
  const closeFind = () => {
    setFindOpen(false);
    emulatorRef.current?.clearFind();
    emulatorRef.current?.focus();
  };
  const closeMenu = useCallback(() => setMenu(null), []);

  const title = view.status === 'ready' ? `${view.shell ?? t('终端')} ${index + 1}` : t('终端');
  const menuEntries: MenuEntry[] = [
    { label: t('复制'), onSelect: () => sessionRef.current?.copy() },
    { label: t('粘贴'), onSelect: () => sessionRef.current?.paste() },
    { label: t('全选'), onSelect: () => sessionRef.current?.selectAll() },
    { label: t('清空'), onSelect: () => sessionRef.current?.clear() },
  ];

  return (
    <Box data-terminal="" data-testid="terminal-pane">
      <Header>
        <span className="title" data-testid="terminal-title">
          {title}
        </span>
        {view.status === 'init' && <span className="state">{t('启动中…')}</span>}
        {view.status === 'error' && <span className="state error">{t('启动失败')}</span>}
        <span className="grow" />
        <HeadButton
          $on={findOpen}
          title={t('搜索 (Ctrl+F)')}
          aria-label={t('搜索 (Ctrl+F)')}
          onClick={() => (findOpen ? closeFind() : setFindOpen(true))}
        >
          ⌕
        </HeadButton>
        {onClose && (
          <HeadButton title={t('关闭此终端')} aria-label={t('关闭此终端')} onClick={onClose}>
            ✕
          </HeadButton>
        )}
      </Header>
      <Body $dark={dark}>
        <div className="screen" ref={screenRef} />
        {findOpen && (
          <FindBar>
            <input
              ref={findRef}
              value={findText}
              placeholder={t('在终端中搜索')}
              aria-label={t('在终端中搜索')}
              onChange={(e) => setFindText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  find(e.shiftKey);
                } else if (e.key === 'Escape') {
                  e.preventDefault();
                  closeFind();
                }
              }}
            />
            <HeadButton title={t('上一个')} aria-label={t('上一个')} onClick={() => find(true)}>
              ↑
            </HeadButton>
            <HeadButton title={t('下一个')} aria-label={t('下一个')} onClick={() => find(false)}>
              ↓
            </HeadButton>
            <HeadButton title={t('关闭')} aria-label={t('关闭')} onClick={closeFind}>
              ✕
            </HeadButton>
          </FindBar>
        )}
        {view.status === 'error' && (
          <Failure role="alert">
            {t('终端启动失败：')}
            {view.error}
          </Failure>
        )}
      </Body>
      {menu && <PopupMenu x={menu.x} y={menu.y} entries={menuEntries} onClose={closeMenu} />}
    </Box>
  );
}
