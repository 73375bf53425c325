// The git end of the status bar: the branch chip with its picker, then refresh, pull and push.
import {
  ArrowDown,
  ArrowUp,
  Check,
  CloudUpload,
  GitBranch,
  Loader2,
  Plus,
  RefreshCw,
} from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import styled from 'styled-components';
import { useFvT } from '../i18n';
import { PopupMenu, type MenuEntry } from '../PopupMenu';
import { useWorkspace } from '../store';
import { spinning } from '../widgets';
import { git, type FvGitBranches, type FvGitProbe } from './api';
import { ensureGitProbe, useGitBridge } from './gitStore';
import { branchNames, filterBranches, gateOf, localNameOf } from './logic';

const Controls = styled.div`
  display: flex;
  align-items: center;
  gap: 2px;
  min-width: 0;
  ${spinning}
  button {
    display: inline-flex;
    align-items: center;
    gap: 4px;
    height: 20px;
  }
  .chip {
    max-width: 220px;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .dim {
    opacity: 0.45;
  }
`;

const Picker = styled.div`
  position: fixed;
  z-index: 900;
  min-width: 230px;
  max-width: 360px;
  max-height: 380px;
  display: flex;
  flex-direction: column;
  padding: 6px;
  gap: 6px;
  border-radius: 8px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  color: ${({ theme }) => theme.text};
  font-size: 12px;
  ${spinning}
  input {
    flex: none;
    min-width: 0;
    height: 26px;
    box-sizing: border-box;
    padding: 0 8px;
    border: 1px solid ${({ theme }) => theme.border};
    border-radius: 5px;
    background: ${({ theme }) => theme.background};
    color: inherit;
    font: inherit;
    outline: none;
    &:focus {
      border-color: ${({ theme }) => theme.primary};
    }
  }
  .create {
    display: flex;
    gap: 4px;
  }
  .create input {
    flex: 1;
  }
  .create button {
    width: 26px;
    height: 26px;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    border: none;
    border-radius: 5px;
    background: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.onPrimary};
    cursor: pointer;
    &:disabled {
      opacity: 0.45;
      cursor: default;
    }
  }
  .lists {
    flex: 1;
    min-height: 0;
    overflow: auto;
  }
  .section {
    padding: 6px 6px 2px;
    font-size: 11px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
  }
  .none {
    padding: 4px 8px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const BranchRow = styled.button<{ $current?: boolean }>`
  display: flex;
  width: 100%;
  align-items: center;
  gap: 6px;
  padding: 4px 8px;
  border: none;
  border-radius: 5px;
  background: transparent;
  color: inherit;
  font: inherit;
  font-weight: ${({ $current }) => ($current ? 700 : 400)};
  text-align: left;
  cursor: pointer;
  white-space: nowrap;
  &:hover {
    background: ${({ theme }) => theme.sidebarActive};
  }
  .mark {
    width: 14px;
    flex: none;
  }
  .name {
    overflow: hidden;
    text-overflow: ellipsis;
  }
`;

interface Menu {
  x: number;
  y: number;
  entries: MenuEntry[];
}

function BranchPicker({
  anchor,
  branches,
  current,
  onClose,
  onReload,
}: {
  anchor: DOMRect;
  branches: FvGitBranches;
  current: string;
  onClose: () => void;
  onReload: () => void;
}) {
  const t = useFvT();
  const actions = useGitBridge((s) => s.actions);
  const [filter, setFilter] = useState('');
  const [name, setName] = useState('');
  const [creating, setCreating] = useState(false);
  const [menu, setMenu] = useState<Menu | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const filterField = useRef<HTMLInputElement>(null);
  const detached = current === 'HEAD';

  useEffect(() => filterField.current?.focus(), []);

  // A press outside closes the picker, except inside a menu the page shows above everything.
  useEffect(() => {
    const down = (e: globalThis.MouseEvent) => {
      const target = e.target as Element | null;
      if (box.current?.contains(target)) return;
      if (target?.closest('[role=menu], [role=alertdialog]')) return;
      if (target?.closest('[data-branch-chip]')) return;
      onClose();
    };
    window.addEventListener('mousedown', down, true);
    return () => window.removeEventListener('mousedown', down, true);
  }, [onClose]);

  const local = filterBranches(branchNames(branches.local), filter);
  const remote = filterBranches(branches.remote, filter);

  const checkout = async (branch: string, create: boolean) => {
    const trimmed = branch.trim();
    if (!trimmed || !actions) return;
    setFilter('');
    setName('');
    onClose();
    await actions.checkout(trimmed, create);
  };

  const create = async () => {
    const trimmed = name.trim();
    if (!trimmed || !actions || creating) return;
    setCreating(true);
    try {
      await actions.checkout(trimmed, true);
    } finally {
      setCreating(false);
    }
    setFilter('');
    setName('');
    onClose();
  };

  const rename = async (old: string) => {
    const answer = window.prompt(t('重命名分支'), old)?.trim();
    if (!answer || answer === old || !actions) return;
    await actions.renameBranch(old, answer);
    onReload();
  };

  const localMenu = (e: MouseEvent, b: string) => {
    e.preventDefault();
    const isCurrent = b === current;
    setMenu({
      x: e.clientX,
      y: e.clientY,
      entries: [
        { label: t('切换到此分支'), disabled: isCurrent, onSelect: () => void checkout(b, false) },
        { label: t('重命名'), onSelect: () => void rename(b) },
        'separator',
        {
          label: t('删除分支'),
          disabled: isCurrent,
          onSelect: () => void actions?.deleteBranch(b, false).then(onReload),
        },
        {
          label: t('强制删除（未合并也删）'),
          disabled: isCurrent,
          onSelect: () => void actions?.deleteBranch(b, true).then(onReload),
        },
      ],
    });
  };

  const remoteMenu = (e: MouseEvent, b: string) => {
    e.preventDefault();
    setMenu({
      x: e.clientX,
      y: e.clientY,
      entries: [
        { label: t('检出到本地'), onSelect: () => void checkout(localNameOf(b), false) },
        'separator',
        {
          label: t('删除远程分支'),
          onSelect: () => void actions?.deleteRemoteBranch(b).then(onReload),
        },
      ],
    });
  };

  const left = Math.max(8, Math.min(anchor.left, window.innerWidth - 368));
  const bottom = window.innerHeight - anchor.top + 4;
  return createPortal(
    <Picker
      ref={box}
      role="dialog"
      aria-label={t('切换分支…')}
      style={{ left, bottom }}
      data-testid="branch-picker"
    >
      <input
        ref={filterField}
        value={filter}
        placeholder={t('过滤分支…')}
        aria-label={t('过滤分支…')}
        onChange={(e) => setFilter(e.target.value)}
        onKeyDown={(e) => e.key === 'Escape' && onClose()}
      />
      <div className="create">
        <input
          value={name}
          placeholder={t('新建分支名…')}
          aria-label={t('新建分支名…')}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void create();
            else if (e.key === 'Escape') onClose();
          }}
        />
        <button
          type="button"
          title={t('创建并切换到新分支')}
          aria-label={t('创建并切换到新分支')}
          disabled={!name.trim() || creating}
          onClick={() => void create()}
        >
          {creating ? <Loader2 size={14} className="spin" /> : <Plus size={14} />}
        </button>
      </div>
      <div className="lists">
        <div className="section">{t('本地')}</div>
        {local.length === 0 && <div className="none">{t('无匹配分支')}</div>}
        {local.map((b) => (
          <BranchRow
            key={`l:${b}`}
            type="button"
            $current={b === current}
            data-branch={b}
            title={t('切换到 {{name}}（右键查看更多操作）', { name: b })}
            onClick={() => void checkout(b, false)}
            onContextMenu={(e) => localMenu(e, b)}
          >
            <span className="mark">{b === current && !detached ? <Check size={13} /> : null}</span>
            <span className="name">{b}</span>
          </BranchRow>
        ))}
        {remote.length > 0 && <div className="section">{t('远程')}</div>}
        {remote.map((b) => (
          <BranchRow
            key={`r:${b}`}
            type="button"
            data-remote-branch={b}
            title={t('切换到 {{name}}（右键查看更多操作）', { name: b })}
            onClick={() => void checkout(localNameOf(b), false)}
            onContextMenu={(e) => remoteMenu(e, b)}
          >
            <span className="mark" />
            <span className="name">{b}</span>
          </BranchRow>
        ))}
      </div>
      {menu && (
        <PopupMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => setMenu(null)} />
      )}
    </Picker>,
    document.body,
  );
}

export function StatusBarGit() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const branch = useWorkspace((s) => (s.gitSummary?.branch as string | undefined) ?? '');
  const probe = useWorkspace((s) => s.gitProbe) as FvGitProbe | null;
  const gate = useMemo(() => gateOf(probe, t), [probe, t]);
  const actions = useGitBridge((s) => s.actions);
  const view = useGitBridge((s) => s.view);
  const [picker, setPicker] = useState<{ anchor: DOMRect; branches: FvGitBranches } | null>(null);
  const [loading, setLoading] = useState(false);
  const [menu, setMenu] = useState<Menu | null>(null);
  const chip = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    void ensureGitProbe();
  }, []);

  // The picker belongs to one folder.
  useEffect(() => setPicker(null), [root]);

  const active = Boolean(root && actions && branch && !gate.blocked);
  const detached = branch === 'HEAD';

  const openPicker = async (toggle: boolean) => {
    if (toggle && picker) {
      setPicker(null);
      return;
    }
    if (!chip.current || loading) return;
    const anchor = chip.current.getBoundingClientRect();
    setLoading(true);
    try {
      const branches = await git.branches(root);
      setPicker({ anchor, branches });
    } catch {
      // Nothing opens; the chip stays as it was.
    } finally {
      setLoading(false);
    }
  };

  const reloadBranches = async () => {
    if (!picker) return;
    try {
      const branches = await git.branches(root);
      setPicker((p) => (p ? { ...p, branches } : p));
    } catch {
      // The list shown stays.
    }
  };

  const renameCurrent = async () => {
    const answer = window.prompt(t('重命名分支'), branch)?.trim();
    if (!answer || answer === branch || !actions) return;
    await actions.renameBranch(branch, answer);
  };

  const label = branch
    ? branch
    : gate.blocked
      ? t('未检测到 Git')
      : gate.pending
        ? t('检测 Git…')
        : t('无 Git 仓库');
  const title = active
    ? t('当前分支：{{branch}}（点击切换，右键更多操作）', { branch })
    : gate.reason || t('无 Git 仓库');

  return (
    <Controls data-testid="git-statusbar">
      <button
        ref={chip}
        type="button"
        className="chip"
        data-branch-chip
        data-testid="branch-chip"
        title={title}
        disabled={!active}
        onClick={() => void openPicker(true)}
        onContextMenu={(e) => {
          e.preventDefault();
          if (!active) return;
          setMenu({
            x: e.clientX,
            y: e.clientY - 120,
            entries: [
              { label: t('切换分支…'), onSelect: () => void openPicker(false) },
              {
                label: t('重命名当前分支'),
                disabled: detached,
                onSelect: () => void renameCurrent(),
              },
              'separator',
              {
                label: t('刷新'),
                onSelect: () => void (picker ? reloadBranches() : openPicker(false)),
              },
            ],
          });
        }}
      >
        {loading ? <Loader2 size={12} className="spin" /> : <GitBranch size={12} />}
        {!loading && <span>{label}</span>}
      </button>
      {view.visible && (
        <>
          <button
            type="button"
            data-testid="git-refresh"
            title={view.refreshTitle}
            aria-label={view.refreshTitle}
            disabled={view.refreshing}
            onClick={() => void actions?.refresh()}
          >
            <RefreshCw size={12} className={view.refreshing ? 'spin' : undefined} />
          </button>
          <button
            type="button"
            data-testid="git-pull"
            title={view.pullTitle}
            aria-label={view.pullTitle}
            disabled={view.pulling || !view.canPull}
            onClick={() => void actions?.pull()}
          >
            {view.pulling ? <Loader2 size={12} className="spin" /> : <ArrowDown size={12} />}
          </button>
          <button
            type="button"
            data-testid="git-push"
            className={view.pushKind === 'synced' ? 'dim' : undefined}
            title={view.pushTitle}
            aria-label={view.pushTitle}
            disabled={view.pushing}
            onClick={() => void actions?.push()}
          >
            {view.pushing ? (
              <Loader2 size={12} className="spin" />
            ) : view.pushKind === 'publish' ? (
              <CloudUpload size={12} />
            ) : (
              <ArrowUp size={12} />
            )}
            {view.pushKind === 'publish' && <span>{t('发布分支')}</span>}
            {view.pushKind === 'pending' && <span>{view.pushAhead}</span>}
          </button>
        </>
      )}
      {picker && (
        <BranchPicker
          anchor={picker.anchor}
          branches={picker.branches}
          current={branch}
          onClose={() => setPicker(null)}
          onReload={() => void reloadBranches()}
        />
      )}
      {menu && (
        <PopupMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => setMenu(null)} />
      )}
    </Controls>
  );
}
