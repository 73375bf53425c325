// The window's confirmation dialog. A second request while one is open answers the first one
// as refused, so no caller waits for ever.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setConfirmHost, type ConfirmHost, type ConfirmOptions } from './confirm';

interface OpenRequest {
  options: ConfirmOptions;
  answer: (value: boolean) => void;
}

export function ConfirmDialog() {
  const { t } = useTranslation();
  const [request, setRequest] = useState<OpenRequest | null>(null);
  const current = useRef<OpenRequest | null>(null);
  const confirmButton = useRef<HTMLButtonElement | null>(null);

  const settle = useCallback((value: boolean) => {
    const open = current.current;
    if (!open) return;
    current.current = null;
    setRequest(null);
    open.answer(value);
  }, []);

  useEffect(() => {
    const host: ConfirmHost = (options) =>
      new Promise<boolean>((resolve) => {
        current.current?.answer(false);
        const next = { options, answer: resolve };
        current.current = next;
        setRequest(next);
      });
    setConfirmHost(host);
    return () => {
      setConfirmHost(null, host);
      current.current?.answer(false);
      current.current = null;
    };
  }, []);

  useEffect(() => {
    if (!request) return;
    confirmButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        settle(false);
      } else if (event.key === 'Enter') {
        event.preventDefault();
        event.stopPropagation();
        settle(true);
      }
    };
    // Capture phase: the dialog answers before the page's own shortcuts see the key.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [request, settle]);

  if (!request) return null;
  const { title, message, type = 'info', confirmText, cancelText } = request.options;
  return (
    <div
      className="confirm-overlay"
      data-testid="confirm-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) settle(false);
      }}
    >
      <div
        className="confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label={title || undefined}
      >
        {title ? <div className="confirm-title">{title}</div> : null}
        <div className="confirm-message" style={{ whiteSpace: 'pre-wrap' }}>
          {message}
        </div>
        <div className="confirm-actions">
          <button
            type="button"
            className="confirm-btn confirm-btn-cancel"
            onClick={() => settle(false)}
          >
            {cancelText || t('common.cancel')}
          </button>
          <button
            type="button"
            ref={confirmButton}
            className={`confirm-btn confirm-btn-${type}`}
            onClick={() => settle(true)}
          >
            {confirmText || t('common.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
