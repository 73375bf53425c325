// A workbook, one sheet at a time: its grid with merged cells and column widths, sheet tabs, and
// the sheet's charts below. The workbook is read in a worker of its own.
import { useEffect, useState } from 'react';
import styled from 'styled-components';
import { PreviewPlaceholder } from '../../editor/PreviewHost';
import { errorText, readBinary } from '../../fs';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { LoadingOverlay, StatusLine } from '../frame';
import { sizeText } from '../loading';
import { Bar, Frame } from '../styles';
import { PARSE_TIMEOUT_TEXT, parseInWorker, useWorkerLoaded } from '../worker';
import { checkBook, checkGrid, type BookRequest } from './book';
import { ChartCard } from './ChartCard';
import { MAX_COLUMNS, MAX_ROWS, type PackedGrid as Grid } from './model';
import { SheetGrid } from './SheetGrid';

const spawn = () =>
  new Worker(new URL('./sheetWorker.ts', import.meta.url), { type: 'module', name: 'sheet' });

const Main = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.background};
  .notice {
    flex: none;
    padding: 5px 12px;
    font-size: 12px;
    color: ${({ theme }) => theme.warning};
    background: ${({ theme }) => theme.warningLight};
    border-bottom: 1px solid ${({ theme }) => theme.border};
  }
  .empty {
    flex: 1;
    display: flex;
    align-items: center;
    justify-content: center;
    font-size: 13px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Charts = styled.section`
  flex: 0 1 auto;
  min-height: 0;
  max-height: 70%;
  overflow: auto;
  padding: 10px 12px 14px;
  border-top: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  h3 {
    margin: 0 0 8px;
    font-size: 13px;
    color: ${({ theme }) => theme.text};
  }
  .cards {
    display: grid;
    grid-template-columns: repeat(auto-fill, minmax(340px, 1fr));
    gap: 12px;
  }
`;

const Tabs = styled.div`
  flex: none;
  display: flex;
  gap: 2px;
  padding: 0 8px;
  overflow-x: auto;
  border-top: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  button {
    flex: none;
    height: 26px;
    padding: 0 14px;
    border: none;
    border-bottom: 2px solid transparent;
    background: transparent;
    color: ${({ theme }) => theme.textSecondary};
    font: inherit;
    font-size: 12px;
    cursor: pointer;
    white-space: nowrap;
  }
  button[aria-selected='true'] {
    color: ${({ theme }) => theme.primary};
    border-bottom-color: ${({ theme }) => theme.primary};
    background: ${({ theme }) => theme.surface};
  }
`;

/** The notice above a grid that was cut, or null. */
function cutNotice(grid: Grid): [string, Record<string, number>] | null {
  if (grid.rowsCut && grid.columnsCut)
    return [
      '表格过大，仅显示前 {{rows}} 行、前 {{cols}} 列',
      { rows: MAX_ROWS, cols: MAX_COLUMNS },
    ];
  if (grid.rowsCut) return ['表格过大，仅显示前 {{rows}} 行', { rows: MAX_ROWS }];
  if (grid.columnsCut) return ['表格过宽，仅显示前 {{cols}} 列', { cols: MAX_COLUMNS }];
  return null;
}

/** Sheets past the first few are read when chosen, by a worker of their own. */
function useLaterSheet(path: string, index: number, needed: boolean) {
  const [state, setState] = useState<{
    path: string;
    index: number;
    grid: Grid | null;
    error: string;
  }>({ path: '', index: -1, grid: null, error: '' });
  useEffect(() => {
    if (!needed) return;
    const abort = new AbortController();
    setState({ path, index, grid: null, error: '' });
    (async () => {
      try {
        const bytes = await readBinary(path);
        const request: BookRequest = { sheet: index };
        const grid = await parseInWorker(spawn, bytes, checkGrid, {
          options: request,
          signal: abort.signal,
        });
        if (!abort.signal.aborted) setState({ path, index, grid, error: '' });
      } catch (e) {
        if (!abort.signal.aborted) setState({ path, index, grid: null, error: errorText(e) });
      }
    })();
    return () => abort.abort();
  }, [path, index, needed]);
  return state.path === path && state.index === index
    ? state
    : { path, index, grid: null, error: '' };
}

export default function ExcelPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const loaded = useWorkerLoaded(path, size, spawn, checkBook);
  const book = loaded.value;
  const [current, setCurrent] = useState(0);
  useEffect(() => setCurrent(0), [path]);
  const index = book && current < book.sheetNames.length ? current : 0;
  const eager = book?.grids[index] ?? null;
  const later = useLaterSheet(path, index, !!book && eager === null);
  const grid = eager ?? later.grid;
  const error = loaded.error || later.error;

  if (error)
    return (
      <PreviewPlaceholder
        title={t('无法预览该表格')}
        message={loaded.timedOut ? t(PARSE_TIMEOUT_TEXT) : error}
        path={path}
        size={loaded.size}
      />
    );

  const loading = !book || (!grid && !later.error && eager === null);
  const notice = grid ? cutNotice(grid) : null;
  const charts = book?.charts[index] ?? [];
  return (
    <Frame data-testid="excel-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        <span data-testid="sheet-summary">
          {grid
            ? `${grid.name} · ${grid.columnCount} ${t('列')} · ${grid.totalRows} ${t('行')}`
            : t('解析中…')}
        </span>
      </Bar>
      <Main>
        {notice && <div className="notice">{t(notice[0], notice[1])}</div>}
        {grid && grid.rowCount > 0 && <SheetGrid key={`${path}:${index}`} grid={grid} />}
        {grid && grid.rowCount === 0 && <div className="empty">{t('该工作表为空')}</div>}
        {grid && charts.length > 0 && (
          <Charts data-testid="sheet-charts">
            <h3>{t('图表')}</h3>
            <div className="cards">
              {charts.map((chart) => (
                <ChartCard key={chart.id} chart={chart} />
              ))}
            </div>
          </Charts>
        )}
      </Main>
      {book && book.sheetNames.length > 1 && (
        <Tabs role="tablist">
          {book.sheetNames.map((name, i) => (
            <button
              key={i}
              type="button"
              role="tab"
              aria-selected={i === index}
              onClick={() => setCurrent(i)}
            >
              {name}
            </button>
          ))}
        </Tabs>
      )}
      <StatusLine
        items={[
          book ? `${book.sheetNames.length} ${t('个工作表')}` : '–',
          sizeText(loaded.size),
          grid ? `${grid.totalRows} ${t('行')}${grid.rowsCut ? `（${t('已截断')}）` : ''}` : '–',
        ]}
      />
      {loading && <LoadingOverlay text={t('正在解析表格…')} />}
      {!loading && !grid && <LoadingOverlay text={t('该工作表无法解析')} />}
    </Frame>
  );
}
