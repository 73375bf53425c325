// Workbooks made on the spot for the spreadsheet tests: cells written by the workbook library,
// chart and drawing parts added with jszip, and a ZIP bomb assembled byte by byte.
import JSZip from 'jszip';
import { deflateRawSync } from 'node:zlib';
import * as XLSX from 'xlsx';

const C = 'http://schemas.openxmlformats.org/drawingml/2006/chart';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const XDR = 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing';

/** A workbook of sheets given as rows (`[name, rows, merges?]`), as xlsx bytes. */
export function workbook(sheets) {
  const book = XLSX.utils.book_new();
  for (const [name, rows, merges] of sheets) {
    const sheet = XLSX.utils.aoa_to_sheet(rows);
    if (merges) sheet['!merges'] = merges.map((m) => XLSX.utils.decode_range(m));
    XLSX.utils.book_append_sheet(book, sheet, name);
  }
  return XLSX.write(book, { type: 'buffer', bookType: 'xlsx', compression: true });
}

/** A `rows` × `columns` sheet: a header row, then "r{row}c{column}" texts. */
export function bigWorkbook(rows, columns) {
  const data = [Array.from({ length: columns }, (_, c) => `列${c + 1}`)];
  for (let r = 1; r < rows; r++)
    data.push(Array.from({ length: columns }, (_, c) => (c === 0 ? r : `r${r}c${c}`)));
  return workbook([['Sheet1', data]]);
}

const cache = (kind, points) =>
  `<c:${kind}><c:ptCount val="${points.length}"/>${points
    .map((p, i) => `<c:pt idx="${i}"><c:v>${p}</c:v></c:pt>`)
    .join('')}</c:${kind}>`;

/**
 * A chart part. `series` items: {name?, nameRef?, catRef?, valRef?, cats?, vals?}; refs make
 * formulas, cats/vals make caches. `title` is written text, `titleRef` a formula title.
 */
export function chartXml({ type = 'barChart', title, titleRef, legend = true, series }) {
  const titleXml = title
    ? `<c:title><c:tx><c:rich><a:p><a:r><a:t>${title}</a:t></a:r></a:p></c:rich></c:tx></c:title>`
    : titleRef
      ? `<c:title><c:tx><c:strRef><c:f>${titleRef}</c:f></c:strRef></c:tx></c:title>`
      : '';
  const ser = series
    .map((s, i) => {
      const tx = s.name
        ? `<c:tx><c:v>${s.name}</c:v></c:tx>`
        : s.nameRef
          ? `<c:tx><c:strRef><c:f>${s.nameRef}</c:f></c:strRef></c:tx>`
          : '';
      const cat =
        s.catRef || s.cats
          ? `<c:cat><c:strRef>${s.catRef ? `<c:f>${s.catRef}</c:f>` : ''}${
              s.cats ? cache('strCache', s.cats) : ''
            }</c:strRef></c:cat>`
          : '';
      const val = `<c:val><c:numRef>${s.valRef ? `<c:f>${s.valRef}</c:f>` : ''}${
        s.vals ? cache('numCache', s.vals) : ''
      }</c:numRef></c:val>`;
      return `<c:ser><c:idx val="${i}"/><c:order val="${i}"/>${tx}${cat}${val}</c:ser>`;
    })
    .join('');
  const dir = type === 'barChart' ? '<c:barDir val="col"/>' : '';
  return (
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n` +
    `<c:chartSpace xmlns:c="${C}" xmlns:a="${A}" xmlns:r="${R}"><c:chart>${titleXml}` +
    `<c:plotArea><c:layout/><c:${type}>${dir}<c:grouping val="clustered"/>${ser}</c:${type}>` +
    `</c:plotArea>${legend ? '<c:legend><c:legendPos val="r"/></c:legend>' : ''}</c:chart></c:chartSpace>`
  );
}

/**
 * Adds a drawing to the first sheet of `bytes` holding the given chart parts (chart XML texts)
 * and, with `picture`, a picture anchor; answers the new package's bytes.
 */
export async function withDrawing(bytes, charts, { picture = false } = {}) {
  const zip = await JSZip.loadAsync(bytes);
  const anchors = [];
  const rels = [];
  charts.forEach((xml, i) => {
    zip.file(`xl/charts/chart${i + 1}.xml`, xml);
    rels.push(
      `<Relationship Id="rIdC${i + 1}" Type="${R}/chart" Target="../charts/chart${i + 1}.xml"/>`,
    );
    anchors.push(
      `<xdr:twoCellAnchor><xdr:graphicFrame><a:graphic><a:graphicData uri="${C}">` +
        `<c:chart xmlns:c="${C}" r:id="rIdC${i + 1}"/></a:graphicData></a:graphic></xdr:graphicFrame></xdr:twoCellAnchor>`,
    );
  });
  if (picture) {
    zip.file('xl/media/image1.png', Buffer.from([0x89, 0x50, 0x4e, 0x47]));
    rels.push(`<Relationship Id="rIdP" Type="${R}/image" Target="../media/image1.png"/>`);
    anchors.push(
      `<xdr:twoCellAnchor><xdr:pic><xdr:blipFill><a:blip r:embed="rIdP"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>`,
    );
  }
  zip.file(
    'xl/drawings/drawing1.xml',
    `<?xml version="1.0"?><xdr:wsDr xmlns:xdr="${XDR}" xmlns:a="${A}" xmlns:r="${R}">${anchors.join('')}</xdr:wsDr>`,
  );
  zip.file(
    'xl/drawings/_rels/drawing1.xml.rels',
    `<?xml version="1.0"?><Relationships xmlns="${REL}">${rels.join('')}</Relationships>`,
  );
  zip.file(
    'xl/worksheets/_rels/sheet1.xml.rels',
    `<?xml version="1.0"?><Relationships xmlns="${REL}"><Relationship Id="rIdD" Type="${R}/drawing" Target="../drawings/drawing1.xml"/></Relationships>`,
  );
  return Buffer.from(await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }));
}

/** The sales table the chart cases draw from: four items in A2:A5, their figures in B2:B5. */
export const SALES = [
  ['Item', 'Sales'],
  ['north', 12],
  ['south', 30],
  ['east', 7],
  ['west', 21],
];

/**
 * A ZIP whose entries all point at one 100 MiB stretch of zeros compressed to about 100 KiB:
 * `count` parts that really unpack to 100 MiB each.
 */
export function zipBomb(count = 6) {
  const size = 100 * 1024 * 1024;
  const data = deflateRawSync(Buffer.alloc(size), { level: 9 });
  const local = Buffer.alloc(30 + 5);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(data.length, 18);
  local.writeUInt32LE(size, 22);
  local.writeUInt16LE(5, 26);
  local.write('a.xml', 30, 'latin1');
  const central = [];
  for (let i = 0; i < count; i++) {
    const name = `xl/part${i}.xml`;
    const entry = Buffer.alloc(46 + name.length);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(8, 10);
    entry.writeUInt32LE(data.length, 20);
    entry.writeUInt32LE(size, 24);
    entry.writeUInt16LE(name.length, 28);
    entry.writeUInt32LE(0, 42);
    entry.write(name, 46, 'latin1');
    central.push(entry);
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(count, 8);
  end.writeUInt16LE(count, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(local.length + data.length, 16);
  return Buffer.concat([local, data, directory, end]);
}
