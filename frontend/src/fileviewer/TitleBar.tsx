// The window's own title bar: icon, title, the workspace button with the recent-folders menu,
// and the window buttons.
import { Check, ChevronDown, Copy, FolderOpen, Minus, Square, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import styled from 'styled-components';
import { windowShell } from '../platform';
import { useFvT } from './i18n';
import { baseName, toDisplayPath } from './paths';
import { clearRecent, readRecent, removeRecent, RECENT_KEY } from './storage';
import { useWorkspace } from './store';
import { chooseFolder, closeWindow, switchFolder } from './workspaceActions';

const Bar = styled.header`
  height: 36px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 10px;
  padding-left: 12px;
  background: ${({ theme }) => theme.surface};
  border-bottom: 1px solid ${({ theme }) => theme.border};
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  user-select: none;
  img {
    width: 18px;
    height: 18px;
  }
  .title {
    font-weight: 600;
  }
  .spacer {
    flex: 1;
    align-self: stretch;
  }
`;

const Workspace = styled.button`
  display: flex;
  align-items: center;
  gap: 6px;
  max-width: 46vw;
  padding: 3px 10px;
  border-radius: 6px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.textSecondary};
  font: inherit;
  font-size: 12px;
  cursor: pointer;
  span {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  &:hover {
    color: ${({ theme }) => theme.text};
  }
`;

const WinButton = styled.button<{ $danger?: boolean }>`
  width: 44px;
  height: 36px;
  display: flex;
  align-items: center;
  justify-content: center;
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  &:hover {
    background: ${({ $danger, theme }) => ($danger ? '#e81123' : theme.surfaceHover)};
    color: ${({ $danger, theme }) => ($danger ? '#fff' : theme.text)};
  }
`;

const Menu = styled.div`
  position: absolute;
  top: 34px;
  left: 50%;
  transform: translateX(-50%);
  z-index: 900;
  width: 420px;
  max-width: calc(100vw - 16px);
  padding: 6px;
  border-radius: 10px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  h3 {
    font-size: 12px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
    padding: 6px 8px;
  }
  .empty {
    padding: 10px 8px;
    color: ${({ theme }) => theme.textSecondary};
    font-size: 12px;
  }
  .list {
    max-height: 320px;
    overflow: auto;
  }
  .footer {
    display: flex;
    gap: 6px;
    border-top: 1px solid ${({ theme }) => theme.border};
    margin-top: 6px;
    padding-top: 6px;
  }
  .footer button {
    flex: 1;
    display: flex;
    align-items: center;
    justify-content: center;
    gap: 6px;
    padding: 6px;
    border-radius: 6px;
    border: none;
    background: ${({ theme }) => theme.surfaceSoft};
    color: ${({ theme }) => theme.text};
    font: inherit;
    font-size: 12px;
    cursor: pointer;
  }
  .footer button:disabled {
    opacity: 0.45;
    cursor: default;
  }
`;

const Recent = styled.div<{ $current: boolean }>`
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 6px 8px;
  border-radius: 6px;
  cursor: ${({ $current }) => ($current ? 'default' : 'pointer')};
  opacity: ${({ $current }) => ($current ? 0.7 : 1)};
  &:hover {
    background: ${({ theme }) => theme.sidebarActive};
  }
  .text {
    flex: 1;
    min-width: 0;
  }
  .name {
    font-size: 13px;
  }
  .path {
    font-size: 11px;
    color: ${({ theme }) => theme.textSecondary};
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .check {
    width: 14px;
    color: ${({ theme }) => theme.primary};
  }
  button {
    border: none;
    background: transparent;
    color: ${({ theme }) => theme.textSecondary};
    cursor: pointer;
    padding: 2px;
  }
`;

function RecentMenu({ onClose }: { onClose: () => void }) {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const [list, setList] = useState(readRecent);

  useEffect(() => {
    const reread = () => setList(readRecent());
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === RECENT_KEY) reread();
    };
    window.addEventListener('fv-recent-changed', reread);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener('fv-recent-changed', reread);
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  return (
    <Menu role="menu" aria-label={t('最近打开的目录')} onMouseDown={(e) => e.stopPropagation()}>
      <h3>{t('最近打开的目录')}</h3>
      {list.length === 0 ? (
        <div className="empty">{t('还没有历史记录，打开一个文件夹试试')}</div>
      ) : (
        <div className="list">
          {list.map((dir) => {
            const current = dir === root;
            return (
              <Recent
                key={dir}
                $current={current}
                role="menuitem"
                aria-disabled={current}
                title={toDisplayPath(dir)}
                onClick={() => {
                  if (current) return;
                  onClose();
                  void switchFolder(dir);
                }}
              >
                <span className="check">{current && <Check size={14} />}</span>
                <div className="text">
                  <div className="name">{baseName(dir) || dir}</div>
                  <div className="path">{toDisplayPath(dir)}</div>
                </div>
                <button
                  type="button"
                  title={t('从历史中移除')}
                  aria-label={t('从历史中移除')}
                  onClick={(e) => {
                    e.stopPropagation();
                    setList(removeRecent(dir));
                  }}
                >
                  <X size={14} />
                </button>
              </Recent>
            );
          })}
        </div>
      )}
      <div className="footer">
        <button
          type="button"
          onClick={() => {
            onClose();
            void chooseFolder();
          }}
        >
          <FolderOpen size={14} />
          {t('打开文件夹')}
        </button>
        <button
          type="button"
          disabled={list.length === 0}
          onClick={() => {
            clearRecent();
            setList([]);
          }}
        >
          <Trash2 size={14} />
          {t('清空历史记录')}
        </button>
      </div>
    </Menu>
  );
}

export function TitleBar() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const [maximized, setMaximized] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const read = () => void windowShell.isMaximized().then(setMaximized, () => {});
    read();
    return windowShell.onResized(read);
  }, []);

  useEffect(() => {
    if (!menuOpen) return;
    const down = (e: MouseEvent) => {
      if (!wrap.current?.contains(e.target as Node)) setMenuOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setMenuOpen(false);
    };
    window.addEventListener('mousedown', down);
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('mousedown', down);
      window.removeEventListener('keydown', key);
    };
  }, [menuOpen]);

  const toggleMax = useCallback(() => {
    void windowShell.toggleMaximize().then(setMaximized, () => {});
  }, []);

  const shown = root ? toDisplayPath(root) : t('未打开文件夹');
  const tip = root
    ? t('{{path}}\n点击查看最近打开的目录', { path: shown })
    : t('尚未打开文件夹\n点击查看最近打开的目录');

  return (
    <Bar
      onMouseDown={(e) => {
        if (e.button !== 0) return;
        if ((e.target as HTMLElement).closest('button,[role=menu]')) return;
        // The second press of a double click toggles: the system's move took the first one.
        if (e.detail === 2) toggleMax();
        else void windowShell.startDragging().catch(() => {});
      }}
    >
      <img src="/app-icons/icon-boot.png" alt="" />
      <span className="title">{t('文件查看器')}</span>
      <div className="spacer" />
      <div ref={wrap} style={{ position: 'relative' }}>
        <Workspace
          type="button"
          title={tip}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          data-testid="workspace-button"
          onClick={() => setMenuOpen((v) => !v)}
        >
          <FolderOpen size={14} />
          <span>{shown}</span>
          <ChevronDown size={14} />
        </Workspace>
        {menuOpen && <RecentMenu onClose={() => setMenuOpen(false)} />}
      </div>
      <div className="spacer" />
      <WinButton
        type="button"
        title={t('最小化')}
        aria-label={t('最小化')}
        onClick={() => void windowShell.minimize()}
      >
        <Minus size={14} />
      </WinButton>
      <WinButton
        type="button"
        title={maximized ? t('向下还原') : t('最大化')}
        aria-label={maximized ? t('向下还原') : t('最大化')}
        onClick={toggleMax}
      >
        {maximized ? <Copy size={12} /> : <Square size={12} />}
      </WinButton>
      <WinButton
        type="button"
        $danger
        title={t('关闭')}
        aria-label={t('关闭')}
        onClick={() => void closeWindow()}
      >
        <X size={16} />
      </WinButton>
    </Bar>
  );
}
