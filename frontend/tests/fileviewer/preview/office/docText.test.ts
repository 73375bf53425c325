import { describe, expect, it } from 'vitest';
import { docText, structure } from '../../../../src/fileviewer/preview/office/docText';
import { buildCompoundFile, concat, latin1, utf16 } from './compoundFile';

const TEXT_AT = 0x800;

/** A WordDocument stream: the identifier, the text range at 0x800 and (optionally) the Clx place. */
function wordStream(
  range: Uint8Array,
  extra: { at: number; bytes: Uint8Array }[] = [],
  clx?: number,
) {
  const size = Math.max(TEXT_AT + range.length, ...extra.map((e) => e.at + e.bytes.length), 512);
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  view.setUint16(0, 0xa5ec, true);
  view.setUint32(24, TEXT_AT, true);
  view.setUint32(28, TEXT_AT + range.length, true);
  if (clx !== undefined) {
    view.setUint32(0x1a2, 0, true);
    view.setUint32(0x1a6, clx, true);
  }
  out.set(range, TEXT_AT);
  for (const e of extra) out.set(e.bytes, e.at);
  return out;
}

/** A Clx: one Prc to skip, then the piece table for pieces [cp length, fc]. */
function clx(pieces: [number, number][], plcLength?: number) {
  const n = pieces.length;
  const plc = new DataView(new ArrayBuffer(4 * (n + 1) + 8 * n));
  let cp = 0;
  pieces.forEach(([chars, fc], k) => {
    plc.setUint32(4 * k, cp, true);
    cp += chars;
    plc.setUint32(4 * (n + 1) + 8 * k + 2, fc, true);
  });
  plc.setUint32(4 * n, cp, true);
  const head = new DataView(new ArrayBuffer(5));
  head.setUint8(0, 2);
  head.setUint32(1, plcLength ?? plc.byteLength, true);
  return concat([
    Uint8Array.from([1, 2, 0, 9, 9]),
    new Uint8Array(head.buffer),
    new Uint8Array(plc.buffer),
  ]);
}

const doc = (word: Uint8Array, table?: { name: string; data: Uint8Array }) =>
  buildCompoundFile([{ name: 'WordDocument', data: word }, ...(table ? [table] : [])]);

// Pieces: 8-bit "Hello €" at byte 0x900, UTF-16 "世界" at 0xA00, both ended by a carriage return.
const pieceStream = wordStream(
  new Uint8Array(0),
  [
    { at: 0x900, bytes: latin1('Hello \x80\r') },
    { at: 0xa00, bytes: utf16('世界\r') },
  ],
  0,
);
const pieces = clx([
  [8, (0x900 * 2) | 0x40000000],
  [3, 0xa00],
]);
const withClx = (word: Uint8Array, c: Uint8Array) => {
  const copy = word.slice();
  new DataView(copy.buffer).setUint32(0x1a6, c.length, true);
  return copy;
};

describe('.doc text', () => {
  it.each([
    [
      'UTF-16 Chinese in the text range',
      doc(wordStream(utf16('第一段。\r第二段：表格\r'))),
      ['第一段。', '第二段：表格'],
    ],
    // Read as UTF-16 these bytes are implausible units (0x2031, 0x2080, 0x0DE9 …).
    [
      '8-bit text in the text range',
      doc(wordStream(latin1('M 1 2 \x80 \xe9\rZ\r'))),
      ['M 1 2 € é', 'Z'],
    ],
    [
      'the piece table when the range is empty',
      doc(withClx(pieceStream, pieces), { name: '1Table', data: pieces }),
      ['Hello €', '世界'],
    ],
    [
      'the piece table when the range holds only marks and white space, a lower-case 0Table',
      doc(
        withClx(
          wordStream(
            utf16('\r\x07 \x0b\r'),
            [
              { at: 0x900, bytes: latin1('Hello \x80\r') },
              { at: 0xa00, bytes: utf16('世界\r') },
            ],
            0,
          ),
          pieces,
        ),
        {
          name: '0table',
          data: pieces,
        },
      ),
      ['Hello €', '世界'],
    ],
  ])('reads %s', (_, bytes, paragraphs) => {
    expect(docText(bytes)).toEqual({ paragraphs, tables: [] });
  });

  it('skips an 8-bit piece past the stream and cuts a UTF-16 one at its end', () => {
    const word = wordStream(new Uint8Array(0), [{ at: 0xbf8, bytes: utf16('End!') }], 0);
    const c = clx([
      [50, (0x2000 * 2) | 0x40000000],
      [100, 0xbf8],
    ]);
    expect(docText(doc(withClx(word, c), { name: '1Table', data: c }))).toEqual({
      paragraphs: ['End!'],
      tables: [],
    });
  });

  it('never assembles more text than the stream holds, whatever the pieces claim', () => {
    const word = wordStream(new Uint8Array(0), [{ at: 0x900, bytes: utf16('x'.repeat(64)) }], 0);
    const c = clx(Array.from({ length: 2000 }, () => [0x7fffffff, 0x900] as [number, number]));
    const text = docText(doc(withClx(word, c), { name: '1Table', data: c }));
    expect(text!.paragraphs.join('').length).toBeLessThanOrEqual(word.length);
  });

  it.each([
    ['no signature', new Uint8Array(4096)],
    ['a .docx (a ZIP archive)', Uint8Array.from([0x50, 0x4b, 3, 4, ...new Array(600).fill(0)])],
    ['no WordDocument stream', buildCompoundFile([{ name: 'Other', data: new Uint8Array(600) }])],
    ['a WordDocument below 512 bytes', doc(wordStream(utf16('text\r')).subarray(0, 511))],
    [
      'a wrong identifier',
      doc(Uint8Array.from(wordStream(utf16('text\r')), (b, i) => (i === 0 ? 0 : b))),
    ],
    ['an empty range and no table stream', doc(withClx(pieceStream, pieces))],
    [
      'a piece count that is no whole number',
      doc(withClx(pieceStream, clx([[8, 0x900]], 17)), {
        name: '1Table',
        data: clx([[8, 0x900]], 17),
      }),
    ],
    [
      'more than 100,000 pieces',
      doc(withClx(pieceStream, clx([[8, 0x900]], 4 + 12 * 100_001)), {
        name: '1Table',
        data: clx([[8, 0x900]], 4 + 12 * 100_001),
      }),
    ],
  ])('finds no text in %s', (_, bytes) => {
    expect(docText(bytes)).toBeNull();
  });
});

describe('paragraphs and table rows', () => {
  it.each([
    [
      'a 2 × 2 table',
      'A\x07B\x07\x07C\x07D\x07\x07\r',
      [],
      [
        ['A', 'B'],
        ['C', 'D'],
      ],
    ],
    [
      'two tables, one table of their rows',
      'First\rA1\x07B1\x07\x07\rMiddle\rC1\x07D1\x07\x07\r',
      ['First', 'Middle'],
      [
        ['A1', 'B1'],
        ['C1', 'D1'],
      ],
    ],
    ['cells left at the end of a part', 'X\x07Y\r', [], [['X', 'Y']]],
    [
      'line and page breaks become spaces',
      ' one\x0btwo\x0cthree \r\r  \r',
      ['one two three'],
      null,
    ],
  ])('%s', (_, text, paragraphs, rows) => {
    expect(structure(text)).toEqual({ paragraphs, tables: rows ? [rows] : [] });
  });
});
