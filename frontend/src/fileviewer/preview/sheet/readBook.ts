// Reading a workbook inside the spreadsheet preview's worker: the parser reads cell texts only (no
// formulas, HTML or macros), and the answer is plain data: the sheets' grids and their charts.
import { read, type WorkBook } from 'xlsx';
import { MAX_CELL, MAX_NAME, type SeriesMessage } from './book';
import { findXlsxCharts, type CellSource, type Chart, type SheetCharts } from './charts';
import { cellOf, sheetGrid } from './grid';
import { packGrid, type PackedGrid, type SheetGrid } from './model';
import { isCompound, workbookStream } from './compound';
import { countBiffCharts, substituteCharts } from './xlsCharts';
import { declaredTotal, PACKAGE_LIMIT, TOO_LARGE_TEXT, zipEntries } from './zip';

/** Sheets past the first are read at once while their kept cells stay under this. */
const EAGER_CELLS = 1_200_000;

const own = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key);

function cellSource(book: WorkBook): CellSource {
  return {
    hasSheet: (sheet) => own(book.Sheets, sheet),
    cell(sheet, row, column) {
      const cell = own(book.Sheets, sheet) ? cellOf(book.Sheets[sheet], row, column) : undefined;
      if (!cell) return undefined;
      const raw = cell.v;
      return {
        text: typeof cell.w === 'string' ? cell.w : undefined,
        raw:
          typeof raw === 'string' || typeof raw === 'number' || typeof raw === 'boolean'
            ? raw
            : undefined,
      };
    },
  };
}

const cut = (s: string, max: number) => (s.length > max ? s.slice(0, max) : s);

/** A grid as it travels to the page, every text within the page's bounds. */
const bounded = (grid: SheetGrid): PackedGrid =>
  packGrid({ ...grid, name: cut(grid.name, MAX_NAME) }, MAX_CELL);

function chartMessage(chart: Chart) {
  return {
    ...chart,
    title: chart.title === undefined ? undefined : cut(chart.title, MAX_NAME),
    series: chart.series.map((s): SeriesMessage => ({
      name: cut(s.name, MAX_NAME),
      categories: s.categories.map((c) => cut(c, MAX_NAME)),
      values: s.values.map((v) => (Number.isFinite(v) ? v : null)),
    })),
  };
}

async function chartsOf(
  data: Uint8Array,
  book: WorkBook,
  grids: (SheetGrid | null)[],
): Promise<Chart[][]> {
  const names = book.SheetNames;
  const perSheet: Chart[][] = names.map(() => []);
  const entries = zipEntries(data);
  let found: SheetCharts[] = [];
  if (entries) found = await findXlsxCharts(data, entries, names, cellSource(book));
  for (const { sheet, charts } of found) {
    const index = names.indexOf(sheet);
    if (index >= 0) perSheet[index] = charts;
  }
  if (found.length === 0 && isCompound(data)) {
    const stream = workbookStream(data);
    if (stream && stream.length) {
      let id = 0;
      countBiffCharts(stream).forEach(({ sheet, count }, index) => {
        // Sheets are matched by position; the binary format lists them in workbook order.
        const position = names.indexOf(sheet) >= 0 ? names.indexOf(sheet) : index;
        const grid = grids[position] ?? sheetGrid(names[position], book.Sheets[names[position]]);
        const charts = substituteCharts(sheet, grid.rows, count, id);
        id += charts.length;
        perSheet[position] = charts;
      });
    }
  }
  return perSheet;
}

function openBook(data: Uint8Array): { book: WorkBook; names: string[] } {
  const entries = zipEntries(data);
  if (entries && declaredTotal(entries) > PACKAGE_LIMIT) throw new Error(TOO_LARGE_TEXT);
  const book = read(data, {
    type: 'array',
    dense: true,
    cellFormula: false,
    cellHTML: false,
    cellStyles: true,
    bookVBA: false,
    sheetStubs: false,
  });
  const names = book.SheetNames.map(String);
  if (names.length === 0) throw new Error('工作簿中没有任何工作表');
  return { book, names };
}

/** One sheet's grid, for a sheet the first answer left out. */
export function readOneSheet(data: Uint8Array, index: number): PackedGrid {
  const { book, names } = openBook(data);
  const name = names[index];
  if (name === undefined) throw new Error('工作簿中没有该工作表');
  return bounded(sheetGrid(name, book.Sheets[name]));
}

/** Every sheet's grid while they stay small enough together, and every sheet's charts. */
export async function readBook(data: Uint8Array) {
  const { book, names } = openBook(data);
  let budget = EAGER_CELLS;
  const grids = names.map((name, index) => {
    if (index > 0 && budget <= 0) return null;
    const grid = sheetGrid(name, book.Sheets[name]);
    budget -= grid.rows.length * (grid.rows[0]?.length ?? 0);
    return grid;
  });
  let charts: Chart[][] = names.map(() => []);
  try {
    charts = await chartsOf(data, book, grids);
  } catch {
    // A chart that cannot be read only means no charts.
  }
  return {
    sheetNames: names,
    grids: grids.map((grid) => grid && bounded(grid)),
    charts: charts.map((list) => list.map(chartMessage)),
  };
}
