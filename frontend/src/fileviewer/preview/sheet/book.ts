// What the workbook worker answers and the page's check of it. The worker runs a parser with
// published advisories for crafted files, so the page takes nothing from it but strings, finite
// numbers and booleans in records and lists of bounded size.
import {
  field,
  plainArray,
  plainBoolean,
  plainNumber,
  plainRecord,
  plainString,
} from '../plainData';
import type { Chart, ChartType, Series } from './charts';
import { MAX_COLUMNS, MAX_MERGES, MAX_ROWS, type Merge, type PackedGrid } from './model';

export const MAX_SHEETS = 4096;
export const MAX_NAME = 1024;
export const MAX_CELL = 32_767;
export const MAX_CHARTS = 1000;
export const MAX_SERIES = 256;
export const MAX_CHART_POINTS = 10_000;

export interface Book {
  sheetNames: string[];
  /** One per sheet; null for a sheet read only when it is chosen. */
  grids: (PackedGrid | null)[];
  /** One list per sheet. */
  charts: Chart[][];
}

/** A series as it travels: gaps as null (the check turns them into NaN). */
export interface SeriesMessage {
  name: string;
  categories: string[];
  values: (number | null)[];
}

/** What the worker is asked: the whole book, or one sheet's grid only. */
export interface BookRequest {
  sheet?: number;
}

const CHART_TYPES: ChartType[] = ['bar', 'line', 'pie', 'doughnut', 'area', 'scatter', 'other'];

const text = (max: number) => (v: unknown) => plainString(v, max);
const count = (v: unknown, max: number) => {
  const n = plainNumber(v);
  if (!Number.isInteger(n) || n < 0 || n > max) throw new Error('count out of range');
  return n;
};

function checkMerge(v: unknown, rows: number, columns: number): Merge {
  const r = plainRecord(v);
  const merge = {
    row: count(field(r, 'row'), rows - 1),
    column: count(field(r, 'column'), columns - 1),
    rowSpan: count(field(r, 'rowSpan'), rows),
    columnSpan: count(field(r, 'columnSpan'), columns),
  };
  if (merge.row + merge.rowSpan > rows || merge.column + merge.columnSpan > columns)
    throw new Error('merge outside the grid');
  return merge;
}

export function checkGrid(v: unknown): PackedGrid {
  const r = plainRecord(v);
  const rowCount = count(field(r, 'rowCount'), MAX_ROWS);
  const columnCount = count(field(r, 'columnCount'), MAX_COLUMNS);
  if ((rowCount === 0) !== (columnCount === 0)) throw new Error('a grid without cells');
  const text = plainString(field(r, 'text'), rowCount * columnCount * MAX_CELL);
  const ends = field(r, 'ends');
  if (!(ends instanceof Uint32Array) || ends.length !== rowCount * columnCount)
    throw new Error('cell ends do not match the grid');
  let start = 0;
  for (const end of ends) {
    if (end < start || end - start > MAX_CELL) throw new Error('cell ends out of order');
    start = end;
  }
  if (start !== text.length) throw new Error('cell ends do not match the text');
  const widths = plainArray(field(r, 'widths'), MAX_COLUMNS, (w) => {
    const n = plainNumber(w);
    if (n < 1 || n > 1000) throw new Error('width out of range');
    return n;
  });
  if (widths.length !== columnCount) throw new Error('widths do not match the grid');
  return {
    name: plainString(field(r, 'name'), MAX_NAME),
    rowCount,
    columnCount,
    text,
    ends,
    totalRows: count(field(r, 'totalRows'), Number.MAX_SAFE_INTEGER),
    totalColumns: count(field(r, 'totalColumns'), Number.MAX_SAFE_INTEGER),
    rowsCut: plainBoolean(field(r, 'rowsCut')),
    columnsCut: plainBoolean(field(r, 'columnsCut')),
    merges: plainArray(field(r, 'merges'), MAX_MERGES, (m) => checkMerge(m, rowCount, columnCount)),
    widths,
  };
}

function checkSeries(v: unknown): Series {
  const r = plainRecord(v);
  return {
    name: plainString(field(r, 'name'), MAX_NAME),
    categories: plainArray(field(r, 'categories'), MAX_CHART_POINTS, text(MAX_NAME)),
    values: plainArray(field(r, 'values'), MAX_CHART_POINTS, (n) =>
      n === null ? NaN : plainNumber(n),
    ),
  };
}

export function checkChart(v: unknown): Chart {
  const r = plainRecord(v);
  const type = plainString(field(r, 'type'), 16) as ChartType;
  if (!CHART_TYPES.includes(type)) throw new Error('unknown chart type');
  const title = field(r, 'title');
  return {
    id: count(field(r, 'id'), Number.MAX_SAFE_INTEGER),
    title: title === undefined ? undefined : plainString(title, MAX_NAME),
    type,
    subType: plainString(field(r, 'subType'), 64),
    hasLegend: plainBoolean(field(r, 'hasLegend')),
    series: plainArray(field(r, 'series'), MAX_SERIES, checkSeries),
  };
}

export function checkBook(v: unknown): Book {
  const r = plainRecord(v);
  const sheetNames = plainArray(field(r, 'sheetNames'), MAX_SHEETS, text(MAX_NAME));
  const grids = plainArray(field(r, 'grids'), MAX_SHEETS, (g) =>
    g === null ? null : checkGrid(g),
  );
  let total = 0;
  const charts = plainArray(field(r, 'charts'), MAX_SHEETS, (list) =>
    plainArray(list, MAX_CHARTS, (c) => {
      if (++total > MAX_CHARTS) throw new Error('too many charts');
      return checkChart(c);
    }),
  );
  if (grids.length !== sheetNames.length || charts.length !== sheetNames.length)
    throw new Error('sheet lists do not match');
  return { sheetNames, grids, charts };
}
