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
