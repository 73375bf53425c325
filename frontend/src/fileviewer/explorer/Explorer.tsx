// The explorer tree: rows of the open folder, selection, sticky ancestors, the context menu and
// the drop target under the pointer.
import {
  ChevronDown,
  ChevronRight,
  File,
  FileCode2,
  FileImage,
  FileJson,
  FileText,
  Folder,
  FolderOpen,
  Loader2,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import styled from 'styled-components';
import { spinning } from '../widgets';
import { clipboardReadFiles, type FvEntry } from '../fs';
import { useFvT } from '../i18n';
import { languageOf, extensionOf } from '../languages';
import { baseName } from '../paths';
import { PopupMenu, type MenuEntry } from '../PopupMenu';
import { useWorkspace } from '../store';
import { usePage } from '../workspaceActions';
import {
  activateRow,
  copyEntries,
  copyPathsAsText,
  deleteEntries,
  loadDir,
  menuFolder,
  newFile,
  newFolder,
  pasteInto,
  renameEntry,
  revealEntry,
  visibleRows,
  type Row,
} from './explorerActions';
import { showToast } from '../../ui/toast';

export const ROW_HEIGHT = 22;
const OVERSCAN = 30;

const Tree = styled.div`
  position: relative;
  flex: 1;
  overflow: auto;
  outline: none;
  font-size: 13px;
  ${spinning}
`;

const Wrap = styled.div`
  position: relative;
  flex: 1;
  min-height: 0;
  display: flex;
`;

const Sticky = styled.div`
  position: absolute;
  top: 0;
  left: 0;
  right: 0;
  z-index: 2;
  display: flex;
  flex-wrap: wrap;
  gap: 2px;
  padding: 2px 8px;
  font-size: 12px;
  background: ${({ theme }) => theme.surface};
  border-bottom: 1px solid ${({ theme }) => theme.border};
  color: ${({ theme }) => theme.textSecondary};
  button {
    border: none;
    background: none;
    color: inherit;
    font: inherit;
    cursor: pointer;
  }
  button:hover {
    color: ${({ theme }) => theme.primary};
  }
`;

const RowBox = styled.div<{ $state: 'drop' | 'selected' | 'active' | ''; $ignored: boolean }>`
  height: ${ROW_HEIGHT}px;
  display: flex;
  align-items: center;
  gap: 4px;
  padding-right: 8px;
  white-space: nowrap;
  cursor: pointer;
  opacity: ${({ $ignored }) => ($ignored ? 0.5 : 1)};
  background: ${({ $state, theme }) =>
    $state === 'drop'
      ? `rgba(${theme.primaryRgb}, 0.22)`
      : $state === 'selected'
        ? theme.sidebarActive
        : $state === 'active'
          ? `rgba(${theme.primaryRgb}, 0.08)`
          : 'transparent'};
  outline: ${({ $state, theme }) => ($state === 'drop' ? `1px dashed ${theme.primary}` : 'none')};
  color: ${({ theme }) => theme.text};
  &:hover {
    background: ${({ $state, theme }) => ($state ? undefined : theme.sidebarHover)};
  }
  .name {
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .chev {
    width: 14px;
    flex: none;
    display: flex;
  }
`;

const COLOURS: Record<string, string> = {
  ts: '#3178c6',
  tsx: '#3178c6',
  js: '#f0db4f',
  jsx: '#f0db4f',
  json: '#cbcb41',
  md: '#519aba',
  css: '#42a5f5',
  scss: '#42a5f5',
  rs: '#dea584',
  py: '#3572A5',
};
const IMAGES = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'ico', 'avif', 'tiff', 'svg']);
const DATA = new Set(
  'json jsonc json5 webmanifest ipynb har map yml yaml toml ini conf properties cfg editorconfig env'.split(
    ' ',
  ),
);
const DOCS = new Set('md markdown mdx txt log csv rst restructuredtext'.split(' '));

function FileIcon({ name }: { name: string }) {
  const ext = extensionOf(name);
  const color = COLOURS[ext];
  const props = { size: 15, color, style: { flex: 'none' as const } };
  if (IMAGES.has(ext)) return <FileImage {...props} />;
  if (DATA.has(ext)) return <FileJson {...props} />;
  if (DOCS.has(ext)) return <FileText {...props} />;
  if (languageOf(name) !== 'plaintext') return <FileCode2 {...props} />;
  return <File {...props} />;
}

interface MenuState {
  x: number;
  y: number;
  row: Row | null;
  targets: Row[];
}

export function Explorer() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const dirChildren = useWorkspace((s) => s.dirChildren);
  const expanded = useWorkspace((s) => s.expanded);
  const loadingDirs = useWorkspace((s) => s.loadingDirs);
  const activeFile = useWorkspace(
    (s) => s.tabs.find((x) => x.path === s.activeTabPath)?.filePath ?? null,
  );
  const dropTarget = usePage((s) => (s.dragging ? s.targetDir : null));
  const rows = useMemo(
    () => visibleRows(root, dirChildren, expanded),
    [root, dirChildren, expanded],
  );

  const [selected, setSelected] = useState<Set<string>>(new Set());
  const anchor = useRef(-1);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [clipboard, setClipboard] = useState<string[]>([]);
  const tree = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });

  // The root's listing, whenever the root changes or its listing was dropped.
  const rootLoaded = Boolean(dirChildren[root]);
  useEffect(() => {
    if (root && !rootLoaded) void loadDir(root);
  }, [root, rootLoaded]);

  useEffect(() => {
    void clipboardReadFiles().then(setClipboard);
  }, []);

  useEffect(() => {
    setSelected(new Set());
    anchor.current = -1;
  }, [root]);

  useEffect(() => {
    const el = tree.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT));
  const start = Math.max(0, first - OVERSCAN);
  const end = Math.min(rows.length, first + Math.ceil(view.height / ROW_HEIGHT) + OVERSCAN);

  // The ancestors (below the root) of the first visible row.
  const ancestors = useMemo(() => {
    const out: Row[] = [];
    const row = rows[first];
    if (!row || row.depth === 0) return out;
    let depth = row.depth;
    for (let i = first - 1; i >= 0 && depth > 0; i--) {
      if (rows[i].depth < depth) {
        out.unshift(rows[i]);
        depth = rows[i].depth;
      }
    }
    return out;
  }, [rows, first]);

  const scrollToRow = (path: string) => {
    const i = rows.findIndex((r) => r.entry.path === path);
    if (i >= 0) tree.current?.scrollTo({ top: i * ROW_HEIGHT, behavior: 'smooth' });
  };

  const onRowClick = (e: React.MouseEvent, index: number) => {
    const row = rows[index];
    if (e.shiftKey && anchor.current >= 0) {
      const [a, b] = [Math.min(anchor.current, index), Math.max(anchor.current, index)];
      setSelected(new Set(rows.slice(a, b + 1).map((r) => r.entry.path)));
      return;
    }
    if (e.ctrlKey || e.metaKey) {
      setSelected((old) => {
        const next = new Set(old);
        if (next.has(row.entry.path)) next.delete(row.entry.path);
        else next.add(row.entry.path);
        return next;
      });
      anchor.current = index;
      return;
    }
    setSelected(new Set([row.entry.path]));
    anchor.current = index;
    activateRow(row);
  };

  const openMenu = (e: React.MouseEvent, index: number | null) => {
    e.preventDefault();
    e.stopPropagation();
    void clipboardReadFiles().then(setClipboard);
    if (index === null) {
      setSelected(new Set());
      setMenu({ x: e.clientX, y: e.clientY, row: null, targets: [] });
      return;
    }
    const row = rows[index];
    let targets: Row[];
    if (selected.has(row.entry.path) || e.ctrlKey || e.shiftKey) {
      const set = new Set(selected);
      set.add(row.entry.path);
      targets = rows.filter((r) => set.has(r.entry.path));
    } else {
      setSelected(new Set([row.entry.path]));
      anchor.current = index;
      targets = [row];
    }
    setMenu({ x: e.clientX, y: e.clientY, row, targets });
  };

  const closeMenu = useCallback(() => setMenu(null), []);

  const menuEntries = (m: MenuState): MenuEntry[] => {
    const entry: FvEntry | null = m.row?.entry ?? null;
    const folder = menuFolder(entry, m.row?.parent ?? null);
    const paths = m.targets.map((r) => r.entry.path);
    const out: MenuEntry[] = [];
    if (entry) out.push({ label: t('复制'), onSelect: () => void copyEntries(paths) });
    out.push({
      label: t('粘贴'),
      disabled: clipboard.length === 0,
      title:
        clipboard.length === 0
          ? t('剪贴板里没有可粘贴的文件')
          : t('粘贴到「{{name}}」', { name: baseName(folder) }),
      onSelect: () => void pasteInto(folder),
    });
    out.push('separator');
    if (entry) {
      out.push({ label: t('复制路径'), onSelect: () => void copyPathsAsText(paths) });
      out.push({ label: t('在资源管理器打开'), onSelect: () => void revealEntry(entry.path) });
      out.push('separator');
    }
    out.push({ label: t('新建文件'), onSelect: () => void newFile(folder) });
    out.push({ label: t('新建文件夹'), onSelect: () => void newFolder(folder) });
    out.push('separator');
    if (entry && m.row) {
      const row = m.row;
      out.push({ label: t('重命名'), onSelect: () => void renameEntry(entry, row.parent) });
    }
    out.push({ label: t('刷新'), onSelect: () => void loadDir(entry?.isDir ? entry.path : root) });
    if (entry) {
      out.push('separator');
      out.push({
        label: t('删除'),
        onSelect: () =>
          void deleteEntries(m.targets).then((gone) =>
            setSelected((old) => new Set([...old].filter((p) => !gone.includes(p)))),
          ),
      });
    }
    return out;
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a') {
      e.preventDefault();
      setSelected(new Set(rows.map((r) => r.entry.path)));
      anchor.current = 0;
      showToast(t('已选择 {{count}} 项', { count: rows.length }), 'info', 1600);
    } else if (e.key === 'Escape') {
      setSelected(new Set());
    }
  };

  // DOM drags over the tree (files from the page's own drags or from a browser); the import
  // itself runs from the window's native drop.
  const hasFiles = (e: React.DragEvent) =>
    Array.from(e.dataTransfer?.types ?? []).includes('Files');
  const onDragOver = (e: React.DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    const el = (e.target as HTMLElement).closest<HTMLElement>('[data-drop-dir]');
    usePage.setState({ dragging: true, targetDir: el?.dataset.dropDir ?? null });
  };

  return (
    <Wrap>
      {ancestors.length > 0 && (
        <Sticky data-testid="sticky-ancestors">
          {ancestors.map((a, i) => (
            <span key={a.entry.path}>
              {i > 0 && ' / '}
              <button type="button" onClick={() => scrollToRow(a.entry.path)}>
                {a.entry.name}
              </button>
            </span>
          ))}
        </Sticky>
      )}
      <Tree
        ref={tree}
        tabIndex={0}
        role="tree"
        aria-label={t('资源管理器')}
        data-testid="explorer-tree"
        onScroll={(e) =>
          setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })
        }
        onKeyDown={onKeyDown}
        onMouseDown={(e) => {
          if (e.target === e.currentTarget && !e.ctrlKey && !e.shiftKey) setSelected(new Set());
        }}
        onContextMenu={(e) => openMenu(e, null)}
        onDragOver={onDragOver}
        onDragEnter={onDragOver}
        onDragLeave={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node))
            usePage.setState({ targetDir: null });
        }}
        onDrop={(e) => e.preventDefault()}
      >
        <div
          style={{ height: rows.length * ROW_HEIGHT, position: 'relative' }}
          onMouseDown={(e) => e.target === e.currentTarget && setSelected(new Set())}
        >
          {rows.slice(start, end).map((row, k) => {
            const index = start + k;
            const { entry } = row;
            const isOpen = entry.isDir && expanded[entry.path];
            const state =
              dropTarget !== null && row.dropDir === dropTarget && entry.isDir
                ? 'drop'
                : selected.has(entry.path)
                  ? 'selected'
                  : activeFile === entry.path
                    ? 'active'
                    : '';
            return (
              <RowBox
                key={entry.path}
                role="treeitem"
                aria-selected={selected.has(entry.path)}
                aria-expanded={entry.isDir ? Boolean(isOpen) : undefined}
                data-path={entry.path}
                data-drop-dir={row.dropDir}
                title={entry.path}
                $state={state}
                $ignored={entry.ignored}
                style={{
                  position: 'absolute',
                  top: index * ROW_HEIGHT,
                  left: 0,
                  right: 0,
                  paddingLeft: 6 + 12 * row.depth,
                }}
                onClick={(e) => onRowClick(e, index)}
                onContextMenu={(e) => openMenu(e, index)}
              >
                <span className="chev">
                  {entry.isDir &&
                    (loadingDirs[entry.path] ? (
                      <Loader2 size={13} className="spin" />
                    ) : isOpen ? (
                      <ChevronDown size={14} />
                    ) : (
                      <ChevronRight size={14} />
                    ))}
                </span>
                {entry.isDir ? (
                  isOpen ? (
                    <FolderOpen size={15} color="#dcb67a" style={{ flex: 'none' }} />
                  ) : (
                    <Folder size={15} color="#dcb67a" style={{ flex: 'none' }} />
                  )
                ) : (
                  <FileIcon name={entry.name} />
                )}
                <span className="name">{entry.name}</span>
              </RowBox>
            );
          })}
        </div>
        {menu && (
          <PopupMenu x={menu.x} y={menu.y} entries={menuEntries(menu)} onClose={closeMenu} />
        )}
      </Tree>
    </Wrap>
  );
}
