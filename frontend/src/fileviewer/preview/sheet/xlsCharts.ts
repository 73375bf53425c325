// Charts of an old binary workbook: its chart records are counted per sheet and each is shown as a
// simple substitute drawn from the sheet's own table (the binary chart format itself is not read).
import type { Chart, Series } from './charts';

const BOUNDSHEET = 133;
const DIMENSIONS = 512;
const CHART = 4098;
const CELL_RECORDS = new Set([253, 638, 189, 519]);
const MAX_RECORDS = 200_000;

export interface SheetChartCount {
  sheet: string;
  count: number;
}

/** A sheet name from a BOUNDSHEET body: its length at 6, 8- or 16-bit characters from 8. */
function boundSheetName(body: Uint8Array): string {
  if (body.length < 8) return '';
  const length = body[6];
  const wide = (body[7] & 1) === 1;
  let name = '';
  for (let i = 0; i < length; i++) {
    const at = 8 + (wide ? 2 * i : i);
    if (at + (wide ? 1 : 0) >= body.length) break;
    const code = wide ? body[at] | (body[at + 1] << 8) : body[at];
    if (code === 0) break;
    name += String.fromCharCode(code);
  }
  return name;
}

/** The chart count of each sheet with charts, in sheet order, from the "Workbook" stream. */
export function countBiffCharts(stream: Uint8Array): SheetChartCount[] {
  const view = new DataView(stream.buffer, stream.byteOffset, stream.byteLength);
  const names: string[] = [];
  const dimensions: number[] = [];
  const withCells = new Set<number>();
  const charts: number[] = [];
  let at = 0;
  for (let records = 0; records < MAX_RECORDS && at + 4 <= stream.length; records++) {
    const type = view.getUint16(at, true);
    if (type === 0) {
      at += 1;
      continue;
    }
    const length = view.getUint16(at + 2, true);
    if (at + 4 + length > stream.length) break;
    if (type === BOUNDSHEET) names.push(boundSheetName(stream.subarray(at + 4, at + 4 + length)));
    else if (type === DIMENSIONS) dimensions.push(at);
    else if (type === CHART) charts.push(at);
    else if (CELL_RECORDS.has(type) && dimensions.length) withCells.add(dimensions.length - 1);
    at += 4 + length;
  }
  if (names.length === 0) return [];
  const filled = dimensions.filter((_, i) => withCells.has(i));
  const starts = filled.length === names.length ? filled : dimensions.slice(0, names.length);
  const counts = new Array<number>(names.length).fill(0);
  for (const offset of charts) {
    let section = -1;
    for (let i = 0; i < starts.length; i++) if (starts[i] <= offset) section = i;
    if (section >= 0) counts[section]++;
  }
  return counts
    .map((count, i) => ({ sheet: names[i] || `sheet${i + 1}`, count }))
    .filter((c) => c.count > 0);
}

const KINDS: { type: 'bar' | 'line'; label: string }[] = [
  { type: 'bar', label: '柱状图' },
  { type: 'line', label: '折线图' },
  { type: 'bar', label: '柱状图' },
];

const numeric = (text: string) => {
  const cleaned = text.replace(/,/g, '').trim();
  if (cleaned === '') return NaN;
  const n = Number(cleaned);
  return Number.isFinite(n) ? n : NaN;
};

/**
 * `count` stand-in charts of a sheet from its table: the first row names the series, the first
 * column gives the categories, every later column holding a number is a series. Ids start at
 * `firstId`.
 */
export function substituteCharts(
  sheet: string,
  rows: string[][],
  count: number,
  firstId: number,
): Chart[] {
  const [header = [], ...data] = rows;
  const points = data.filter((row) => (row[0] ?? '').trim() !== '');
  const categories = points.map((row) => row[0]);
  const width = Math.max(0, ...rows.map((r) => r.length));
  const series: Series[] = [];
  for (let c = 1; c < width; c++) {
    if (!data.some((row) => !Number.isNaN(numeric(row[c] ?? '')))) continue;
    series.push({
      name: (header[c] ?? '') !== '' ? header[c] : `列 ${c + 1}`,
      categories,
      values: points.map((row) => numeric(row[c] ?? '')),
    });
  }
  if (categories.length === 0 || series.length === 0) return [];
  return Array.from({ length: count }, (_, k) => {
    const kind = KINDS[k % KINDS.length];
    return {
      id: firstId + k,
      title: `${sheet} · ${kind.label} ${k + 1}`,
      type: kind.type,
      subType: 'standard',
      hasLegend: true,
      series,
    };
  });
}
