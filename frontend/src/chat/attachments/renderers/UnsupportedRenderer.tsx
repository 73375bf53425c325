import { useTranslation } from 'react-i18next';
import { viewerSize } from '../source';

export default function UnsupportedRenderer({
  blob,
  name,
  onDownload,
}: {
  blob: Blob;
  name: string;
  onDownload: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="viewer-unsupported">
      <div style={{ fontSize: 48 }}>📄</div>
      <div>{t('attachmentViewer.unsupported')}</div>
      <div>{name}</div>
      <div>{viewerSize(blob.size)}</div>
      <button type="button" onClick={onDownload}>
        {t('attachmentViewer.download')}
      </button>
    </div>
  );
}
