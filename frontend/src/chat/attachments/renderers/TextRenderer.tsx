// Text files: the first 200 KiB, decoded leniently. HTML and SVG sources are shown as text.
import { useTranslation } from 'react-i18next';
import { useEffect, useState } from 'react';

export const TEXT_LIMIT = 200 * 1024;

export default function TextRenderer({ blob }: { blob: Blob }) {
  const { t } = useTranslation();
  const [state, setState] = useState<{ text: string; cut: boolean } | 'error' | null>(null);
  useEffect(() => {
    let live = true;
    blob
      .slice(0, TEXT_LIMIT)
      .arrayBuffer()
      .then((bytes) => new TextDecoder('utf-8').decode(bytes))
      .then((text) => live && setState({ text, cut: blob.size > TEXT_LIMIT }))
      .catch(() => live && setState('error'));
    return () => {
      live = false;
    };
  }, [blob]);
  if (state === null) return <div className="viewer-note">{t('attachmentViewer.loading')}</div>;
  if (state === 'error')
    return <div className="viewer-note">{t('attachmentViewer.decodeFailed')}</div>;
  return (
    <>
      {state.cut && <div className="viewer-note">{t('attachmentViewer.truncated')}</div>}
      <pre className="viewer-text">{state.text}</pre>
    </>
  );
}
