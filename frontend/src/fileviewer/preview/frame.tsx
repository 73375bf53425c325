// The parts every preview shares: its status line, loading overlay, the chunk spinner and the
// "预览" / "编辑" switch.
import { Loader2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { useFvT } from '../i18n';
import type { ViewMode } from '../previewKind';
import { ToolButton } from '../widgets';
import { Overlay, Status } from './styles';

/** The status bar: its fields separated by dividers. */
export function StatusLine({ items }: { items: ReactNode[] }) {
  return (
    <Status data-testid="preview-status">
      {items.map((item, i) => (
        <span key={i} style={{ display: 'contents' }}>
          {i > 0 && <span className="sep" />}
          <span>{item}</span>
        </span>
      ))}
    </Status>
  );
}

export function LoadingOverlay({ text }: { text: string }) {
  return (
    <Overlay data-testid="preview-loading">
      <Loader2 className="spin" size={26} />
      <span>{text}</span>
    </Overlay>
  );
}

/** A spinner while a preview's own script chunk loads. */
export function ChunkLoading() {
  const t = useFvT();
  return (
    <Overlay style={{ inset: 0 }}>
      <Loader2 className="spin" size={26} />
      <span>{t('正在加载预览器…')}</span>
    </Overlay>
  );
}

/** The toolbar's two-button switch of Markdown and HTML previews. */
export function ViewSwitch({ onChange }: { onChange?: (mode: ViewMode) => void }) {
  const t = useFvT();
  if (!onChange) return null;
  return (
    <>
      <ToolButton type="button" $on aria-pressed onClick={() => onChange('preview')}>
        {t('预览')}
      </ToolButton>
      <ToolButton type="button" aria-pressed={false} onClick={() => onChange('edit')}>
        {t('编辑')}
      </ToolButton>
    </>
  );
}
