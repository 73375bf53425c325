// The workbook parser's worker: formatted cell text only, no formulas, HTML, styles or macros.
import { read, utils, type WorkSheet } from 'xlsx';
import {
  SHEET_MAX_UNPACKED,
  zipUnpackedSize,
  type SheetAnswer,
  type SheetData,
  type SheetLimits,
} from './sheet';

/** The range of the cells present: a file may declare a far larger one. */
function usedRange(sheet: WorkSheet): { rows: number; columns: number } {
  let rows = 0;
  let columns = 0;
  for (const key of Object.keys(sheet)) {
    if (key.startsWith('!')) continue;
    const cell = utils.decode_cell(key);
    if (cell.r + 1 > rows) rows = cell.r + 1;
    if (cell.c + 1 > columns) columns = cell.c + 1;
  }
  return { rows, columns };
}

function readSheet(name: string, sheet: WorkSheet, limits: SheetLimits): SheetData {
  const { rows, columns } = usedRange(sheet);
  if (rows === 0) return { name, rowCount: 0, columnCount: 0, rows: [] };
  sheet['!ref'] = utils.encode_range({
    s: { r: 0, c: 0 },
    e: { r: Math.min(rows, limits.maxRows) - 1, c: Math.min(columns, limits.maxColumns) - 1 },
  });
  const table = utils.sheet_to_json<unknown[]>(sheet, {
    header: 1,
    raw: false,
    defval: '',
    blankrows: true,
  });
  return {
    name,
    rowCount: rows,
    columnCount: columns,
    rows: table.map((row) =>
      row.map((cell) => (cell === null || cell === undefined ? '' : String(cell))),
    ),
  };
}

self.onmessage = (event: MessageEvent<{ bytes: ArrayBuffer; limits: SheetLimits }>) => {
  const { bytes, limits } = event.data;
  let answer: SheetAnswer;
  try {
    const data = new Uint8Array(bytes);
    const unpacked = zipUnpackedSize(data);
    if (unpacked !== null && unpacked > SHEET_MAX_UNPACKED) {
      answer = { ok: false, error: 'too-large' };
    } else {
      // Neither ZIP nor the old binary format: a text table, decoded as UTF-8.
      const binary = unpacked !== null || (data[0] === 0xd0 && data[1] === 0xcf);
      const book = read(binary ? data : new TextDecoder().decode(data), {
        type: binary ? 'array' : 'string',
        cellFormula: false,
        cellHTML: false,
        cellStyles: false,
        bookVBA: false,
        sheetStubs: false,
      });
      answer = {
        ok: true,
        sheets: book.SheetNames.map((name) => readSheet(String(name), book.Sheets[name], limits)),
      };
    }
  } catch (error) {
    answer = { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  self.postMessage(answer);
};
