// The sheet's grid. Up to 2000 × 200 cells are far too many for the page to lay out at once, so
// only the cells in view (and a few around them) exist; the header row and the row numbers stay
// in place while the rest scrolls.
import { useMemo, useState, type CSSProperties } from 'react';
import styled from 'styled-components';
import { useViewportSize } from '../useViewportSize';
import { cellAt, ROW_NUMBER_WIDTH, type Merge, type PackedGrid as Grid } from './model';

export const ROW_HEIGHT = 24;
const NUMBER = /^-?[\d,]+(\.\d+)?%?$/;

const Scroller = styled.div`
  flex: 0 1 auto;
  min-height: 160px;
  overflow: auto;
  position: relative;
  font-size: 12px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  .cell,
  .number,
  .corner {
    position: absolute;
    box-sizing: border-box;
    height: ${ROW_HEIGHT}px;
    line-height: ${ROW_HEIGHT - 1}px;
    padding: 0 6px;
    white-space: nowrap;
    overflow: hidden;
    text-overflow: ellipsis;
    border-right: 1px solid ${({ theme }) => theme.border};
    border-bottom: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
  }
  .cell.num {
    text-align: right;
  }
  .cell.merged {
    display: flex;
    align-items: center;
    justify-content: center;
    white-space: normal;
    line-height: 1.3;
  }
  .head {
    position: sticky;
    top: 0;
    height: ${ROW_HEIGHT}px;
    z-index: 2;
  }
  .head .cell {
    font-weight: 600;
    background: ${({ theme }) => theme.surfaceSoft};
  }
  .corner {
    position: sticky;
    left: 0;
    z-index: 3;
    text-align: center;
    width: ${ROW_NUMBER_WIDTH}px;
    color: ${({ theme }) => theme.textSecondary};
    background: ${({ theme }) => theme.surfaceSoft};
  }
  .numbers {
    position: sticky;
    left: 0;
    width: ${ROW_NUMBER_WIDTH}px;
    z-index: 1;
  }
  .number {
    left: 0;
    width: ${ROW_NUMBER_WIDTH}px;
    text-align: center;
    color: ${({ theme }) => theme.textSecondary};
    background: ${({ theme }) => theme.surfaceSoft};
  }
`;

/** Index of the last offset at or before `x` (offsets ascending, the first 0). */
function indexAt(offsets: number[], x: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= x) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The rows and columns to build for a scroll position, a few beyond the view on every side. */
function visibleWindow(
  offsets: number[],
  rowCount: number,
  scroll: { top: number; left: number },
  view: { width: number; height: number },
) {
  const columns = offsets.length - 1;
  const firstColumn = Math.max(0, indexAt(offsets, scroll.left) - 2);
  const lastColumn = Math.min(
    columns - 1,
    indexAt(offsets, scroll.left + Math.max(0, view.width - ROW_NUMBER_WIDTH)) + 2,
  );
  const firstRow = Math.max(1, Math.floor(scroll.top / ROW_HEIGHT) - 5);
  const lastRow = Math.min(rowCount - 1, Math.ceil((scroll.top + view.height) / ROW_HEIGHT) + 5);
  return { firstColumn, lastColumn, firstRow, lastRow };
}

export function SheetGrid({ grid }: { grid: Grid }) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const view = useViewportSize(element) ?? { width: 1200, height: 800 };
  const [scroll, setScroll] = useState({ top: 0, left: 0 });
  const columns = grid.widths.length;
  const offsets = useMemo(() => {
    const list = [0];
    for (const w of grid.widths) list.push(list[list.length - 1] + w);
    return list;
  }, [grid]);
  // Each covered cell names its merge; the merge's first cell draws the whole range.
  const mergeAt = useMemo(() => {
    const at = new Map<number, Merge>();
    for (const m of grid.merges)
      for (let r = m.row; r < m.row + m.rowSpan; r++)
        for (let c = m.column; c < m.column + m.columnSpan; c++) at.set(r * columns + c, m);
    return at;
  }, [grid, columns]);

  const { firstColumn, lastColumn, firstRow, lastRow } = visibleWindow(
    offsets,
    grid.rowCount,
    scroll,
    view,
  );
  const width = ROW_NUMBER_WIDTH + offsets[columns];
  const height = grid.rowCount * ROW_HEIGHT;

  const cell = (r: number, c: number, style: CSSProperties, merge?: Merge) => {
    const text = cellAt(grid, r, c);
    const classes = ['cell'];
    if (NUMBER.test(text)) classes.push('num');
    if (merge) classes.push('merged');
    return (
      <div
        key={`${r}:${c}`}
        className={classes.join(' ')}
        role={r === 0 ? 'columnheader' : 'gridcell'}
        data-r={r}
        data-c={c}
        aria-colspan={merge?.columnSpan}
        aria-rowspan={merge?.rowSpan}
        title={text || undefined}
        style={style}
      >
        {text}
      </div>
    );
  };
  const place = (r: number, c: number, top: number, merge?: Merge): CSSProperties => {
    const spanColumns = merge ? merge.columnSpan : 1;
    const spanRows = merge && r > 0 ? merge.rowSpan : 1;
    return {
      top,
      left: ROW_NUMBER_WIDTH + offsets[c],
      width: offsets[c + spanColumns] - offsets[c],
      height: spanRows * ROW_HEIGHT,
    };
  };

  const header = [];
  const body = [];
  const drawn = new Set<Merge>();
  for (let c = firstColumn; c <= lastColumn; c++) {
    const merge = mergeAt.get(c);
    if (merge && (merge.row !== 0 || merge.column !== c)) continue;
    header.push(cell(0, c, place(0, c, 0, merge), merge));
  }
  // Header merges that start left of the view still show their text.
  for (const m of grid.merges)
    if (m.row === 0 && m.column < firstColumn && m.column + m.columnSpan > firstColumn)
      header.push(cell(0, m.column, place(0, m.column, 0, m), m));
  for (let r = firstRow; r <= lastRow; r++) {
    for (let c = firstColumn; c <= lastColumn; c++) {
      const merge = mergeAt.get(r * columns + c);
      if (!merge) {
        body.push(cell(r, c, place(r, c, (r - 1) * ROW_HEIGHT)));
        continue;
      }
      // A range reaching into the header is drawn by the header only.
      if (merge.row === 0 || drawn.has(merge)) continue;
      drawn.add(merge);
      body.push(
        cell(
          merge.row,
          merge.column,
          place(merge.row, merge.column, (merge.row - 1) * ROW_HEIGHT, merge),
          merge,
        ),
      );
    }
  }
  const numbers = [];
  for (let r = firstRow; r <= lastRow; r++)
    numbers.push(
      <div key={r} className="number" style={{ top: (r - 1) * ROW_HEIGHT }}>
        {r}
      </div>,
    );

  return (
    <Scroller
      ref={setElement}
      role="grid"
      aria-rowcount={grid.rowCount}
      aria-colcount={columns}
      data-testid="sheet-grid"
      style={{ height: height + 16 }}
      onScroll={(e) =>
        setScroll({ top: e.currentTarget.scrollTop, left: e.currentTarget.scrollLeft })
      }
    >
      <div style={{ position: 'relative', width, height }}>
        <div className="head" style={{ width }}>
          <div className="corner" style={{ top: 0 }}>
            #
          </div>
          {header}
        </div>
        <div className="numbers" style={{ height: height - ROW_HEIGHT }}>
          {numbers}
        </div>
        <div style={{ position: 'absolute', top: ROW_HEIGHT, left: 0 }}>{body}</div>
      </div>
    </Scroller>
  );
}
