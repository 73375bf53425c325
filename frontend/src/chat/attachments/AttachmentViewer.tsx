// The attachment viewer: a hook that gives the page {open, close, viewer}; the viewer element is
// mounted once by that page. Renderers load on demand.
import { lazy, Suspense, useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RetryError } from './renderers/RetryError';
import styled from 'styled-components';
import { ErrorBoundary } from '../../ui/ErrorBoundary';
import { guessMime, loadSource, viewerKind, viewerSize, type AttachmentSource } from './source';

const ImageRenderer = lazy(() => import('./renderers/ImageRenderer'));
const TextRenderer = lazy(() => import('./renderers/TextRenderer'));
const MarkdownRenderer = lazy(() => import('./renderers/MarkdownRenderer'));
const UnsupportedRenderer = lazy(() => import('./renderers/UnsupportedRenderer'));
const PdfRenderer = lazy(() => import('./renderers/PdfRenderer'));
const DocxRenderer = lazy(() => import('./renderers/DocxRenderer'));
const SheetRenderer = lazy(() => import('./renderers/SheetRenderer'));

type Loaded =
  { state: 'loading' } | { state: 'error'; message: string } | { state: 'ready'; blob: Blob };

/** Saves the blob under the source's name through a temporary object URL. */
function downloadBlob(blob: Blob, name: string) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name || 'attachment';
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 2000);
}

function Viewer({
  source,
  onClose,
  onDownload,
}: {
  source: AttachmentSource;
  onClose: () => void;
  onDownload?: (blob: Blob, source: AttachmentSource) => void;
}) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState<Loaded>({ state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setLoaded({ state: 'loading' });
    loadSource(source).then(
      (blob) => live && setLoaded({ state: 'ready', blob }),
      (error: unknown) =>
        live &&
        setLoaded({
          state: 'error',
          message: error instanceof Error ? error.message : String(error),
        }),
    );
    return () => {
      live = false;
    };
  }, [source, attempt]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const download = () => {
    if (loaded.state !== 'ready') return;
    if (onDownload) onDownload(loaded.blob, source);
    else downloadBlob(loaded.blob, source.name);
  };
  let body;
  if (loaded.state === 'loading')
    body = (
      <Skeleton aria-label={t('attachmentViewer.loading')}>
        {[46, 100, 82, 64].map((w) => (
          <i key={w} style={{ width: `${w}%` }} />
        ))}
      </Skeleton>
    );
  else if (loaded.state === 'error')
    body = <RetryError message={loaded.message} onRetry={() => setAttempt(attempt + 1)} />;
  else {
    const kind = viewerKind(source.name, loaded.blob.type || source.mime);
    const props = { blob: loaded.blob, name: source.name };
    body =
      kind === 'image' ? (
        <ImageRenderer {...props} />
      ) : kind === 'text' ? (
        <TextRenderer {...props} />
      ) : kind === 'markdown' ? (
        <MarkdownRenderer {...props} />
      ) : kind === 'pdf' ? (
        <PdfRenderer {...props} />
      ) : kind === 'docx' ? (
        <DocxRenderer {...props} />
      ) : kind === 'sheet' ? (
        <SheetRenderer {...props} />
      ) : (
        <UnsupportedRenderer {...props} onDownload={download} />
      );
  }
  return (
    <Backdrop className="attachment-viewer" onClick={onClose}>
      <Window onClick={(event) => event.stopPropagation()}>
        <Header>
          <div>
            <Name title={source.name}>{source.name}</Name>
            <Small>
              {loaded.state === 'ready'
                ? viewerSize(loaded.blob.size)
                : source.mime || guessMime(source.name)}
            </Small>
          </div>
          <button type="button" disabled={loaded.state !== 'ready'} onClick={download}>
            {t('attachmentViewer.download')}
          </button>
          <button type="button" onClick={onClose}>
            {t('attachmentViewer.close')}
          </button>
        </Header>
        <Body>
          {/* A file its renderer cannot draw shows the failure here; the page stays. */}
          <ErrorBoundary
            name="attachment"
            resetKey={loaded}
            fallback={(error) => (
              <RetryError message={error.message} onRetry={() => setAttempt(attempt + 1)} />
            )}
          >
            <Suspense fallback={<div className="viewer-note">{t('attachmentViewer.loading')}</div>}>
              {body}
            </Suspense>
          </ErrorBoundary>
        </Body>
      </Window>
    </Backdrop>
  );
}

export function useAttachmentViewer(onDownload?: (blob: Blob, source: AttachmentSource) => void) {
  const [source, setSource] = useState<AttachmentSource | null>(null);
  const open = useCallback((next: AttachmentSource) => setSource({ ...next }), []);
  const close = useCallback(() => setSource(null), []);
  const viewer = useMemo(
    () => (source ? <Viewer source={source} onClose={close} onDownload={onDownload} /> : null),
    [source, close, onDownload],
  );
  return { open, close, viewer };
}

const Backdrop = styled.div`
  position: fixed;
  inset: 0;
  z-index: 1000;
  display: flex;
  align-items: center;
  justify-content: center;
  background: rgba(0, 0, 0, 0.45);
`;
const Window = styled.div`
  width: min(1100px, 92vw);
  height: min(760px, 88vh);
  display: flex;
  flex-direction: column;
  border-radius: 12px;
  background: var(--bg-primary, #fff);
  color: var(--text-primary, #222);
  overflow: hidden;
`;
const Header = styled.div`
  display: flex;
  gap: 8px;
  align-items: center;
  padding: 10px 16px;
  border-bottom: 1px solid var(--border-color, #8884);
  > div {
    flex: 1;
    min-width: 0;
  }
`;
const Name = styled.div`
  font-weight: 600;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;
const Small = styled.div`
  font-size: 12px;
  opacity: 0.7;
`;
const Body = styled.div`
  flex: 1;
  overflow: auto;
  padding: 12px 16px;
  .viewer-text {
    white-space: pre-wrap;
    font-family: monospace;
    font-size: 13px;
  }
  .viewer-note {
    padding: 6px 0;
    color: var(--text-secondary, #888);
  }
  .viewer-unsupported,
  .viewer-error {
    display: flex;
    flex-direction: column;
    align-items: center;
    gap: 8px;
    margin-top: 15%;
  }
  .viewer-image-frame {
    text-align: center;
  }
  .viewer-toolbar {
    display: flex;
    align-items: center;
    gap: 6px;
    margin-bottom: 10px;
    font-size: 13px;
    button.active {
      font-weight: 600;
    }
  }
  .viewer-gap {
    flex: 1;
  }
  .viewer-canvas-frame {
    text-align: center;
    canvas {
      box-shadow: 0 2px 12px rgba(0, 0, 0, 0.2);
    }
  }
  .viewer-docx-frame {
    display: block;
  }
  .sheet-tabs {
    display: flex;
    gap: 4px;
    margin-bottom: 6px;
    button.active {
      font-weight: 600;
      border-bottom: 2px solid var(--primary-color, #3b82f6);
    }
  }
  .sheet-scroll {
    overflow: auto;
  }
  .sheet-table {
    border-collapse: collapse;
    font-size: 13px;
    th,
    td {
      border: 1px solid var(--border-color, #8884);
      padding: 3px 8px;
      white-space: nowrap;
      text-align: left;
    }
    th {
      position: sticky;
      top: 0;
      background: var(--bg-secondary, #f3f4f6);
    }
    .row-number {
      color: var(--text-secondary, #888);
      text-align: right;
    }
  }
`;
const Skeleton = styled.div`
  i {
    display: block;
    height: 14px;
    margin: 12px 0;
    border-radius: 4px;
    background: var(--bg-secondary, #8882);
  }
`;
