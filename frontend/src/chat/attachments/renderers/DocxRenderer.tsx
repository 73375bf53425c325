// Word documents render inside the document frame, never in the app's own page.
import { useContext, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RetryError } from './RetryError';
import { ThemeContext } from 'styled-components';
import { DocFrame } from '../../../ui/docframe/DocFrame';

export default function DocxRenderer({ blob }: { blob: Blob }) {
  const { t } = useTranslation();
  // Outside the app's theme (a page without one) the document stays light.
  const theme = useContext(ThemeContext) as { mode?: string } | undefined;
  const dark = theme?.mode === 'dark';
  const [bytes, setBytes] = useState<ArrayBuffer | null>(null);
  const [state, setState] = useState<'loading' | 'ready' | { error: string }>('loading');
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    setState('loading');
    setBytes(null);
    blob.arrayBuffer().then(
      (read) => live && setBytes(read),
      (e: unknown) => live && setState({ error: e instanceof Error ? e.message : String(e) }),
    );
    return () => {
      live = false;
    };
  }, [blob, attempt]);

  if (typeof state === 'object')
    return (
      <RetryError
        message={t('attachmentViewer.docxFailed', { message: state.error })}
        onRetry={() => setAttempt(attempt + 1)}
      />
    );
  return (
    <>
      {state === 'loading' && <div className="viewer-note">{t('attachmentViewer.loading')}</div>}
      {bytes && (
        <DocFrame
          kind="docx"
          bytes={bytes}
          dark={dark}
          onRendered={() => setState('ready')}
          onError={(error) => setState({ error })}
          className="viewer-docx-frame"
          title="document"
          style={{
            width: '100%',
            height: state === 'ready' ? '100%' : 0,
            border: 'none',
            minHeight: state === 'ready' ? 400 : 0,
          }}
        />
      )}
    </>
  );
}
