// The history under the commit box: pages of 30 commits, each unfolding to its changed files.
import { ChevronDown, ChevronRight, FileText } from 'lucide-react';
import { useState, type MouseEvent } from 'react';
import styled from 'styled-components';
import { useFvT } from '../i18n';
import { PopupMenu, type MenuEntry } from '../PopupMenu';
import type { FvGitCommitFiles, FvGitLogEntry } from './api';
import { commitHover, fullMessage, letterColor, relativeTime, splitPath } from './logic';
import {
  branchAtCommit,
  checkoutCommit,
  copyText,
  loadMoreHistory,
  openCommitFileDiff,
  openCommitTab,
  toggleCommit,
  usePanel,
} from './panel';
import { FileRow, ROW_HEIGHT, SectionHeader } from './styles';

const Box = styled.div`
  flex: 1 1 0;
  min-height: 80px;
  overflow: auto;
  border-top: 1px solid ${({ theme }) => theme.border};
`;

const CommitRow = styled.div`
  height: ${ROW_HEIGHT + 2}px;
  display: flex;
  align-items: center;
  gap: 6px;
  padding: 0 8px 0 6px;
  cursor: pointer;
  white-space: nowrap;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
  .hash {
    flex: none;
    font-family: Consolas, 'Courier New', monospace;
    font-size: 12px;
    color: ${({ theme }) => theme.primary};
  }
  .subject {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .time {
    flex: none;
    font-size: 11px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Note = styled.div<{ $error?: boolean }>`
  padding: 3px 8px 3px 30px;
  font-size: 12px;
  color: ${({ $error, theme }) => ($error ? '#f14c4c' : theme.textSecondary)};
  cursor: ${({ $error }) => ($error ? 'pointer' : 'default')};
`;

const More = styled.button`
  margin: 6px 10px 10px;
  padding: 4px 10px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 6px;
  background: transparent;
  color: ${({ theme }) => theme.text};
  font: inherit;
  font-size: 12px;
  cursor: pointer;
  &:disabled {
    opacity: 0.5;
    cursor: default;
  }
`;

function FileList({ hash, list }: { hash: string; list: FvGitCommitFiles }) {
  const t = useFvT();
  const [menu, setMenu] = useState<{ x: number; y: number; entries: MenuEntry[] } | null>(null);
  if (list.files.length === 0) return <Note>{t('此提交没有文件变更')}</Note>;
  return (
    <>
      {list.files.map((f) => {
        const { dir, name } = splitPath(f.path);
        const open = () => void openCommitFileDiff(hash, f, list.parent);
        return (
          <FileRow
            key={f.path}
            style={{ paddingLeft: 30 }}
            role="listitem"
            data-commit-file={f.path}
            title={t('{{path}}\n点击查看 diff', { path: f.path })}
            onClick={open}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({
                x: e.clientX,
                y: e.clientY,
                entries: [
                  { label: t('查看差异'), onSelect: open },
                  {
                    label: t('复制路径'),
                    onSelect: () =>
                      void copyText(f.path, t('路径已复制'), t('复制失败：剪贴板不可用'), 2500),
                  },
                ],
              });
            }}
          >
            <span className="letter" style={{ color: letterColor(f.status) }}>
              {f.status}
            </span>
            <FileText size={13} style={{ flex: 'none', opacity: 0.7 }} />
            <span className="name">{name}</span>
            {f.oldPath && (
              <span
                className="dir"
                style={{ flex: 'none' }}
                title={t('由「{{path}}」重命名/复制', { path: f.oldPath })}
              >
                ← {splitPath(f.oldPath).name}
              </span>
            )}
            <span className="dir">{dir.replace(/\/$/, '')}</span>
          </FileRow>
        );
      })}
      {menu && (
        <PopupMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => setMenu(null)} />
      )}
    </>
  );
}

export function History() {
  const t = useFvT();
  const commits = usePanel((s) => s.commits);
  const hasMore = usePanel((s) => s.hasMore);
  const loading = usePanel((s) => s.loadingHistory);
  const refreshing = usePanel((s) => s.refreshing);
  const unfolded = usePanel((s) => s.unfolded);
  const files = usePanel((s) => s.files);
  const filesLoading = usePanel((s) => s.filesLoading);
  const filesError = usePanel((s) => s.filesError);
  const [menu, setMenu] = useState<{ x: number; y: number; entries: MenuEntry[] } | null>(null);
  const now = Date.now();

  const commitMenu = (e: MouseEvent, c: FvGitLogEntry) => {
    e.preventDefault();
    const failed = t('复制失败：剪贴板不可用');
    setMenu({
      x: e.clientX,
      y: e.clientY,
      entries: [
        { label: t('查看完整提交差异'), onSelect: () => void openCommitTab(c) },
        'separator',
        {
          label: t('复制提交号'),
          onSelect: () => void copyText(c.hash, t('提交号已复制'), failed, 2500),
        },
        {
          label: t('复制短提交号'),
          onSelect: () => void copyText(c.hash.slice(0, 7), t('短提交号已复制'), failed, 2500),
        },
        {
          label: t('复制提交信息'),
          onSelect: () => void copyText(fullMessage(c), t('提交信息已复制'), failed, 2500),
        },
        'separator',
        { label: t('从此处新建分支…'), onSelect: () => void branchAtCommit(c.hash) },
        { label: t('检出到该提交'), onSelect: () => void checkoutCommit(c.hash) },
      ],
    });
  };

  return (
    <Box data-testid="git-history">
      <SectionHeader>
        <span className="label">
          {t('历史记录')}
          {commits.length > 0 ? ` (${commits.length})` : ''}
        </span>
      </SectionHeader>
      {commits.length === 0 && !loading && !refreshing && <Note>{t('暂无提交记录')}</Note>}
      {commits.map((c) => {
        const open = Boolean(unfolded[c.hash]);
        const error = filesError[c.hash];
        return (
          <div key={c.hash}>
            <CommitRow
              role="listitem"
              data-hash={c.hash}
              title={commitHover(c, open, now, t)}
              onClick={() => void toggleCommit(c.hash)}
              onContextMenu={(e) => commitMenu(e, c)}
            >
              {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              <span className="hash">{c.hash.slice(0, 7)}</span>
              <span className="subject">{c.subject}</span>
              <span className="time">{relativeTime(c.timestamp, now, t)}</span>
            </CommitRow>
            {open && filesLoading === c.hash && <Note>{t('读取文件列表…')}</Note>}
            {open && error !== undefined && filesLoading !== c.hash && (
              <Note $error title={t('点击重试')} onClick={() => void toggleCommit(c.hash, true)}>
                {t('读取文件列表失败：{{error}}', { error })}
              </Note>
            )}
            {open && files[c.hash] && <FileList hash={c.hash} list={files[c.hash]} />}
          </div>
        );
      })}
      {hasMore && (
        <More type="button" disabled={loading} onClick={() => void loadMoreHistory()}>
          {loading ? t('加载中…') : t('加载更多')}
        </More>
      )}
      {menu && (
        <PopupMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => setMenu(null)} />
      )}
    </Box>
  );
}
