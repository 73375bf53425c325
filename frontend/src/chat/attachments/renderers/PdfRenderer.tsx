// PDF: one page at a time on a canvas sharp at the screen's pixel ratio.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RetryError } from './RetryError';
import { openPdf, type PDFDocumentProxy } from '../../../ui/pdf';

const ZOOMS = [50, 100, 150, 200];

export default function PdfRenderer({ blob }: { blob: Blob }) {
  const { t } = useTranslation();
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [page, setPage] = useState(1);
  const [zoom, setZoom] = useState(100);
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    let live = true;
    let opened: PDFDocumentProxy | null = null;
    setDoc(null);
    setError(null);
    blob
      .arrayBuffer()
      .then(openPdf)
      .then(
        (pdf) => {
          opened = pdf;
          if (!live) return void pdf.destroy();
          setPage(1);
          setDoc(pdf);
        },
        (e: unknown) => live && setError(e instanceof Error ? e.message : String(e)),
      );
    return () => {
      live = false;
      void opened?.destroy();
    };
  }, [blob, attempt]);

  useEffect(() => {
    const target = canvas.current;
    if (!doc || !target) return;
    let task: { cancel: () => void; promise: Promise<void> } | null = null;
    let live = true;
    void doc.getPage(page).then(
      (pdfPage) => {
        if (!live) return;
        const ratio = window.devicePixelRatio || 1;
        const viewport = pdfPage.getViewport({ scale: zoom / 100 });
        target.width = Math.floor(viewport.width * ratio);
        target.height = Math.floor(viewport.height * ratio);
        target.style.width = `${Math.floor(viewport.width)}px`;
        target.style.height = `${Math.floor(viewport.height)}px`;
        task = pdfPage.render({
          canvas: target,
          canvasContext: target.getContext('2d')!,
          viewport,
          transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
        });
        task.promise.catch((e: unknown) => {
          if (live && !(e instanceof Error && e.name === 'RenderingCancelledException'))
            setError(e instanceof Error ? e.message : String(e));
        });
      },
      (e: unknown) => live && setError(e instanceof Error ? e.message : String(e)),
    );
    return () => {
      live = false;
      task?.cancel();
    };
  }, [doc, page, zoom]);

  if (error) return <RetryError message={error} onRetry={() => setAttempt(attempt + 1)} />;
  if (!doc) return <div className="viewer-note">{t('attachmentViewer.loading')}</div>;
  return (
    <div className="viewer-pdf">
      <div className="viewer-toolbar">
        <button type="button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
          {t('attachmentViewer.prevPage')}
        </button>
        <span className="pdf-pages">
          {page} / {doc.numPages}
        </span>
        <button type="button" disabled={page >= doc.numPages} onClick={() => setPage(page + 1)}>
          {t('attachmentViewer.nextPage')}
        </button>
        <span className="viewer-gap" />
        {ZOOMS.map((value) => (
          <button
            key={value}
            type="button"
            className={value === zoom ? 'active' : undefined}
            onClick={() => setZoom(value)}
          >
            {value}%
          </button>
        ))}
        <button type="button" onClick={() => setZoom(100)}>
          {t('attachmentViewer.fit')}
        </button>
      </div>
      <div className="viewer-canvas-frame">
        <canvas ref={canvas} />
      </div>
    </div>
  );
}
