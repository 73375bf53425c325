// What a file tab with a preview kind, or a binary file, shows instead of the editor: the
// registered preview component, or the shared placeholder with the external-open buttons.
import { FileQuestion } from 'lucide-react';
import { useState } from 'react';
import styled from 'styled-components';
import { ErrorBoundary } from '../../ui/ErrorBoundary';
import { errorText, openWithDefaultApp, revealInExplorer } from '../fs';
import { useFvT } from '../i18n';
import { Centered } from '../widgets';
import { useMounts } from '../mounts';
import { formatSize } from '../paths';
import { previewKindOf, type ViewMode } from '../previewKind';
import { useWorkspace, type Tab } from '../store';

const Box = styled(Centered)`
  h3 {
  }
  .meta {
    font-size: 12px;
    word-break: break-all;
  }
  .error {
    color: ${({ theme }) => theme.error};
    font-size: 12px;
  }
  .buttons {
    display: flex;
    gap: 8px;
  }
  button {
    padding: 6px 14px;
    border-radius: 6px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.text};
    font: inherit;
    font-size: 13px;
    cursor: pointer;
  }
`;

export function PreviewPlaceholder({
  title,
  message,
  path,
  size,
}: {
  title: string;
  message?: string;
  path?: string;
  size?: number;
}) {
  const t = useFvT();
  const [error, setError] = useState('');
  const run = (action: (p: string) => Promise<void>) => {
    if (!path) return;
    setError('');
    action(path).catch((e) => setError(errorText(e)));
  };
  const meta = [size && size > 0 ? formatSize(size) : '', path ?? ''].filter(Boolean).join(' · ');
  return (
    <Box data-testid="preview-placeholder">
      <FileQuestion size={44} strokeWidth={1.2} />
      <h3>{title}</h3>
      <div>{message ?? t('该文件无法在编辑器内预览')}</div>
      {meta && <div className="meta">{meta}</div>}
      {error && <div className="error">{error}</div>}
      {path && (
        <div className="buttons">
          <button type="button" onClick={() => run(openWithDefaultApp)}>
            {t('用外部程序打开')}
          </button>
          <button type="button" onClick={() => run(revealInExplorer)}>
            {t('在资源管理器中显示')}
          </button>
        </div>
      )}
    </Box>
  );
}

const ModeBar = styled.div`
  height: 30px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 0 10px;
  font-size: 12px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.textSecondary};
  button {
    padding: 2px 10px;
    border-radius: 5px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.text};
    font: inherit;
    cursor: pointer;
  }
  button[aria-pressed='true'] {
    border-color: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.primary};
  }
`;

/** The "预览" / "编辑" switch of Markdown and HTML files. */
export function ModeSwitch({
  mode,
  onChange,
}: {
  mode: ViewMode;
  onChange: (m: ViewMode) => void;
}) {
  const t = useFvT();
  return (
    <ModeBar>
      {mode === 'edit' && <span>{t('编辑中')}</span>}
      <span style={{ flex: 1 }} />
      <button type="button" aria-pressed={mode === 'preview'} onClick={() => onChange('preview')}>
        {t('预览')}
      </button>
      <button type="button" aria-pressed={mode === 'edit'} onClick={() => onChange('edit')}>
        {t('编辑')}
      </button>
    </ModeBar>
  );
}

export function PreviewHost({ tab }: { tab: Tab }) {
  const t = useFvT();
  const kind = previewKindOf(tab.name);
  const mode = useWorkspace((s) => s.viewModes[tab.path] ?? 'preview');
  const setViewMode = useWorkspace((s) => s.setViewMode);
  const Component = useMounts((s) => (kind ? s.previews[kind] : undefined));
  const switchable = kind === 'md' || kind === 'html';
  const onChange = (m: ViewMode) => setViewMode(tab.path, m);
  if (!kind)
    return (
      <PreviewPlaceholder
        title={t('该格式暂不支持预览')}
        message={t(
          '目前支持图片、PDF、Excel、Word、PowerPoint、HTML 与 DXF 图形预览，其他格式（含 .dwg）请用外部程序打开。',
        )}
        path={tab.filePath}
        size={tab.size}
      />
    );
  return (
    <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
      {switchable && !Component && !tab.isBinary && <ModeSwitch mode={mode} onChange={onChange} />}
      {Component ? (
        // A file its preview cannot draw shows so here; the window and its other tabs stay.
        <ErrorBoundary
          name="preview"
          resetKey={`${tab.filePath}|${mode}`}
          fallback={(error) => (
            <PreviewPlaceholder
              title={t('无法预览该文件')}
              message={error.message}
              path={tab.filePath}
              size={tab.size}
            />
          )}
        >
          <Component
            path={tab.filePath}
            fileName={tab.name}
            size={tab.size}
            viewMode={switchable ? mode : undefined}
            onViewModeChange={switchable ? onChange : undefined}
          />
        </ErrorBoundary>
      ) : (
        <PreviewPlaceholder title={t('无法预览该文件')} path={tab.filePath} size={tab.size} />
      )}
    </div>
  );
}
