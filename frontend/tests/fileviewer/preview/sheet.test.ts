// @vitest-environment node
// The spreadsheet preview's readers: package parts, XML, references, charts, the old binary chart
// count, the grid and its widths, the axis steps, and the page's check of the worker's answer.
import JSZip from 'jszip';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import * as XLSX from 'xlsx';
import { chartXml, SALES, withDrawing, workbook, zipBomb } from '../../../e2e/sheet-fixtures.mjs';
import { checkBook, checkGrid } from '../../../src/fileviewer/preview/sheet/book';
import {
  parseReference,
  rangeCells,
  relsPath,
  resolveTarget,
} from '../../../src/fileviewer/preview/sheet/charts';
import {
  axisOf,
  drawChart,
  niceStep,
  shortLabel,
} from '../../../src/fileviewer/preview/sheet/drawing';
import { columnWidth, sheetGrid, usedSize } from '../../../src/fileviewer/preview/sheet/grid';
import { cellAt, packGrid } from '../../../src/fileviewer/preview/sheet/model';
import { readBook, readOneSheet } from '../../../src/fileviewer/preview/sheet/readBook';
import { countBiffCharts, substituteCharts } from '../../../src/fileviewer/preview/sheet/xlsCharts';
import { parseXml, descendants } from '../../../src/fileviewer/preview/sheet/xml';
import {
  declaredTotal,
  PART_LIMIT,
  readPart,
  TOO_LARGE_TEXT,
  zipEntries,
} from '../../../src/fileviewer/preview/sheet/zip';

const u8 = (b: ArrayLike<number>) => new Uint8Array(b);
const fixture = (name: string) =>
  new Uint8Array(readFileSync(path.join(__dirname, '../../fixtures/office', name)));
type Read = Awaited<ReturnType<typeof readBook>>;
const summary = (book: Read) =>
  book.charts.map((list) => list.map((c) => [c.id, c.type, c.title, c.series.length]));

async function zipOf(files: Record<string, string>, options: JSZip.JSZipGeneratorOptions = {}) {
  const zip = new JSZip();
  for (const [name, text] of Object.entries(files)) zip.file(name, text);
  return zip.generateAsync({ ...options, type: 'uint8array' });
}

/** The central directory entry of `name` (its offset in the bytes). */
function centralEntry(bytes: Uint8Array, name: string): number {
  const entries = zipEntries(bytes)!;
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  let at = view.getUint32(bytes.length - 22 + 16, true);
  for (const e of entries) {
    if (e.name === name) return at;
    at +=
      46 +
      view.getUint16(at + 28, true) +
      view.getUint16(at + 30, true) +
      view.getUint16(at + 32, true);
  }
  throw new Error(name);
}

describe('package parts', () => {
  it.each([
    ['stored', { compression: 'STORE' as const }],
    ['deflated, behind a comment', { compression: 'DEFLATE' as const, comment: 'c'.repeat(3000) }],
  ])('reads named parts %s', async (_, options) => {
    const bytes = await zipOf(
      { 'xl/a.xml': '<a>中文 ok</a>', 'xl/b.xml': 'x'.repeat(5000) },
      options,
    );
    const entries = zipEntries(bytes)!;
    expect(entries.map((e) => e.name)).toEqual(['xl/', 'xl/a.xml', 'xl/b.xml']);
    expect(declaredTotal(entries)).toBe(new TextEncoder().encode('<a>中文 ok</a>').length + 5000);
    expect(await readPart(bytes, entries, 'xl/a.xml')).toBe('<a>中文 ok</a>');
    expect(await readPart(bytes, entries, 'xl/b.xml')).toBe('x'.repeat(5000));
    expect(await readPart(bytes, entries, 'xl/A.xml')).toBeNull();
  });

  it('inflates a part only up to its declared size and skips one declaring too much', async () => {
    const bytes = await zipOf(
      { 'a.xml': 'abcdefghij'.repeat(100), 'b.xml': 'small' },
      { compression: 'DEFLATE' },
    );
    const view = new DataView(bytes.buffer);
    view.setUint32(centralEntry(bytes, 'a.xml') + 24, 25, true);
    view.setUint32(centralEntry(bytes, 'b.xml') + 24, PART_LIMIT + 1, true);
    const entries = zipEntries(bytes)!;
    expect(await readPart(bytes, entries, 'a.xml')).toBe('abcdefghij'.repeat(3).slice(0, 25));
    expect(await readPart(bytes, entries, 'b.xml')).toBeNull();
  });

  it.each([
    ['text', new TextEncoder().encode('a,b\n1,2\n')],
    ['too short', u8([0x50, 0x4b, 5, 6])],
  ])('finds no directory in %s', (_, bytes) => expect(zipEntries(bytes)).toBeNull());

  it('stops a bomb by its declared sizes before the parser unpacks it', async () => {
    const bomb = zipBomb(6);
    expect(bomb.length).toBeLessThan(1024 * 1024);
    expect(declaredTotal(zipEntries(u8(bomb))!)).toBe(600 * 1024 * 1024);
    await expect(readBook(u8(bomb))).rejects.toThrow(TOO_LARGE_TEXT);
  });
});

describe('XML', () => {
  it('walks elements by local name, decodes text and skips what is no element', () => {
    const root = parseXml(
      '<?xml version="1.0"?><!DOCTYPE x><!-- <c:v>no</c:v> --><c:a x:k="1 &amp; 2">' +
        '<c:v>&lt;&#65;&#x42;&gt;&quot;&apos;&bogus;</c:v><b/><c:v><![CDATA[<raw>]]></c:v>' +
        '<c:open><c:v>inner</c:v></c:a><c:v>after</c:v>',
    );
    const a = root.children[0];
    expect(a.attributes['x:k']).toBe('1 & 2');
    expect(descendants(root, 'v').map((v) => v.text)).toEqual([
      '<AB>"\'&bogus;',
      '<raw>',
      'inner',
      'after',
    ]);
    // "</c:a>" closed the unclosed "c:open" as well: "after" is a sibling of "c:a".
    expect(root.children.map((c) => c.tag)).toEqual(['c:a', 'c:v']);
  });
});

describe('cell references', () => {
  it.each([
    [
      "'My Sheet'!$A$1:$A$4",
      'My Sheet',
      [
        [0, 0],
        [1, 0],
        [2, 0],
        [3, 0],
      ],
    ],
    ["'It''s'!B2", "It's", [[1, 1]]],
    [
      'Sheet1!$B$2:$D$2',
      'Sheet1',
      [
        [1, 1],
        [1, 2],
        [1, 3],
      ],
    ],
    [
      'Data!$C$3:$B$3',
      'Data',
      [
        [2, 2],
        [2, 1],
      ],
    ],
    [
      '(Sheet1!$A$2:$A$3,Sheet1!$B$9)',
      'Sheet1',
      [
        [1, 0],
        [2, 0],
      ],
    ],
  ])('%s', (formula, sheet, cells) => {
    const range = parseReference(formula)!;
    expect(range.sheet).toBe(sheet);
    expect(rangeCells(range).map((c) => [c.row, c.column])).toEqual(cells);
  });

  it.each(['A1', '=SUM(1,2)', ''])('%s names no sheet cell', (f) =>
    expect(parseReference(f)).toBeNull(),
  );

  it.each([
    ['xl', 'worksheets/sheet1.xml', 'xl/worksheets/sheet1.xml'],
    ['xl/worksheets', '../drawings/./drawing1.xml', 'xl/drawings/drawing1.xml'],
    ['xl/drawings', '/xl/charts/chart9.xml', 'xl/charts/chart9.xml'],
  ])('resolves %s + %s', (base, target, out) => expect(resolveTarget(base, target)).toBe(out));

  it('names relationship parts', () => {
    expect(relsPath('xl/workbook.xml')).toBe('xl/_rels/workbook.xml.rels');
    expect(relsPath('xl/drawings/drawing1.xml')).toBe('xl/drawings/_rels/drawing1.xml.rels');
  });
});

describe('charts of a package', () => {
  const base = () => workbook([['Sheet1', [...SALES, ['', ''], ['Title cell', '']]]]);
  const fromCells = {
    nameRef: 'Sheet1!$B$1',
    catRef: 'Sheet1!$A$2:$A$5',
    valRef: 'Sheet1!$B$2:$B$5',
    cats: ['c1', 'c2', 'c3', 'c4'],
    vals: [900, 900, 900, 900],
  };

  it('reads series from the cells they name, not from the cache', async () => {
    const bytes = await withDrawing(base(), [chartXml({ title: 'Regional', series: [fromCells] })]);
    const { charts } = await readBook(u8(bytes));
    expect(charts[0]).toEqual([
      {
        id: 1,
        title: 'Regional',
        type: 'bar',
        subType: 'col',
        hasLegend: true,
        series: [
          {
            name: 'Sales',
            categories: ['north', 'south', 'east', 'west'],
            values: [12, 30, 7, 21],
          },
        ],
      },
    ]);
  });

  it('takes the cache when there is no formula or its sheet is missing; a formula title its cell', async () => {
    const cached = chartXml({
      type: 'lineChart',
      titleRef: 'Sheet1!$A$7',
      legend: false,
      series: [
        { cats: ['a', 'b', 'c'], vals: [1, '', 'x'] },
        { name: 'Other', valRef: 'Gone!$B$2:$B$4', vals: [4, 5, 6] },
      ],
    });
    const bytes = await withDrawing(base(), [
      cached,
      chartXml({ type: 'pieChart', series: [fromCells] }),
    ]);
    const { charts } = await readBook(u8(bytes));
    const [line, pie] = charts[0] as unknown as {
      id: number;
      title?: string;
      type: string;
      subType: string;
      hasLegend: boolean;
      series: { name: string; values: (number | null)[]; categories: string[] }[];
    }[];
    expect(line).toMatchObject({
      id: 1,
      title: 'Title cell',
      type: 'line',
      subType: 'clustered',
      hasLegend: false,
    });
    expect(line.series).toEqual([
      { name: '系列 1', categories: ['a', 'b', 'c'], values: [1, null, null] },
      { name: 'Other', categories: [], values: [4, 5, 6] },
    ]);
    expect(pie).toMatchObject({ id: 2, title: undefined, type: 'pie' });
  });

  it('finds no chart in a drawing of pictures only', async () => {
    const bytes = await withDrawing(base(), [], { picture: true });
    expect((await readBook(u8(bytes))).charts).toEqual([[]]);
  });
});

/** A BIFF record: type, length, body. */
function record(type: number, body: number[] = []): number[] {
  return [type & 255, type >> 8, body.length & 255, body.length >> 8, ...body];
}
const boundSheet = (name: string, wide: boolean) => [
  0,
  0,
  0,
  0,
  0,
  0,
  name.length,
  wide ? 1 : 0,
  ...[...name].flatMap((ch) =>
    wide ? [ch.charCodeAt(0) & 255, ch.charCodeAt(0) >> 8] : [ch.charCodeAt(0)],
  ),
];

describe('charts of an old binary workbook', () => {
  it('counts chart records per sheet and stands in bar, line, bar charts from the table', () => {
    const stream = u8([
      ...record(2057, [0, 6]),
      ...record(133, boundSheet('Sales', false)),
      ...record(133, boundSheet('表二', true)),
      0, // a padding byte
      ...record(512, new Array(14).fill(0)),
      ...record(253, new Array(10).fill(0)),
      ...record(4098, new Array(16).fill(0)),
      ...record(4098, new Array(16).fill(0)),
      ...record(512, new Array(14).fill(0)),
      ...record(638, new Array(10).fill(0)),
      ...record(4098, new Array(16).fill(0)),
      ...record(10),
    ]);
    expect(countBiffCharts(stream)).toEqual([
      { sheet: 'Sales', count: 2 },
      { sheet: '表二', count: 1 },
    ]);
    const rows = [
      ['Month', 'Income', 'Note', ''],
      ['Jan', '1,200', 'x', '3'],
      ['', '5', '', ''],
      ['Feb', '800', 'y', ''],
    ];
    const charts = substituteCharts('Sales', rows, 2, 0);
    expect(charts.map((c) => [c.id, c.type, c.title])).toEqual([
      [0, 'bar', 'Sales · 柱状图 1'],
      [1, 'line', 'Sales · 折线图 2'],
    ]);
    expect(charts[0].series).toEqual([
      { name: 'Income', categories: ['Jan', 'Feb'], values: [1200, 800] },
      { name: '列 4', categories: ['Jan', 'Feb'], values: [3, NaN] },
    ]);
    expect(
      substituteCharts(
        'Empty',
        [
          ['a', 'b'],
          ['x', 'y'],
        ],
        1,
        0,
      ),
    ).toEqual([]);
  });

  it('stops at a record reaching past the end', () => {
    const stream = u8([
      ...record(133, boundSheet('S', false)),
      ...record(512, [0]),
      0x02,
      0x10,
      0xff,
      0x00,
    ]);
    expect(countBiffCharts(stream)).toEqual([]);
  });
});

describe('the office fixtures', () => {
  it('an .xlsx bar chart reads its cells and its formula title', async () => {
    const book = await readBook(fixture('chart-bar.xlsx'));
    expect(summary(book)).toEqual([[[1, 'bar', 'Sales', 1]]]);
    expect(book.charts[0][0].series[0].values).toEqual([10, 25, 17, 31]);
  });

  it('an .xls with two charts on its first sheet stands in a bar chart 1 and a line chart 2', async () => {
    const book = await readBook(fixture('two-charts.xls'));
    expect(summary(book)[0]).toEqual([
      [0, 'bar', 'Sheet1 · 柱状图 1', 2],
      [1, 'line', 'Sheet1 · 折线图 2', 2],
    ]);
  });

  it('a drawing of pictures only holds no chart; an encrypted package is refused', async () => {
    expect((await readBook(fixture('pictures-only.xlsx'))).charts).toEqual([[]]);
    await expect(readBook(fixture('encrypted.xlsx'))).rejects.toThrow(/password/i);
  });
});

// The worker reads workbooks in dense form (rows of cells); both forms give the same grid.
const FORMS = [
  ['keyed by address', false],
  ['dense', true],
] as const;

describe.each(FORMS)('the grid of a sheet %s', (_, dense) => {
  // The typings leave out the dense form the library reads and writes.
  const sheetOf = (rows: unknown[][]) =>
    XLSX.utils.aoa_to_sheet(rows, { dense } as XLSX.AOA2SheetOpts);

  it('measures the used size from the cells present, not the declared range', () => {
    const sheet = sheetOf([
      ['a', 'b'],
      ['1', '', '', 'far'],
      [' ', '', '', '', ''],
    ]);
    sheet['!ref'] = 'A1:XFD1048576';
    expect(usedSize(sheet)).toEqual({ rows: 2, columns: 4 });
    sheet['!merges'] = ['A1:F1', 'A5:H5', 'C1:J1'].map(XLSX.utils.decode_range);
    // The titled range widens the sheet; one without text, or below the used rows, does not.
    expect(usedSize(sheet)).toEqual({ rows: 2, columns: 6 });
    sheet['!merges'] = [];
    const grid = sheetGrid('S', sheet);
    expect(grid.rows).toEqual([
      ['a', 'b', '', ''],
      ['1', '', '', 'far'],
    ]);
    expect(sheet['!ref']).toBe('A1:XFD1048576');
  });

  it('keeps 2000 × 200 cells and clips merges to them', () => {
    const rows = Array.from({ length: 2100 }, (_, r) =>
      Array.from({ length: 205 }, (_, c) => `${r}.${c}`),
    );
    const sheet = sheetOf(rows);
    sheet['!merges'] = ['A1:D1', 'GQ5:GZ6', 'B3:B3', 'A1999:A2050', 'A1:B2'].map(
      XLSX.utils.decode_range,
    );
    const grid = sheetGrid('Big', sheet);
    expect([grid.rows.length, grid.rows[0].length, grid.totalRows, grid.totalColumns]).toEqual([
      2000, 200, 2100, 208,
    ]);
    expect([grid.rowsCut, grid.columnsCut]).toEqual([true, true]);
    expect(grid.rows[1999][199]).toBe('1999.199');
    expect(grid.merges).toEqual([
      { row: 0, column: 0, rowSpan: 1, columnSpan: 4 },
      { row: 4, column: 198, rowSpan: 2, columnSpan: 2 },
      { row: 1998, column: 0, rowSpan: 2, columnSpan: 1 },
    ]);
    // 430,000 cells: 1-4 s alone, past 30 s beside the rest of the suite on a loaded machine.
  }, 180_000);
});

describe('the grid as it travels', () => {
  it('packs cells into one text that reads back cell by cell, each cut to the limit', () => {
    const rows = [
      ['a', '', 'ccc'],
      ['', '多字节', 'x'.repeat(12)],
    ];
    const packed = packGrid(
      {
        name: 'S',
        rows,
        totalRows: 2,
        totalColumns: 3,
        rowsCut: false,
        columnsCut: false,
        merges: [],
        widths: [96, 96, 96],
      },
      10,
    );
    expect([packed.rowCount, packed.columnCount, packed.text.length]).toEqual([2, 3, 17]);
    expect(rows.map((row, r) => row.map((_, c) => cellAt(checkGrid(packed), r, c)))).toEqual([
      rows[0],
      ['', '多字节', 'x'.repeat(10)],
    ]);
  });

  it('reads a workbook file into the grid the page checks, also one sheet alone', async () => {
    const bytes = await workbook([
      [
        'First',
        [
          ['名称', 'n'],
          ['a', 1],
        ],
      ],
      ['Second', [['only']]],
    ]);
    const book = checkBook(await readBook(u8(bytes)));
    const text = (g: (typeof book.grids)[number]) =>
      Array.from({ length: g!.rowCount }, (_, r) =>
        Array.from({ length: g!.columnCount }, (_, c) => cellAt(g!, r, c)),
      );
    expect(book.grids.map(text)).toEqual([
      [
        ['名称', 'n'],
        ['a', '1'],
      ],
      [['only']],
    ]);
    expect(text(checkGrid(readOneSheet(u8(bytes), 1)))).toEqual([['only']]);
  });
});

describe('column widths', () => {
  it.each([
    [undefined, 96],
    [{ hidden: true, wpx: 300 }, 44],
    [{ wpx: 150.4 }, 150],
    [{ wpx: 900 }, 420],
    [{ wch: 2 }, 44],
    [{ wch: 10 }, 75],
    [{ width: 2560 }, 75],
    [{ wpx: Number.NaN }, 96],
  ])('column width of %j is %d', (info, px) => expect(columnWidth(info)).toBe(px));
});

describe('the chart picture', () => {
  it.each([
    [0, 1],
    [-3, 1],
    [0.3, 0.5],
    [1, 1],
    [1.2, 2],
    [3, 5],
    [7.5, 10],
    [25, 50],
    [1000, 1000],
  ])('nice step at or above %d is %d', (x, step) => expect(niceStep(x)).toBe(step));

  const chart = (type: 'bar' | 'line' | 'pie', values: number[][]) => ({
    id: 1,
    type,
    subType: type,
    hasLegend: true,
    series: values.map((v, i) => ({
      name: `s${i}`,
      categories: v.map((_, j) => `c${j}`),
      values: v,
    })),
  });

  it('scales the axis to four steps of at least 1 and draws a bar per value', () => {
    expect(axisOf(chart('bar', [[30, 7]]))).toEqual({ step: 10, top: 40 });
    expect(axisOf(chart('bar', [[0.5, Number.NaN]]))).toEqual({ step: 1, top: 4 });
    expect(axisOf(chart('bar', [[Number.NaN]]))).toEqual({ step: 1, top: 4 });
    const bars = drawChart(
      chart('bar', [
        [12, 30, 7, 21],
        [1, -5, Number.NaN, 500],
      ]),
    ).shapes;
    expect(bars.filter((s) => s.kind === 'rect')).toHaveLength(6);
    const heights = bars.map((s) => (s.kind === 'rect' ? Math.round(s.height) : 0));
    // 500 on an axis to 4 × 200 fills five eighths of the 224-unit plot; -5 and NaN draw nothing.
    expect(Math.max(...heights)).toBe(140);
  });

  it('draws pie slices of positive values and lines through finite points', () => {
    expect(drawChart(chart('pie', [[1, 1, 0, -2]])).shapes.map((s) => s.kind)).toEqual([
      'slice',
      'slice',
    ]);
    expect(drawChart(chart('pie', [[5]])).shapes.map((s) => s.kind)).toEqual(['disc']);
    const line = drawChart(chart('line', [[1, Number.NaN, 3]])).shapes;
    expect(line.filter((s) => s.kind === 'dot')).toHaveLength(2);
  });

  it.each([
    ['12345678', '12345678'],
    ['123456789', '1234567…'],
    ['北京市海淀区中关村大街', '北京市海淀区中…'],
  ])('label %s reads %s', (label, out) => expect(shortLabel(label)).toBe(out));
});

describe('the page check of the answer', () => {
  const grid = {
    name: 'S',
    rowCount: 1,
    columnCount: 2,
    text: 'ab',
    ends: Uint32Array.of(1, 2),
    totalRows: 1,
    totalColumns: 2,
    rowsCut: false,
    columnsCut: false,
    merges: [{ row: 0, column: 0, rowSpan: 1, columnSpan: 2 }],
    widths: [96, 96],
  };
  const book = (patch: Record<string, unknown> = {}) => ({
    sheetNames: ['S'],
    grids: [grid],
    charts: [
      [
        {
          id: 1,
          type: 'bar',
          subType: 'col',
          hasLegend: false,
          series: [{ name: 'x', categories: ['a'], values: [1, null] }],
        },
      ],
    ],
    ...patch,
  });

  it('accepts plain data and turns gaps into NaN', () => {
    expect(checkBook(book()).charts[0][0].series[0].values).toEqual([1, NaN]);
  });

  it.each([
    [
      'a prototype the sender chose',
      { ...book(), grids: [Object.assign(Object.create({ polluted: 1 }), grid)] },
    ],
    ['a number that is not finite', book({ charts: [[{ ...book().charts[0][0], id: Infinity }]] })],
    ['a text that is no string', book({ grids: [{ ...grid, text: ['a', 'b'] }] })],
    ['cell ends in a plain list', book({ grids: [{ ...grid, ends: [1, 2] }] })],
    ['cell ends out of order', book({ grids: [{ ...grid, ends: Uint32Array.of(2, 1) }] })],
    ['cell ends short of the text', book({ grids: [{ ...grid, text: 'abc' }] })],
    ['fewer cell ends than cells', book({ grids: [{ ...grid, columnCount: 3 }] })],
    [
      'a cell over the length limit',
      book({ grids: [{ ...grid, text: 'a'.repeat(40_000), ends: Uint32Array.of(1, 40_000) }] }),
    ],
    [
      'a merge outside the grid',
      book({ grids: [{ ...grid, merges: [{ row: 0, column: 1, rowSpan: 1, columnSpan: 2 }] }] }),
    ],
    ['more rows than kept', book({ grids: [{ ...grid, rowCount: 2001 }] })],
    ['an unknown chart type', book({ charts: [[{ ...book().charts[0][0], type: 'pie3d' }]] })],
    ['lists that disagree', book({ sheetNames: ['S', 'T'] })],
  ])('refuses %s', (_, value) => expect(() => checkBook(value)).toThrow());
});
