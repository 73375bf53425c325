// Types of the spreadsheet test workbooks (sheet-fixtures.mjs) for the unit tests.
export function workbook(sheets: [string, unknown[][], string[]?][]): Buffer;
export function bigWorkbook(rows: number, columns: number): Buffer;
export interface SeriesSpec {
  name?: string;
  nameRef?: string;
  catRef?: string;
  valRef?: string;
  cats?: (string | number)[];
  vals?: (string | number)[];
}
export function chartXml(spec: {
  type?: string;
  title?: string;
  titleRef?: string;
  legend?: boolean;
  series: SeriesSpec[];
}): string;
export function withDrawing(
  bytes: Uint8Array,
  charts: string[],
  options?: { picture?: boolean },
): Promise<Buffer>;
export const SALES: (string | number)[][];
export function zipBomb(count?: number): Buffer;
