// The changes list: staged, changed and untracked files in groups, drawn only where visible so
// that tens of thousands of rows scroll smoothly.
import { FileText, Minus, Plus, Trash2, Undo2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import styled from 'styled-components';
import { useFvT } from '../i18n';
import { PopupMenu, type MenuEntry } from '../PopupMenu';
import { useWorkspace } from '../store';
import type { FvGitFileEntry, FvGitStatus } from './api';
import { absolutePath, letterColor, splitPath } from './logic';
import {
  copyText,
  discardPaths,
  ignorePaths,
  openChangeDiff,
  stagePaths,
  unstagePaths,
  usePanel,
} from './panel';
import { FileRow, MiniButton, ROW_HEIGHT, SectionHeader } from './styles';

type Group = 'staged' | 'unstaged' | 'untracked';

type Line = { group: Group; entry?: FvGitFileEntry };

const OVERSCAN = 12;

const Scroller = styled.div`
  flex: 0 1 auto;
  min-height: ${ROW_HEIGHT * 2}px;
  max-height: 45%;
  overflow: auto;
  position: relative;
`;

const Clean = styled.div`
  padding: 10px 14px;
  color: ${({ theme }) => theme.textSecondary};
`;

/** A row or group button: its icon, with the text as hover text and name. */
function Quick({
  label,
  icon: Icon,
  onClick,
}: {
  label: string;
  icon: typeof Plus;
  onClick: () => void;
}) {
  const busy = usePanel((s) => s.operating);
  return (
    <MiniButton type="button" title={label} aria-label={label} disabled={busy} onClick={onClick}>
      <Icon size={14} />
    </MiniButton>
  );
}

const LABELS: Record<Group, string> = {
  staged: '暂存的更改',
  unstaged: '更改',
  untracked: '未跟踪',
};

function linesOf(status: FvGitStatus): Line[] {
  const out: Line[] = [];
  for (const group of ['staged', 'unstaged', 'untracked'] as Group[]) {
    const list = status[group];
    if (list.length === 0) continue;
    out.push({ group });
    for (const entry of list) out.push({ group, entry });
  }
  return out;
}

export function ChangesList({ status }: { status: FvGitStatus }) {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const busy = usePanel((s) => s.operating);
  const lines = useMemo(() => linesOf(status), [status]);
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 600 });
  // The menu's entries are built at each render, so one opened while an operation runs enables
  // its entries as soon as the operation ends.
  const [menu, setMenu] = useState<{ x: number; y: number; group: Group; path: string } | null>(
    null,
  );

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const update = () => setView({ top: el.scrollTop, height: el.clientHeight || 600 });
    update();
    el.addEventListener('scroll', update, { passive: true });
    const ro = new ResizeObserver(update);
    ro.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      ro.disconnect();
    };
  }, []);

  if (lines.length === 0) return <Clean>{t('工作区干净，没有变更')}</Clean>;

  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(lines.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);

  const menuEntries = (group: Group, path: string) => {
    const abs = absolutePath(root, path);
    const entries: MenuEntry[] = [
      group === 'staged'
        ? { label: t('取消暂存'), disabled: busy, onSelect: () => void unstagePaths([path]) }
        : { label: t('暂存更改'), disabled: busy, onSelect: () => void stagePaths([path]) },
      { label: t('查看差异'), onSelect: () => void openChangeDiff(path, group === 'staged') },
      {
        label: t('复制路径'),
        onSelect: () => void copyText(abs, t('路径已复制'), t('复制失败'), 2000),
      },
    ];
    if (group === 'untracked')
      entries.push({
        label: t('添加到 .gitignore'),
        title: t('将 {{path}} 加入忽略列表（追加或新建 .gitignore）', { path }),
        disabled: busy,
        onSelect: () => void ignorePaths([path]),
      });
    if (group !== 'staged')
      entries.push('separator', {
        label: group === 'untracked' ? t('删除文件') : t('丢弃更改'),
        disabled: busy,
        onSelect: () => void discardPaths([path], group === 'untracked'),
      });
    return entries;
  };
  const rowMenu = (e: MouseEvent, group: Group, path: string) => {
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, group, path });
  };

  const rows = [];
  for (let i = first; i < last; i++) {
    const { group, entry } = lines[i];
    const style = { position: 'absolute' as const, top: i * ROW_HEIGHT, left: 0, right: 0 };
    if (!entry) {
      const list = status[group];
      const all = list.map((e) => e.path);
      rows.push(
        <SectionHeader key={`h:${group}`} style={style} data-testid={`git-group-${group}`}>
          <span className="label">
            {t(LABELS[group])} ({list.length})
          </span>
          {group === 'staged' ? (
            <Quick label={t('全部取消暂存')} icon={Minus} onClick={() => void unstagePaths(all)} />
          ) : (
            <Quick label={t('全部暂存')} icon={Plus} onClick={() => void stagePaths(all)} />
          )}
        </SectionHeader>,
      );
      continue;
    }
    const { dir, name } = splitPath(entry.path);
    const stop = (e: MouseEvent) => e.stopPropagation();
    rows.push(
      <FileRow
        key={`${group}:${entry.path}`}
        style={style}
        role="listitem"
        data-group={group}
        data-path={entry.path}
        title={t('{{path}}\n点击查看 diff', { path: absolutePath(root, entry.path) })}
        onClick={() => void openChangeDiff(entry.path, group === 'staged')}
        onContextMenu={(e) => rowMenu(e, group, entry.path)}
      >
        <FileText size={14} style={{ flex: 'none', opacity: 0.7 }} />
        <span className="name">{name}</span>
        <span className="dir">{dir.replace(/\/$/, '')}</span>
        <span className="quick" onClick={stop}>
          {group === 'staged' && (
            <Quick
              label={t('取消暂存')}
              icon={Minus}
              onClick={() => void unstagePaths([entry.path])}
            />
          )}
          {group === 'unstaged' && (
            <Quick
              label={t('丢弃更改')}
              icon={Undo2}
              onClick={() => void discardPaths([entry.path], false)}
            />
          )}
          {group === 'untracked' && (
            <Quick
              label={t('删除文件')}
              icon={Trash2}
              onClick={() => void discardPaths([entry.path], true)}
            />
          )}
          {group !== 'staged' && (
            <Quick label={t('暂存')} icon={Plus} onClick={() => void stagePaths([entry.path])} />
          )}
        </span>
        <span className="letter" style={{ color: letterColor(entry.status) }}>
          {entry.status}
        </span>
      </FileRow>,
    );
  }

  return (
    <Scroller ref={box} role="list" aria-label={t('源代码管理')} data-testid="git-changes">
      <div style={{ height: lines.length * ROW_HEIGHT, position: 'relative' }}>{rows}</div>
      {menu && (
        <PopupMenu
          x={menu.x}
          y={menu.y}
          entries={menuEntries(menu.group, menu.path)}
          onClose={() => setMenu(null)}
        />
      )}
    </Scroller>
  );
}
