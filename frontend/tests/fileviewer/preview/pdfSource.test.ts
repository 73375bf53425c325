import { afterEach, describe, expect, it, vi } from 'vitest';
import { pdfBytes, schemeServesPage } from '../../../src/fileviewer/preview/pdf/source';

const native = vi.hoisted(() => ({
  grantPreviewFile: vi.fn<(path: string) => Promise<string>>(),
  readBinary: vi.fn<(path: string) => Promise<ArrayBuffer>>(),
}));
vi.mock('../../../src/fileviewer/fs', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../../src/fileviewer/fs')>()),
  grantPreviewFile: native.grantPreviewFile,
  readBinary: native.readBinary,
}));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

describe('where a PDF preview reads its file', () => {
  it.each([
    [true, 'quorvel:', true],
    [true, 'http:', false],
    [true, 'https:', false],
    [false, 'quorvel:', false],
  ])('a desktop page %s on %s reads through the scheme: %s', (desktop, protocol, scheme) => {
    expect(schemeServesPage(desktop, protocol)).toBe(scheme);
  });

  it('asks the scheme once with its grant and reports its refusal in its own words', async () => {
    native.grantPreviewFile.mockResolvedValue('ab12');
    const fetched: string[] = [];
    const answers = [
      new Response(new Uint8Array([37, 80, 68, 70]), { status: 200 }),
      new Response('资源不存在', { status: 404 }),
    ];
    vi.stubGlobal('fetch', async (url: string) => {
      fetched.push(url);
      return answers.shift()!;
    });
    const bytes = await pdfBytes('/home/u/a #1.pdf', true);
    expect([...bytes]).toEqual([37, 80, 68, 70]);
    expect(fetched).toEqual(['fvasset://localhost//home/u/a%20%231.pdf?grant=ab12']);
    await expect(pdfBytes('/home/u/gone.pdf', true)).rejects.toThrow('资源不存在');
    expect(native.readBinary).not.toHaveBeenCalled();
  });

  it('without the scheme reads the raw bytes and hands pdf.js a copy', async () => {
    const raw = new Uint8Array([1, 2, 3]).buffer;
    native.readBinary.mockResolvedValue(raw);
    const bytes = await pdfBytes('/home/u/a.pdf', false);
    expect([...bytes]).toEqual([1, 2, 3]);
    expect(bytes.buffer).not.toBe(raw);
    expect(native.grantPreviewFile).not.toHaveBeenCalled();
  });
});
