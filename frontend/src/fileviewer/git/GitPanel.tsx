// The source-control side view: the gate, the not-a-repository case, the changes list, the
// status line, the commit box and the history. It stays mounted while other views are shown,
// so its watch goes on.
import { Loader2, RefreshCw } from 'lucide-react';
import { useEffect, useMemo } from 'react';
import styled from 'styled-components';
import { listenPayload } from '../../platform';
import { useFvT } from '../i18n';
import { useWorkspace } from '../store';
import { ToolButton } from '../widgets';
import { git, type FvGitProbe } from './api';
import { DEFAULT_VIEW, ensureGitProbe, useGitBridge } from './gitStore';
import { gateOf, pushStateOf, sameRoot } from './logic';
import { ChangesList } from './ChangesList';
import { History } from './History';
import {
  commit,
  fullReload,
  initRepo,
  loadStatus,
  registerActions,
  resetPanel,
  usePanel,
} from './panel';
import { Message, PanelColumn, PanelHeader, PrimaryButton } from './styles';
import { createWatch } from './watch';

const StatusLine = styled.div`
  flex: none;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 4px 12px;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  border-top: 1px solid ${({ theme }) => theme.border};
  .grow {
    flex: 1;
  }
`;

const CommitBox = styled.div`
  flex: none;
  display: flex;
  flex-direction: column;
  gap: 6px;
  padding: 6px 10px 10px;
  textarea {
    resize: vertical;
    min-height: 48px;
    padding: 6px 8px;
    border: 1px solid ${({ theme }) => theme.border};
    border-radius: 6px;
    background: ${({ theme }) => theme.background};
    color: ${({ theme }) => theme.text};
    font: inherit;
    font-size: 13px;
    outline: none;
    &:focus {
      border-color: ${({ theme }) => theme.primary};
    }
  }
`;

function useGate() {
  const t = useFvT();
  const probe = useWorkspace((s) => s.gitProbe) as FvGitProbe | null;
  return useMemo(() => gateOf(probe, t), [probe, t]);
}

/** Publishes the toolbar state for the status bar's git controls. */
function usePublishedView() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const gate = useGate();
  const p = usePanel();
  const setView = useGitBridge((s) => s.setView);
  useEffect(() => {
    const status = p.status;
    if (!root || p.isRepo !== true || gate.pending || gate.blocked || !status) {
      setView(DEFAULT_VIEW);
      return;
    }
    const { kind, canPull } = pushStateOf(status);
    const upstream = status.upstream ?? '';
    const pushTitle =
      kind === 'publish'
        ? t('发布分支「{{branch}}」到 origin（首次推送，同时设置上游）', { branch: status.branch })
        : kind === 'pending'
          ? t('推送 {{count}} 个未推送的提交到 {{upstream}}', { count: status.ahead, upstream })
          : t('已全部推送到 {{upstream}}，没有未推送的提交', { upstream });
    setView({
      visible: true,
      refreshing: p.refreshing,
      pulling: p.pulling,
      pushing: p.pushing,
      canPull,
      pushKind: kind,
      pushAhead: status.ahead,
      refreshTitle: t('刷新状态与历史'),
      pullTitle: canPull
        ? t('从 {{upstream}} 拉取{{suffix}}', {
            upstream,
            suffix: status.behind > 0 ? ` (${status.behind})` : '',
          })
        : t('当前分支还没有上游，请先发布分支'),
      pushTitle,
    });
  }, [root, gate, p.isRepo, p.status, p.refreshing, p.pulling, p.pushing, setView, t]);
}

function Commit() {
  const t = useFvT();
  const message = usePanel((s) => s.message);
  const committing = usePanel((s) => s.committing);
  const staged = usePanel((s) => s.status?.staged.length ?? 0);
  const typed = message.trim() !== '';
  const title =
    staged === 0 ? t('请先暂存要提交的文件') : typed ? t('提交 (Ctrl+Enter)') : t('请输入提交信息');
  return (
    <CommitBox>
      <textarea
        rows={3}
        value={message}
        placeholder={t('提交信息（Ctrl+Enter 提交）')}
        aria-label={t('提交信息（Ctrl+Enter 提交）')}
        onChange={(e) => usePanel.setState({ message: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void commit();
          }
        }}
      />
      <PrimaryButton
        type="button"
        title={title}
        disabled={!typed || staged === 0 || committing}
        onClick={() => void commit()}
      >
        {committing
          ? t('提交中…')
          : t('提交{{suffix}}', { suffix: staged > 0 ? ` (${staged})` : '' })}
      </PrimaryButton>
    </CommitBox>
  );
}

function Repository() {
  const t = useFvT();
  const status = usePanel((s) => s.status);
  const firstLoad = usePanel((s) => s.firstLoad);
  const push = status ? pushStateOf(status) : null;
  const count = status
    ? status.staged.length + status.unstaged.length + status.untracked.length
    : 0;
  return (
    <>
      {firstLoad && !status && <Message>{t('读取中…')}</Message>}
      {status && <ChangesList status={status} />}
      {status && (
        <StatusLine data-testid="git-status-line">
          {push?.kind === 'publish' ? (
            <span>{t('尚未推送')}</span>
          ) : (
            <span title={t('上游：{{upstream}}', { upstream: status.upstream ?? '' })}>
              ↑{status.ahead} ↓{status.behind}
            </span>
          )}
          <span className="grow" />
          <span>{t('共 {{count}} 个变更', { count })}</span>
        </StatusLine>
      )}
      <Commit />
      <History />
    </>
  );
}

export function GitPanel() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const tick = useWorkspace((s) => s.gitRefreshTick);
  const probing = useWorkspace((s) => s.gitProbing);
  const probe = useWorkspace((s) => s.gitProbe) as FvGitProbe | null;
  const gate = useGate();
  const isRepo = usePanel((s) => s.isRepo);
  const refreshing = usePanel((s) => s.refreshing);
  const initialising = usePanel((s) => s.initialising);
  const usable = Boolean(root) && !gate.pending && !gate.blocked;
  usePublishedView();

  useEffect(() => {
    registerActions();
    return () => useGitBridge.getState().unregister();
  }, []);

  // A new folder starts from nothing.
  useEffect(() => {
    resetPanel();
  }, [root]);

  useEffect(() => {
    void fullReload();
  }, [root, tick, usable]);

  // The watch: changes under the open folder and window focus, gathered into one load.
  useEffect(() => {
    if (!usable) return;
    const watch = createWatch({
      loadStatus: () => void loadStatus(),
      fullReload: () => void fullReload(),
      readHead: () => git.head(root),
      rememberedHead: () => usePanel.getState().head,
    });
    watch.noteRun();
    const off = listenPayload<{ root?: string; paths?: string[] }>('fv://fs-change', (p) => {
      if (typeof p?.root !== 'string' || !sameRoot(p.root, root)) return;
      if (Array.isArray(p.paths) && p.paths.length > 0) watch.mark('change');
    });
    const onFocus = () => watch.mark('focus');
    window.addEventListener('focus', onFocus);
    return () => {
      off();
      window.removeEventListener('focus', onFocus);
      watch.dispose();
    };
  }, [usable, root]);

  let body;
  if (!root) body = <Message>{t('请先打开文件夹')}</Message>;
  else if (gate.pending)
    body = (
      <Message>
        <span>
          <Loader2 size={14} className="spin" style={{ verticalAlign: -2 }} /> {t('正在检测 Git…')}
        </span>
      </Message>
    );
  else if (gate.blocked)
    body = (
      <Message title={probe?.error ?? ''} data-testid="git-blocked">
        <strong>{t('未检测到可用的 Git')}</strong>
        <span>{gate.reason}</span>
        <PrimaryButton type="button" disabled={probing} onClick={() => void ensureGitProbe(true)}>
          {probing ? t('检测中…') : t('重新检测')}
        </PrimaryButton>
      </Message>
    );
  else if (isRepo === false)
    body = (
      <Message data-testid="git-not-repo">
        <span>{t('当前文件夹不是 Git 仓库')}</span>
        <PrimaryButton type="button" disabled={initialising} onClick={() => void initRepo()}>
          {initialising ? t('初始化中…') : t('初始化仓库')}
        </PrimaryButton>
      </Message>
    );
  else body = <Repository />;

  return (
    <PanelColumn data-testid="git-panel">
      <PanelHeader>
        <span>{t('源代码管理')}</span>
        {usable && isRepo && (
          <ToolButton
            type="button"
            title={t('刷新状态与历史')}
            aria-label={t('刷新状态与历史')}
            disabled={refreshing}
            onClick={() => void fullReload()}
          >
            <RefreshCw size={14} className={refreshing ? 'spin' : undefined} />
          </ToolButton>
        )}
      </PanelHeader>
      {body}
    </PanelColumn>
  );
}
