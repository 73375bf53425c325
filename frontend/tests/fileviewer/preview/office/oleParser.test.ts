import { describe, expect, it } from 'vitest';
import {
  NOT_OLE,
  decodeCp1252,
  isOleFile,
  openOle,
  readStream,
  streamNames,
} from '../../../../src/fileviewer/preview/office/oleParser';
import { buildCompoundFile, patch } from './compoundFile';

const filled = (length: number, seed: number) =>
  Uint8Array.from({ length }, (_, i) => (i * 7 + seed) & 0xff);

describe('compound file reader', () => {
  it('reads streams below the cutoff through the mini stream and from the cutoff up through the FAT', () => {
    const streams = [
      { name: 'Small', data: filled(4095, 1) },
      { name: 'Exact', data: filled(4096, 2) },
      { name: 'Tiny', data: filled(3, 3) },
      { name: 'Large', data: filled(70_000, 4) },
      { name: 'Empty', data: new Uint8Array(0) },
    ];
    const ole = openOle(buildCompoundFile(streams));
    for (const { name, data } of streams) expect(readStream(ole, name)).toEqual(data);
    expect(streamNames(ole)).toEqual(streams.map((s) => s.name));
    // The same stream under a lowered cutoff is read from the FAT (and so still matches only
    // when the reader picks the path by size).
    const lowered = openOle(buildCompoundFile([{ name: 'Small', data: filled(4095, 1) }], 4000));
    expect(readStream(lowered, 'Small')).toEqual(filled(4095, 1));
  });

  it('finds stream names regardless of case, the first match winning, and answers null for none', () => {
    const ole = openOle(
      buildCompoundFile([
        { name: 'worddocument', data: filled(10, 1) },
        { name: 'WORDDOCUMENT', data: filled(10, 2) },
      ]),
    );
    expect(readStream(ole, 'WordDocument')).toEqual(filled(10, 1));
    expect(readStream(ole, '1Table')).toBeNull();
  });

  it.each([
    ['no signature', new Uint8Array(600)],
    ['a ZIP archive', Uint8Array.from([0x50, 0x4b, 3, 4, 0, 0, 0, 0, 0, 0])],
    ['a sector shift of 30', patch(buildCompoundFile([]), [[30, 16, 30]])],
    ['a mini-sector shift of 17', patch(buildCompoundFile([]), [[32, 16, 17]])],
  ])('refuses %s as not a compound document', (_, bytes) => {
    expect(() => openOle(bytes)).toThrow(NOT_OLE);
  });

  it('tells the signature apart, short arrays included', () => {
    const file = buildCompoundFile([]);
    expect([isOleFile(file), isOleFile(file.subarray(0, 7)), isOleFile(new Uint8Array(8))]).toEqual(
      [true, false, false],
    );
  });

  // Each hostile header asks for billions of steps or gigabytes; the reader's cost must stay in
  // proportion to the file's length (counted as sectors and chain steps visited).
  const base = buildCompoundFile([
    { name: 'Big', data: filled(20_000, 5) },
    { name: 'Small', data: filled(300, 6) },
  ]);
  const selfLoop = (() => {
    // The directory's FAT entry points at itself: a chain that never ends.
    const dirSector = new DataView(base.buffer).getUint32(48, true);
    const firstFat = new DataView(base.buffer).getUint32(76, true);
    return patch(base, [[(firstFat + 1) * 512 + dirSector * 4, 32, dirSector]]);
  })();
  it.each([
    ['a FAT count of 2^32 − 1', patch(base, [[44, 32, 0xffffffff]])],
    [
      'a DIFAT chain of 2^32 − 1 sectors looping on itself',
      patch(base, [
        [68, 32, 1],
        [72, 32, 0xffffffff],
      ]),
    ],
    ['a mini FAT of 2^32 − 1 sectors', patch(base, [[64, 32, 0xffffffff]])],
    ['a root entry claiming 4 GiB', patch(base, [[buildDirOffset(base) + 120, 32, 0xffffffff]])],
    ['a stream claiming 4 GiB', patch(base, [[buildDirOffset(base) + 128 + 120, 32, 0xffffffff]])],
    ['a directory chain looping on itself', selfLoop],
    ['a cutoff of 2^32 − 1 (everything in the mini stream)', patch(base, [[56, 32, 0xffffffff]])],
  ])('%s costs work bounded by the file length', (_, bytes) => {
    const sectors = bytes.length / 512;
    const ole = openOle(bytes);
    expect(ole.fat.length).toBeLessThanOrEqual(bytes.length / 4);
    expect(ole.miniStream.length).toBeLessThanOrEqual(bytes.length);
    expect(ole.entries.length).toBeLessThanOrEqual(1000 * 4);
    // Opening: the FAT's sectors, the DIFAT, up to 1000 directory sectors and two chains.
    expect(ole.work.steps).toBeLessThanOrEqual(4 * sectors + 1000 + 2 * (bytes.length / 64));
    for (const name of new Set(streamNames(ole))) {
      const before = ole.work.steps;
      expect(readStream(ole, name)!.length).toBeLessThanOrEqual(bytes.length);
      expect(ole.work.steps - before).toBeLessThanOrEqual(bytes.length / 64 + 1);
    }
  });
});

function buildDirOffset(bytes: Uint8Array): number {
  return (new DataView(bytes.buffer).getUint32(48, true) + 1) * 512;
}

describe('Windows-1252', () => {
  it('maps the 0x80–0x9F block through the code page and marks its holes', () => {
    expect(
      decodeCp1252(Uint8Array.from([0x41, 0x80, 0x81, 0x93, 0x94, 0x9d, 0x9f, 0xa0, 0xe9, 0xff])),
    ).toBe('A€\ufffd“”\ufffdŸ\u00a0éÿ');
  });
});
