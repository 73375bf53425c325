// The bottom line: the version-control controls on the left, the entry count or the active
// tab's position, encoding, size and path on the right.
import { useLayoutEffect, useRef, useState } from 'react';
import styled from 'styled-components';
import { useFvT } from './i18n';
import { useMounts } from './mounts';
import { formatSize, relativePath } from './paths';
import { PopupMenu } from './PopupMenu';
import { previewKindOf } from './previewKind';
import { useWorkspace, type Cursor } from './store';
import { ENCODINGS, switchEncoding } from './tabActions';
import { usePage } from './workspaceActions';

const Bar = styled.footer`
  height: 24px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 14px;
  padding: 0 10px;
  font-size: 12px;
  background: ${({ theme }) => theme.surfaceSoft};
  border-top: 1px solid ${({ theme }) => theme.border};
  color: ${({ theme }) => theme.textSecondary};
  .left {
    flex: 1;
    display: flex;
    align-items: center;
    gap: 8px;
    min-width: 0;
  }
  .path {
    max-width: 40vw;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  button {
    border: none;
    background: transparent;
    color: inherit;
    font: inherit;
    padding: 0 4px;
    border-radius: 4px;
  }
  button:enabled {
    cursor: pointer;
  }
  button:enabled:hover {
    background: ${({ theme }) => theme.surfaceHover};
    color: ${({ theme }) => theme.text};
  }
`;

/**
 * The active tab's line and column. Every key moves the cursor, so the text follows the store
 * by itself instead of rendering the bar (and the version-control controls in it) again; it is
 * also written after each render of its own, which a language change brings.
 */
function CursorPosition() {
  const t = useFvT();
  const span = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const show = (c: Cursor) => {
      if (span.current)
        span.current.textContent = t('第 {{line}} 行，第 {{column}} 列', {
          line: c.line,
          column: c.column,
        });
    };
    show(useWorkspace.getState().cursor);
    return useWorkspace.subscribe((s, before) => {
      if (s.cursor !== before.cursor) show(s.cursor);
    });
  });
  return <span ref={span} data-testid="cursor-position" />;
}

export function StatusBar() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const tab = useWorkspace((s) => s.tabs.find((x) => x.path === s.activeTabPath));
  const count = usePage((s) => s.rootCount);
  const GitControls = useMounts((s) => s.statusBarGit);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);

  const switchable = Boolean(
    tab && tab.kind === 'file' && !tab.isBinary && previewKindOf(tab.name) === null,
  );
  return (
    <Bar role="status">
      <div className="left">{GitControls && <GitControls />}</div>
      {tab ? (
        <>
          <CursorPosition />
          <button
            type="button"
            data-testid="encoding-button"
            disabled={!switchable}
            title={switchable ? t('点击切换文件编码') : t('当前视图不支持切换编码')}
            onClick={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              setMenu({ x: r.left, y: r.top - 130 });
            }}
          >
            {(tab.encoding || 'utf-8').toUpperCase()}
          </button>
          <span>{formatSize(tab.size)}</span>
          <span className="path" title={tab.filePath || tab.path}>
            {root ? relativePath(tab.filePath || tab.path, root) : tab.filePath || tab.path}
          </span>
        </>
      ) : (
        root && <span>{t('{{count}} 个条目', { count })}</span>
      )}
      {menu && tab && (
        <PopupMenu
          x={menu.x}
          y={menu.y}
          label={t('文件编码')}
          onClose={() => setMenu(null)}
          header={
            <div style={{ padding: '4px 10px', fontSize: 12, opacity: 0.7 }}>{t('文件编码')}</div>
          }
          entries={ENCODINGS.map(([value, label]) => ({
            label: t(label),
            checked: tab.encoding === value,
            onSelect: () => void switchEncoding(tab.path, value),
          }))}
        />
      )}
    </Bar>
  );
}
