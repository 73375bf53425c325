// Images, also SVG, only ever through <img>: scripts inside an SVG never run.
import { useTranslation } from 'react-i18next';
import { useEffect, useState } from 'react';

export default function ImageRenderer({ blob, name }: { blob: Blob; name: string }) {
  const { t } = useTranslation();
  const [url, setUrl] = useState('');
  const [zoom, setZoom] = useState(100);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const objectUrl = URL.createObjectURL(blob);
    setUrl(objectUrl);
    return () => URL.revokeObjectURL(objectUrl);
  }, [blob]);
  if (failed) return <div className="viewer-note">{t('attachmentViewer.imageFailed')}</div>;
  return (
    <div className="viewer-image">
      <div className="viewer-toolbar">
        <button type="button" disabled={zoom <= 25} onClick={() => setZoom(zoom - 25)}>
          −
        </button>
        <span>{zoom}%</span>
        <button type="button" disabled={zoom >= 400} onClick={() => setZoom(zoom + 25)}>
          +
        </button>
        <button type="button" onClick={() => setZoom(100)}>
          {t('attachmentViewer.fit')}
        </button>
      </div>
      <div className="viewer-image-frame">
        {url && (
          <img
            src={url}
            alt={name}
            style={{ transform: `scale(${zoom / 100})`, transformOrigin: 'top center' }}
            onError={() => setFailed(true)}
          />
        )}
      </div>
    </div>
  );
}
