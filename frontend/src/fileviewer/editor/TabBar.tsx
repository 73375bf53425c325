// The row of editor tabs with their context menu.
import { Circle, FileDiff, GitCommit, Loader2, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import styled from 'styled-components';
import { spinning } from '../widgets';
import { showToast } from '../../ui/toast';
import { errorText, revealInExplorer } from '../fs';
import { fvT, useFvT } from '../i18n';
import { relativePath } from '../paths';
import { PopupMenu, type MenuEntry } from '../PopupMenu';
import { isDirty, isEditable, useWorkspace, type LoadingFile, type Tab } from '../store';
import { requestCloseTabs, saveTab } from '../tabActions';

const Strip = styled.div`
  height: 35px;
  flex: none;
  display: flex;
  overflow-x: auto;
  overflow-y: hidden;
  background: ${({ theme }) => theme.surfaceSoft};
  border-bottom: 1px solid ${({ theme }) => theme.border};
  scrollbar-width: thin;
  ${spinning}
`;

const TabBox = styled.div<{ $active: boolean }>`
  flex: none;
  display: flex;
  align-items: center;
  gap: 6px;
  max-width: 220px;
  padding: 0 6px 0 12px;
  font-size: 12.5px;
  cursor: pointer;
  user-select: none;
  border-right: 1px solid ${({ theme }) => theme.border};
  background: ${({ $active, theme }) => ($active ? theme.surface : 'transparent')};
  color: ${({ $active, theme }) => ($active ? theme.text : theme.textSecondary)};
  box-shadow: ${({ $active, theme }) => ($active ? `inset 0 2px 0 ${theme.primary}` : 'none')};
  .name {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .warn {
    color: ${({ theme }) => theme.warning};
    display: flex;
  }
  .close {
    display: flex;
    border: none;
    background: transparent;
    color: inherit;
    border-radius: 4px;
    padding: 2px;
    cursor: pointer;
  }
  .close:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

async function copyText(text: string, done: string): Promise<void> {
  const t = fvT;
  try {
    await navigator.clipboard.writeText(text);
    showToast(t(done), 'success', 1500);
  } catch {
    showToast(t('复制失败：剪贴板不可用'), 'error', 2500);
  }
}

export function TabBar({ pending }: { pending: LoadingFile[] }) {
  const t = useFvT();
  const tabs = useWorkspace((s) => s.tabs);
  const active = useWorkspace((s) => s.activeTabPath);
  const root = useWorkspace((s) => s.workspaceRoot);
  const viewModes = useWorkspace((s) => s.viewModes);
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  const drag = useRef<number | null>(null);
  const strip = useRef<HTMLDivElement>(null);

  // The active tab scrolled into view with a small margin.
  useEffect(() => {
    const el = strip.current?.querySelector<HTMLElement>('[data-active="true"]');
    const box = strip.current;
    if (!el || !box) return;
    if (el.offsetLeft - 8 < box.scrollLeft) box.scrollLeft = el.offsetLeft - 8;
    else if (el.offsetLeft + el.offsetWidth + 8 > box.scrollLeft + box.clientWidth)
      box.scrollLeft = el.offsetLeft + el.offsetWidth + 8 - box.clientWidth;
  }, [active, tabs.length]);

  // The menu goes when its tab goes.
  useEffect(() => {
    if (menu && !tabs.some((x) => x.path === menu.path)) setMenu(null);
  }, [menu, tabs]);

  const activate = (tab: Tab) => {
    const s = useWorkspace.getState();
    s.pushCurrentNav();
    s.setActiveTab(tab.path);
    // The active tab's cursor is the page's.
    const c = useWorkspace.getState().cursor;
    s.pushNav({ path: tab.path, line: c.line, column: c.column });
  };

  const closeMenu = useCallback(() => setMenu(null), []);

  const entries = (path: string): MenuEntry[] => {
    const at = tabs.findIndex((x) => x.path === path);
    const tab = tabs[at];
    if (!tab) return [];
    const clean = tabs.filter((x) => !isDirty(x));
    const out: MenuEntry[] = [
      { label: t('关闭'), shortcut: 'Ctrl+W', onSelect: () => void requestCloseTabs([path]) },
      {
        label: t('关闭其他'),
        disabled: tabs.length < 2,
        onSelect: () =>
          void requestCloseTabs(tabs.filter((x) => x.path !== path).map((x) => x.path)),
      },
      {
        label: t('关闭右侧'),
        disabled: at >= tabs.length - 1,
        onSelect: () => void requestCloseTabs(tabs.slice(at + 1).map((x) => x.path)),
      },
      {
        label: t('关闭已保存'),
        disabled: clean.length === 0 || clean.length === tabs.length,
        onSelect: () => useWorkspace.getState().closeTabs(clean.map((x) => x.path)),
      },
      { label: t('全部关闭'), onSelect: () => void requestCloseTabs(tabs.map((x) => x.path)) },
      'separator',
      {
        label: t('保存'),
        shortcut: 'Ctrl+S',
        disabled: !(isEditable(tab, viewModes) && isDirty(tab)),
        onSelect: () => void saveTab(path),
      },
    ];
    if (tab.kind === 'commit') {
      const hash = typeof tab.hash === 'string' ? tab.hash : tab.path.replace(/^commit:/, '');
      out.push('separator', {
        label: t('复制提交号'),
        onSelect: () => void copyText(hash, '提交号已复制'),
      });
    } else if (tab.filePath) {
      const file = tab.filePath;
      out.push('separator', {
        label: t('复制路径'),
        onSelect: () => void copyText(file, '路径已复制'),
      });
      if (root)
        out.push({
          label: t('复制相对路径'),
          onSelect: () => void copyText(relativePath(file, root), '相对路径已复制'),
        });
      out.push({
        label: t('在资源管理器中显示'),
        onSelect: () =>
          void revealInExplorer(file).catch((e) =>
            showToast(t('打开资源管理器失败：{{error}}', { error: errorText(e) }), 'error', 4000),
          ),
      });
    }
    return out;
  };

  return (
    <Strip
      ref={strip}
      role="tablist"
      onContextMenu={(e) => {
        e.preventDefault();
        const path = active ?? tabs[tabs.length - 1]?.path;
        if (path) setMenu({ x: e.clientX, y: e.clientY, path });
      }}
    >
      {tabs.map((tab, index) => {
        const dirty = isDirty(tab);
        return (
          <TabBox
            key={tab.path}
            role="tab"
            aria-selected={tab.path === active}
            data-active={tab.path === active}
            data-dirty={dirty}
            $active={tab.path === active}
            title={tab.filePath || tab.path}
            draggable
            onDragStart={(e) => {
              drag.current = index;
              e.dataTransfer.effectAllowed = 'move';
            }}
            onDragOver={(e) => {
              if (drag.current !== null) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (drag.current !== null) useWorkspace.getState().reorderTabs(drag.current, index);
              drag.current = null;
            }}
            onDragEnd={() => (drag.current = null)}
            onClick={() => activate(tab)}
            onMouseDown={(e) => {
              if (e.button === 1) e.preventDefault();
            }}
            onAuxClick={(e) => {
              if (e.button === 1) void requestCloseTabs([tab.path]);
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              e.stopPropagation();
              setMenu({ x: e.clientX, y: e.clientY, path: tab.path });
            }}
          >
            {dirty ? (
              <Circle size={8} fill="currentColor" aria-label="●" />
            ) : tab.kind === 'diff' ? (
              <FileDiff size={13} />
            ) : tab.kind === 'commit' ? (
              <GitCommit size={13} />
            ) : null}
            <span className="name">{tab.name}</span>
            {tab.externallyChanged && (
              <span
                className="warn"
                data-testid="external-change"
                title={t(
                  '文件已在磁盘上被修改。保存将覆盖外部改动，关闭标签可放弃本地修改后重开。',
                )}
              >
                <Circle size={8} fill="currentColor" />
              </span>
            )}
            <button
              type="button"
              className="close"
              title={t('关闭 (Ctrl+W)')}
              aria-label={t('关闭 (Ctrl+W)')}
              onClick={(e) => {
                e.stopPropagation();
                void requestCloseTabs([tab.path]);
              }}
            >
              <X size={13} />
            </button>
          </TabBox>
        );
      })}
      {pending.map((p) => (
        <TabBox
          key={`pending:${p.key}`}
          $active={false}
          title={t('正在加载 {{label}}', { label: p.label })}
        >
          <Loader2 size={12} className="spin" />
          <span className="name">{p.label}</span>
        </TabBox>
      ))}
      {menu && <PopupMenu x={menu.x} y={menu.y} entries={entries(menu.path)} onClose={closeMenu} />}
    </Strip>
  );
}
