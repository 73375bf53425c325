// A failure shown in place of the content, with a retry.
import { useTranslation } from 'react-i18next';

export function RetryError({ message, onRetry }: { message: string; onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="viewer-error">
      <p>{message}</p>
      <button type="button" onClick={onRetry}>
        {t('attachmentViewer.retry')}
      </button>
    </div>
  );
}
