// The limits and shapes of a sheet as the page shows it, shared by the worker and the page.

export const MAX_ROWS = 2000;
export const MAX_COLUMNS = 200;
export const ROW_NUMBER_WIDTH = 54;
/** Merged ranges kept per sheet. */
export const MAX_MERGES = 20_000;

export interface Merge {
  row: number;
  column: number;
  rowSpan: number;
  columnSpan: number;
}

export interface SheetGrid {
  name: string;
  /** Kept rows, each exactly as long as the kept columns. */
  rows: string[][];
  totalRows: number;
  totalColumns: number;
  rowsCut: boolean;
  columnsCut: boolean;
  merges: Merge[];
  /** Pixel widths of the kept columns. */
  widths: number[];
}

/**
 * A sheet as the page gets it from the worker: the kept cells' texts one after another, row by
 * row, and where each one ends. One string and one array cross between the threads instead of a
 * list per row and a string per cell, so taking the answer in is short work for the page.
 */
export interface PackedGrid extends Omit<SheetGrid, 'rows'> {
  rowCount: number;
  columnCount: number;
  text: string;
  /** The end of cell (r, c) in `text` at r × columnCount + c; each cell starts where the last ended. */
  ends: Uint32Array;
}

/** The grid's rows as one text and its cells' ends, each cell cut to `maxCell` characters. */
export function packGrid(grid: SheetGrid, maxCell: number): PackedGrid {
  const { rows, ...rest } = grid;
  const columnCount = rows[0]?.length ?? 0;
  const ends = new Uint32Array(rows.length * columnCount);
  const parts: string[] = [];
  let at = 0;
  let i = 0;
  for (const row of rows)
    for (const cell of row) {
      const kept = cell.length > maxCell ? cell.slice(0, maxCell) : cell;
      parts.push(kept);
      at += kept.length;
      ends[i++] = at;
    }
  return { ...rest, rowCount: rows.length, columnCount, text: parts.join(''), ends };
}

/** The text of one kept cell. */
export function cellAt(grid: PackedGrid, row: number, column: number): string {
  const i = row * grid.columnCount + column;
  return grid.text.slice(i === 0 ? 0 : grid.ends[i - 1], grid.ends[i]);
}
