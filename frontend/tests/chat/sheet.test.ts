// The declared unpacked size of a workbook, read before the parser inflates anything.
import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { zipUnpackedSize } from '../../src/chat/attachments/sheet';

async function zipOf(files: Record<string, string>, comment = ''): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [name, text] of Object.entries(files)) zip.file(name, text);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', comment });
}

describe('zipUnpackedSize', () => {
  it('adds up the sizes the central directory declares, also behind a comment', async () => {
    const bytes = await zipOf({ 'a.xml': 'x'.repeat(10_000), 'b.xml': 'hello' }, 'c'.repeat(300));
    expect(bytes.length).toBeLessThan(2000);
    expect(zipUnpackedSize(bytes)).toBe(10_005);
  });

  it('counts a declared size far beyond the real data', async () => {
    const bytes = await zipOf({ 'sheet.xml': 'tiny' });
    const view = new DataView(bytes.buffer);
    const directory = view.getUint32(bytes.length - 22 + 16, true);
    view.setUint32(directory + 24, 0xfffffff0, true);
    expect(zipUnpackedSize(bytes)).toBe(0xfffffff0);
  });

  it.each([
    ['text', new TextEncoder().encode('a,b\n1,2\n')],
    ['a cut ZIP', new Uint8Array([0x50, 0x4b, 3, 4, ...new Array(30).fill(0)])],
    ['empty', new Uint8Array()],
  ])('answers null for %s', (_, bytes) => {
    expect(zipUnpackedSize(bytes)).toBeNull();
  });
});
