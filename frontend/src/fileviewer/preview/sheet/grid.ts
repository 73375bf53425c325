// A sheet as the preview shows it: the first rows and columns of formatted cell texts, the merged
// ranges inside them and the column widths. Sizes come from the cells present, never from the
// range a file declares (a sheet formatted down to its last row must not build a million rows).
import { utils, type CellObject, type ColInfo, type WorkSheet } from 'xlsx';
import { MAX_COLUMNS, MAX_MERGES, MAX_ROWS, type Merge, type SheetGrid } from './model';

/** A column's width in pixels from the sheet's column information. */
export function columnWidth(info: ColInfo | undefined): number {
  const fit = (v: number) => (Number.isFinite(v) ? Math.min(420, Math.max(44, Math.round(v))) : 96);
  if (!info) return 96;
  if (info.hidden) return 44;
  if (typeof info.wpx === 'number' && info.wpx > 0) return fit(info.wpx);
  if (typeof info.wch === 'number' && info.wch > 0) return fit(info.wch * 7 + 5);
  if (typeof info.width === 'number' && info.width > 0) return fit((info.width / 256) * 7 + 5);
  return 96;
}

/** Row and column of an address such as "AB12" (both zero-based), or null. */
export function decodeAddress(key: string): [number, number] | null {
  let column = 0;
  let i = 0;
  for (; i < key.length; i++) {
    const code = key.charCodeAt(i);
    if (code < 65 || code > 90) break;
    column = column * 26 + code - 64;
  }
  if (i === 0 || i === key.length || i > 3) return null;
  let row = 0;
  for (; i < key.length; i++) {
    const code = key.charCodeAt(i);
    if (code < 48 || code > 57) return null;
    row = row * 10 + code - 48;
  }
  return row > 0 ? [row - 1, column - 1] : null;
}

/** The text a cell shows: its formatted text, else its value. */
export function cellText(cell: { w?: string; v?: unknown } | undefined): string {
  if (!cell) return '';
  if (typeof cell.w === 'string') return cell.w;
  return cell.v === undefined || cell.v === null ? '' : String(cell.v);
}

/**
 * A sheet read in dense form: a list of rows, each a list of cells (either may have holes). The
 * workbook is read that way because a record keyed by millions of addresses is slow to build.
 */
type DenseRows = (CellObject[] | undefined)[];

const denseRows = (sheet: WorkSheet): DenseRows | null =>
  Array.isArray(sheet) ? (sheet as unknown as DenseRows) : null;

/** The cell at (row, column) of a sheet in either form. */
export function cellOf(sheet: WorkSheet, row: number, column: number): CellObject | undefined {
  const dense = denseRows(sheet);
  return dense ? dense[row]?.[column] : sheet[utils.encode_cell({ r: row, c: column })];
}

/** Every stored cell with its row and the width it gives that row (one past its column). */
function eachCell(sheet: WorkSheet, visit: (row: number, width: number, cell: CellObject) => void) {
  const dense = denseRows(sheet);
  if (dense) {
    for (let r = 0; r < dense.length; r++) {
      const row = dense[r];
      if (row) for (let c = 0; c < row.length; c++) if (row[c]) visit(r, c + 1, row[c]);
    }
    return;
  }
  for (const key of Object.keys(sheet)) {
    if (key.charCodeAt(0) === 33) continue; // "!ref", "!merges" and the like
    const at = decodeAddress(key);
    if (at) visit(at[0], at[1] + 1, sheet[key]);
  }
}

/**
 * The used size: down to the last row with a non-blank text, as wide as the longest row up to
 * there or the widest merged range with text in those rows.
 */
export function usedSize(sheet: WorkSheet): { rows: number; columns: number } {
  let rows = 0;
  const widths = new Map<number, number>();
  eachCell(sheet, (r, width, cell) => {
    if (width > (widths.get(r) ?? 0)) widths.set(r, width);
    if (r + 1 > rows && cellText(cell).trim() !== '') rows = r + 1;
  });
  let columns = 0;
  for (const [r, width] of widths) if (r < rows && width > columns) columns = width;
  // A merged title spans its whole range even where no cell follows it (covered cells are not
  // stored): the range widens the sheet when its first cell shows text.
  for (const m of sheet['!merges'] ?? []) {
    if (m.s.r >= rows || m.e.c + 1 <= columns) continue;
    if (cellText(cellOf(sheet, m.s.r, m.s.c)).trim() !== '') columns = m.e.c + 1;
  }
  return { rows, columns };
}

function keptMerges(sheet: WorkSheet, rows: number, columns: number): Merge[] {
  const merges: Merge[] = [];
  const covered = new Set<number>();
  for (const m of sheet['!merges'] ?? []) {
    if (merges.length >= MAX_MERGES) break;
    const top = m.s.r;
    const left = m.s.c;
    const bottom = Math.min(m.e.r, rows - 1);
    const right = Math.min(m.e.c, columns - 1);
    if (top < 0 || left < 0 || top >= rows || left >= columns) continue;
    if (bottom < top || right < left || (bottom === top && right === left)) continue;
    // Overlapping ranges (a broken file): the first one keeps its cells.
    let free = true;
    for (let r = top; r <= bottom && free; r++)
      for (let c = left; c <= right && free; c++) free = !covered.has(r * columns + c);
    if (!free) continue;
    for (let r = top; r <= bottom; r++)
      for (let c = left; c <= right; c++) covered.add(r * columns + c);
    merges.push({
      row: top,
      column: left,
      rowSpan: bottom - top + 1,
      columnSpan: right - left + 1,
    });
  }
  return merges;
}

export function sheetGrid(name: string, sheet: WorkSheet | undefined): SheetGrid {
  const empty: SheetGrid = {
    name,
    rows: [],
    totalRows: 0,
    totalColumns: 0,
    rowsCut: false,
    columnsCut: false,
    merges: [],
    widths: [],
  };
  if (!sheet) return empty;
  const used = usedSize(sheet);
  if (used.rows === 0 || used.columns === 0) return empty;
  const rows = Math.min(used.rows, MAX_ROWS);
  const columns = Math.min(used.columns, MAX_COLUMNS);
  const declared = sheet['!ref'];
  sheet['!ref'] = utils.encode_range({ s: { r: 0, c: 0 }, e: { r: rows - 1, c: columns - 1 } });
  const table = utils.sheet_to_json<unknown[]>(sheet, {
    header: 1,
    raw: false,
    defval: '',
    blankrows: true,
  });
  sheet['!ref'] = declared;
  const kept = Array.from({ length: rows }, (_, r) => {
    const row = table[r] ?? [];
    return Array.from({ length: columns }, (_, c) => {
      const v = row[c];
      return v === undefined || v === null ? '' : String(v);
    });
  });
  const info = sheet['!cols'] ?? [];
  return {
    name,
    rows: kept,
    totalRows: used.rows,
    totalColumns: used.columns,
    rowsCut: used.rows > MAX_ROWS,
    columnsCut: used.columns > MAX_COLUMNS,
    merges: keptMerges(sheet, rows, columns),
    widths: Array.from({ length: columns }, (_, c) => columnWidth(info[c])),
  };
}
