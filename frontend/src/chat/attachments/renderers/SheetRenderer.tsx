// Workbooks: every sheet as rows of text, the first rows only, tabs between sheets.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RetryError } from './RetryError';
import { readWorkbook, SheetError, type SheetData } from '../sheet';

export const SHEET_MAX_ROWS = 5000;
const MAX_COLUMNS = 512;

export default function SheetRenderer({ blob }: { blob: Blob }) {
  const { t } = useTranslation();
  const [sheets, setSheets] = useState<SheetData[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [current, setCurrent] = useState(0);
  useEffect(() => {
    let live = true;
    setSheets(null);
    setError(null);
    blob
      .arrayBuffer()
      .then((bytes) => readWorkbook(bytes, { maxRows: SHEET_MAX_ROWS, maxColumns: MAX_COLUMNS }))
      .then(
        (read) => {
          if (!live) return;
          setCurrent(0);
          setSheets(read);
        },
        (e: unknown) => {
          if (!live) return;
          const reason = e instanceof SheetError ? e.reason : 'failed';
          setError(
            reason === 'timeout'
              ? t('attachmentViewer.sheetTimeout')
              : reason === 'too-large'
                ? t('attachmentViewer.sheetTooLarge')
                : t('attachmentViewer.sheetFailed', {
                    message: e instanceof Error ? e.message : String(e),
                  }),
          );
        },
      );
    return () => {
      live = false;
    };
  }, [blob, attempt, t]);

  if (error) return <RetryError message={error} onRetry={() => setAttempt(attempt + 1)} />;
  if (!sheets) return <div className="viewer-note">{t('attachmentViewer.loading')}</div>;
  const sheet = sheets[current];
  if (!sheet || sheets.every((s) => s.rowCount === 0))
    return <div className="viewer-note">{t('attachmentViewer.emptySheet')}</div>;
  const [head = [], ...body] = sheet.rows;
  const width = Math.min(sheet.columnCount, MAX_COLUMNS);
  const cells = (row: string[]) => Array.from({ length: width }, (_, i) => row[i] ?? '');
  return (
    <div className="viewer-sheet">
      {sheets.length > 1 && (
        <div className="sheet-tabs" role="tablist">
          {sheets.map((s, index) => (
            <button
              key={index}
              type="button"
              role="tab"
              aria-selected={index === current}
              className={index === current ? 'active' : undefined}
              onClick={() => setCurrent(index)}
            >
              {s.name}
            </button>
          ))}
        </div>
      )}
      <div className="viewer-note sheet-info">
        {sheet.name} · {t('attachmentViewer.columns', { count: sheet.columnCount })} ·{' '}
        {t('attachmentViewer.rows', { count: sheet.rowCount })}
        {sheet.rowCount > SHEET_MAX_ROWS &&
          `（${t('attachmentViewer.truncatedRows', { max: SHEET_MAX_ROWS })}）`}
      </div>
      <div className="sheet-scroll">
        <table className="sheet-table">
          <thead>
            <tr>
              <th>#</th>
              {cells(head).map((cell, i) => (
                <th key={i}>{cell}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {body.map((row, r) => (
              <tr key={r}>
                <td className="row-number">{r + 1}</td>
                {cells(row).map((cell, i) => (
                  <td key={i}>{cell}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
