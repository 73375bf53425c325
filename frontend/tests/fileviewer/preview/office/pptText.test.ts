import { describe, expect, it } from 'vitest';
import { pptText } from '../../../../src/fileviewer/preview/office/pptText';
import { buildCompoundFile, concat, utf16 } from './compoundFile';
import { STRUCTURED, chars, header, pad, persist, ppt, rec } from './pptRecords';

describe('.ppt text', () => {
  it('reads titles and bodies from the slide list, empty slides included', () => {
    expect(pptText(ppt(STRUCTURED))).toEqual([
      { title: 'Quarterly review', lines: ['Revenue up', 'Costs down now'] },
      { title: '', lines: [] },
      { title: 'Café © 2026', lines: ['unlabelled body'] },
    ]);
  });

  it('takes the stream under its other name too', () => {
    expect(pptText(ppt(STRUCTURED, 'PowerPointDocument'))![0].title).toBe('Quarterly review');
  });

  it('scans for text records when the slide list holds none, grouping them by 1024-byte gaps', () => {
    const first = chars('Opening title');
    const stream = concat([
      rec(4080, [persist(), persist()]),
      first,
      chars('Body one\rBody two'),
      // A gap of exactly 1024 bytes keeps the slide; one more byte starts the next.
      pad(1024 - 8),
      chars('Still slide one'),
      pad(1025 - 8),
      chars('Second title'),
      chars('单击此处编辑母版文本样式'),
      rec(4000, utf16('Wrong version'), 0, 1),
      rec(4000, Uint8Array.from([0x41, 0, 0x42])),
      rec(
        4000,
        Uint8Array.from({ length: 40 }, (_, i) => (i * 37) & 0xff),
      ),
      chars('ok'),
      chars('Second body'),
    ]);
    expect(pptText(ppt(stream))).toEqual([
      { title: 'Opening title', lines: ['Body one', 'Body two', 'Still slide one'] },
      { title: 'Second title', lines: ['Second body'] },
    ]);
  });

  it.each([
    ['no compound file', new Uint8Array(100)],
    ['no PowerPoint stream', buildCompoundFile([{ name: 'Other', data: new Uint8Array(100) }])],
    [
      'a stream below 64 bytes',
      buildCompoundFile([{ name: 'PowerPoint Document', data: chars('Too short') }]),
    ],
    ['no text records', ppt(concat([rec(1000, [pad(200)])]))],
  ])('finds no text in %s', (_, bytes) => {
    expect(pptText(bytes)).toBeNull();
  });

  it('searches deeply nested records without recursion limits', () => {
    let nested = rec(4080, [persist(), header(0), chars('Deep title')]);
    for (let i = 0; i < 20_000; i++) nested = rec(1000, [nested]);
    expect(pptText(ppt(nested))).toEqual([{ title: 'Deep title', lines: [] }]);
    // Each level copies the levels inside it: seconds alone, past 30 s beside the whole suite
    // on a loaded machine.
  }, 180_000);
});
