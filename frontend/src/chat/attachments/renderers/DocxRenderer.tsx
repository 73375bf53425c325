// Word documents render inside the document frame, never in the app's own page.
import { useContext, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RetryError } from './RetryError';
import { ThemeContext } from 'styled-components';
import { openExternal } from '../../../platform';
import { safeExternalHref } from '../../markdown/pipeline';
import { DOC_FRAME_URL, type FrameMessage, type RenderRequest } from '../docframe/protocol';

export default function DocxRenderer({ blob }: { blob: Blob }) {
  const { t } = useTranslation();
  // Outside the app's theme (a page without one) the document stays light.
  const theme = useContext(ThemeContext) as { mode?: string } | undefined;
  const dark = theme?.mode === 'dark';
  const frame = useRef<HTMLIFrameElement>(null);
  const [state, setState] = useState<'loading' | 'ready' | { error: string }>('loading');
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    const target = frame.current;
    if (!target) return;
    setState('loading');
    let live = true;
    const onMessage = (event: MessageEvent<FrameMessage>) => {
      if (event.source !== target.contentWindow || event.origin !== location.origin) return;
      const message = event.data;
      if (message.type === 'ready') {
        void blob.arrayBuffer().then((bytes) => {
          const request: RenderRequest = { type: 'render', kind: 'docx', bytes, dark };
          target.contentWindow?.postMessage(request, location.origin, [bytes]);
        });
      } else if (message.type === 'rendered') {
        if (live) setState('ready');
      } else if (message.type === 'error') {
        if (live) setState({ error: message.message });
      } else if (message.type === 'open') {
        const safe = safeExternalHref(message.href);
        if (safe) void openExternal(safe).catch(() => {});
      }
    };
    window.addEventListener('message', onMessage);
    target.src = DOC_FRAME_URL;
    return () => {
      live = false;
      window.removeEventListener('message', onMessage);
    };
  }, [blob, dark, attempt]);

  if (typeof state === 'object')
    return (
      <RetryError
        message={t('attachmentViewer.docxFailed', { message: state.error })}
        onRetry={() => {
          setState('loading');
          setAttempt(attempt + 1);
        }}
      />
    );
  return (
    <>
      {state === 'loading' && <div className="viewer-note">{t('attachmentViewer.loading')}</div>}
      <iframe
        ref={frame}
        className="viewer-docx-frame"
        title="document"
        sandbox="allow-scripts allow-same-origin"
        style={{
          width: '100%',
          height: state === 'ready' ? '100%' : 0,
          border: 'none',
          minHeight: state === 'ready' ? 400 : 0,
        }}
      />
    </>
  );
}
