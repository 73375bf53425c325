// Charts of an .xlsx package, read from its DrawingML chart parts: which sheet shows which chart,
// its kind, title and series, with the series' points taken from the workbook's cells where the
// chart refers to them and from the chart's own cache otherwise.
import { readPart, type ZipEntry } from './zip';
import {
  attribute,
  child,
  descendant,
  descendants,
  localName,
  parseXml,
  relationshipId,
  type XmlElement,
} from './xml';

export type ChartType = 'bar' | 'line' | 'pie' | 'doughnut' | 'area' | 'scatter' | 'other';

export interface Series {
  name: string;
  categories: string[];
  /** NaN marks a gap. */
  values: number[];
}

export interface Chart {
  id: number;
  title?: string;
  type: ChartType;
  subType: string;
  hasLegend: boolean;
  series: Series[];
}

export interface SheetCharts {
  sheet: string;
  charts: Chart[];
}

/** A cell as the workbook holds it: its formatted text and its raw value. */
export interface CellValue {
  text?: string;
  raw?: string | number | boolean;
}

/** The workbook's cells, by sheet name and zero-based row and column. */
export interface CellSource {
  hasSheet(sheet: string): boolean;
  cell(sheet: string, row: number, column: number): CellValue | undefined;
}

/** A series never takes more points than this, whatever range it names. */
export const MAX_POINTS = 10_000;

// ---------------------------------------------------------------------------------------------
// Cell references such as 'My Sheet'!$A$1:$A$4 or Sheet1!B2

export interface CellRange {
  sheet: string;
  /** Zero-based rows and columns of both corners. */
  from: { row: number; column: number };
  to: { row: number; column: number };
}

const REFERENCE =
  /(?:'((?:[^']|'')+)'|([^'!]+))!\$?([A-Za-z]{1,3})\$?(\d+)(?::\$?([A-Za-z]{1,3})\$?(\d+))?/;

const columnIndex = (letters: string) =>
  [...letters.toUpperCase()].reduce((n, ch) => n * 26 + ch.charCodeAt(0) - 64, 0) - 1;

export function parseReference(formula: string): CellRange | null {
  const m = REFERENCE.exec(formula);
  if (!m) return null;
  const sheet = m[1] !== undefined ? m[1].replace(/''/g, "'") : m[2].trim().replace(/^\(/, '');
  const from = { row: Number(m[4]) - 1, column: columnIndex(m[3]) };
  const to = m[5] ? { row: Number(m[6]) - 1, column: columnIndex(m[5]) } : from;
  if (from.row < 0 || to.row < 0) return null;
  return { sheet, from, to };
}

/**
 * The cells of a range in reading order: down the rows when the rows differ or the columns are
 * equal, across the columns otherwise.
 */
export function rangeCells(range: CellRange): { row: number; column: number }[] {
  const { from, to } = range;
  const cells: { row: number; column: number }[] = [];
  if (from.row !== to.row || from.column === to.column) {
    const step = to.row >= from.row ? 1 : -1;
    for (let r = from.row; cells.length < MAX_POINTS; r += step) {
      cells.push({ row: r, column: from.column });
      if (r === to.row) break;
    }
  } else {
    const step = to.column >= from.column ? 1 : -1;
    for (let c = from.column; cells.length < MAX_POINTS; c += step) {
      cells.push({ row: from.row, column: c });
      if (c === to.column) break;
    }
  }
  return cells;
}

// ---------------------------------------------------------------------------------------------
// One chart part

const PLOTS: [string, ChartType][] = [
  ['barChart', 'bar'],
  ['lineChart', 'line'],
  ['pieChart', 'pie'],
  ['doughnutChart', 'doughnut'],
  ['areaChart', 'area'],
  ['scatterChart', 'scatter'],
  ['radarChart', 'other'],
];

const textOf = (e: XmlElement | undefined) => (e ? e.text : '');

function firstBelow(e: XmlElement, test: (e: XmlElement) => boolean): XmlElement | undefined {
  for (const c of e.children) {
    if (test(c)) return c;
    const deeper = firstBelow(c, test);
    if (deeper) return deeper;
  }
  return undefined;
}

function numberOf(text: string): number {
  if (text.trim() === '') return NaN;
  const n = Number(text);
  return Number.isFinite(n) ? n : NaN;
}

function cellText(cells: CellSource, range: CellRange | null): string | undefined {
  if (!range || !cells.hasSheet(range.sheet)) return undefined;
  const cell = cells.cell(range.sheet, range.from.row, range.from.column);
  if (!cell) return undefined;
  return cell.text ?? (cell.raw === undefined ? undefined : String(cell.raw));
}

/** The points of `cat` or `val`: from the cells its formula names, else its cached points. */
function points(source: XmlElement | undefined, cells: CellSource, kind: 'text' | 'number') {
  if (!source) return [];
  const formula = descendant(source, 'f');
  const range = formula ? parseReference(formula.text) : null;
  if (range && cells.hasSheet(range.sheet)) {
    return rangeCells(range).map(({ row, column }) => {
      const cell = cells.cell(range.sheet, row, column);
      if (kind === 'text') return cell?.text ?? (cell?.raw === undefined ? '' : String(cell.raw));
      if (typeof cell?.raw === 'number') return cell.raw;
      if (typeof cell?.raw === 'string') return numberOf(cell.raw);
      return NaN;
    });
  }
  const cache = firstBelow(source, (e) => localName(e.tag).endsWith('Cache'));
  const pts = cache ? descendants(cache, 'pt').slice(0, MAX_POINTS) : [];
  return pts.map((pt) =>
    kind === 'text' ? textOf(descendant(pt, 'v')) : numberOf(textOf(descendant(pt, 'v'))),
  );
}

export function parseChart(xml: string, id: number, cells: CellSource): Chart | null {
  const chart = descendant(parseXml(xml), 'chart');
  if (!chart) return null;
  const titleElement = child(chart, 'title');
  let title: string | undefined;
  if (titleElement) {
    const written = descendants(titleElement, 't')
      .map((t) => t.text)
      .join('')
      .trim();
    const formula = descendant(titleElement, 'f');
    title =
      written ||
      (formula ? cellText(cells, parseReference(formula.text))?.trim() : undefined) ||
      undefined;
  }
  const plotArea = child(chart, 'plotArea');
  let plot: XmlElement | undefined;
  let type: ChartType = 'other';
  for (const c of plotArea?.children ?? []) {
    const found = PLOTS.find(([name]) => name === localName(c.tag));
    if (found) {
      plot = c;
      type = found[1];
      break;
    }
  }
  if (!plot) return null;
  const subType =
    attribute(child(plot, 'barDir'), 'val') ?? attribute(child(plot, 'grouping'), 'val') ?? type;
  const series = plot.children
    .filter((c) => localName(c.tag) === 'ser')
    .map((ser, index): Series => {
      const tx = child(ser, 'tx');
      const written = descendant(tx, 'v');
      const formula = descendant(tx, 'f');
      const name =
        (written ? written.text : undefined) ??
        (formula ? cellText(cells, parseReference(formula.text)) : undefined) ??
        `系列 ${index + 1}`;
      // Scatter charts name their axes xVal and yVal.
      const cat = child(ser, 'cat') ?? child(ser, 'xVal');
      const val = child(ser, 'val') ?? child(ser, 'yVal');
      return {
        name,
        categories: points(cat, cells, 'text') as string[],
        values: points(val, cells, 'number') as number[],
      };
    });
  if (series.length === 0) return null;
  return { id, title, type, subType, hasLegend: !!child(chart, 'legend'), series };
}

// ---------------------------------------------------------------------------------------------
// Which sheet shows which chart part

/** The relationship part of a part: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels". */
export function relsPath(part: string): string {
  const cut = part.lastIndexOf('/');
  return `${part.slice(0, cut + 1)}_rels/${part.slice(cut + 1)}.rels`;
}

/** A relationship target resolved against the folder of the part that names it. */
export function resolveTarget(base: string, target: string): string {
  if (target.startsWith('/')) return target.slice(1);
  const segments = base.split('/').filter((s) => s !== '' && s !== '.');
  for (const segment of target.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.join('/');
}

function relationships(xml: string | null): XmlElement[] {
  return xml ? descendants(parseXml(xml), 'Relationship') : [];
}

/**
 * Every sheet's charts, in workbook order (sheets without charts left out). `sheetNames` are the
 * parser's names, used when the package has no workbook part.
 */
export async function findXlsxCharts(
  bytes: Uint8Array,
  entries: ZipEntry[],
  sheetNames: string[],
  cells: CellSource,
): Promise<SheetCharts[]> {
  const part = (name: string) => readPart(bytes, entries, name);
  const workbookXml = await part('xl/workbook.xml');
  const sheets = workbookXml
    ? descendants(parseXml(workbookXml), 'sheet').map((s) => ({
        name: attribute(s, 'name') ?? '',
        rid: relationshipId(s),
      }))
    : sheetNames.map((name) => ({ name, rid: undefined as string | undefined }));
  const workbookRels = new Map(
    relationships(await part(relsPath('xl/workbook.xml'))).map((r) => [
      attribute(r, 'Id'),
      attribute(r, 'Target'),
    ]),
  );
  const found: SheetCharts[] = [];
  for (const [index, sheet] of sheets.entries()) {
    const target = workbookRels.get(sheet.rid ?? `rId${index + 1}`);
    if (!target) continue;
    const sheetPart = resolveTarget('xl', target);
    const drawingRel = relationships(await part(relsPath(sheetPart))).find((r) =>
      (attribute(r, 'Type') ?? '').endsWith('/drawing'),
    );
    const drawingTarget = attribute(drawingRel, 'Target');
    if (!drawingTarget) continue;
    const drawingPart = resolveTarget('xl/worksheets', drawingTarget);
    const drawingXml = await part(drawingPart);
    if (!drawingXml) continue;
    const drawingRels = new Map(
      relationships(await part(relsPath(drawingPart))).map((r) => [
        attribute(r, 'Id'),
        attribute(r, 'Target'),
      ]),
    );
    const charts: Chart[] = [];
    for (const ref of descendants(parseXml(drawingXml), 'chart')) {
      const chartTarget = drawingRels.get(relationshipId(ref));
      if (!chartTarget) continue;
      const chartXml = await part(resolveTarget('xl/drawings', chartTarget));
      const chart = chartXml ? parseChart(chartXml, charts.length + 1, cells) : null;
      if (chart) charts.push(chart);
    }
    if (charts.length) found.push({ sheet: sheet.name, charts });
  }
  return found;
}
