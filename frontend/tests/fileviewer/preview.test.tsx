import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatSize } from '../../src/fileviewer/paths';
import { previewKindOf } from '../../src/fileviewer/previewKind';
import MarkdownPreview from '../../src/fileviewer/preview/MarkdownPreview';
import {
  imageScale,
  IMAGE_ZOOM,
  pageFromInput,
  pdfScale,
  previewAddress,
  rootFolder,
  zoomStep,
} from '../../src/fileviewer/preview/logic';

const native = vi.hoisted(() => ({
  readBinary: vi.fn<(path: string) => Promise<ArrayBuffer>>(),
  openExternal: vi.fn<(url: string) => Promise<void>>(),
}));
vi.mock('../../src/fileviewer/fs', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../src/fileviewer/fs')>()),
  readBinary: native.readBinary,
}));
vi.mock('../../src/platform', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../src/platform')>()),
  openExternal: native.openExternal,
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('which preview a file gets and how sizes read', () => {
  it.each([
    ['Report.PDF', 'pdf'],
    ['photo.tiff', 'image'],
    ['page.XHTML', 'html'],
    ['archive.tar.gz', null],
    ['Makefile', null],
    ['x.', null],
    ['icon.svg', null],
    ['scan.tif', null],
  ])('%s → %s', (name, kind) => {
    expect(previewKindOf(name)).toBe(kind);
  });

  it.each([
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [20 * 1024 * 1024, '20.00 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('the HTML page address and its folder', () => {
  const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
  const windows = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';
  it.each([
    ['/home/u/site/index.html', linux, 'fvasset://localhost//home/u/site/index.html'],
    ['/home/u/a b/#1 100%.html', linux, 'fvasset://localhost//home/u/a%20b/%231%20100%25.html'],
    ['/srv/中文.html', linux, 'fvasset://localhost//srv/%E4%B8%AD%E6%96%87.html'],
    ['C:\\site\\index.html', windows, 'http://fvasset.localhost/C%3A/site/index.html'],
  ])('%s', (path, agent, address) => {
    expect(previewAddress(path, agent)).toBe(address);
  });

  it.each([
    ['/home/u/site/index.html', '/home/u/site'],
    ['/home/u/a b/#1.html', '/home/u/a b'],
    ['C:\\site\\index.html', 'C:\\site'],
    ['/site/', '/site'],
    ['/index.html', '/index.html'],
    ['index.html', 'index.html'],
  ])('%s is served from %s', (path, folder) => {
    expect(rootFolder(path)).toBe(folder);
  });
});

describe('zoom and fit', () => {
  const view = { width: 800, height: 600 };
  it.each([
    [{ width: 100, height: 50 }, 1],
    [{ width: 4000, height: 3000 }, 0.2],
    [{ width: 1600, height: 300 }, 0.5],
  ])('an image of %o fits at %f', (natural, scale) => {
    expect(imageScale(true, 1, natural, view)).toBeCloseTo(scale);
  });

  it('is 100 % until the sizes are known, and manual zoom stays in range', () => {
    expect(imageScale(true, 1, null, view)).toBe(1);
    expect(imageScale(true, 1, { width: 10, height: 10 }, { width: 0, height: 0 })).toBe(1);
    expect(zoomStep(0.05, -1, IMAGE_ZOOM)).toBe(0.05);
    expect(zoomStep(40, 1, IMAGE_ZOOM)).toBe(40);
    expect(imageScale(false, 100, null, null)).toBe(40);
  });

  it('fits a PDF page inside a 20 px margin', () => {
    const page = { width: 800, height: 400 };
    const box = { width: 840, height: 2000 };
    expect(pdfScale('width', 1, page, box)).toBe(1);
    expect(pdfScale('page', 1, page, { width: 840, height: 240 })).toBe(0.5);
    expect(pdfScale('none', 20, page, box)).toBe(8);
    expect(pdfScale('page', 1, null, box)).toBe(1);
  });

  it.each([
    ['999', 12],
    ['0', 1],
    [' 5 ', 5],
    ['abc', null],
    ['', null],
  ])('page input %j of 12 pages → %j', (text, page) => {
    expect(pageFromInput(text, 12)).toBe(page);
  });
});

describe('MarkdownPreview', () => {
  let root: Root | null = null;
  let host: HTMLElement;
  beforeEach(() => {
    host = document.createElement('div');
    document.body.append(host);
  });
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    document.body.innerHTML = '';
    vi.clearAllMocks();
  });

  async function show(markdown: string) {
    native.openExternal.mockResolvedValue(undefined);
    native.readBinary.mockResolvedValue(new TextEncoder().encode(markdown).buffer as ArrayBuffer);
    root = createRoot(host);
    act(() => root!.render(<MarkdownPreview path="/w/a.md" fileName="a.md" size={10} />));
    await vi.waitFor(() => expect(host.querySelector('article')).not.toBeNull(), {
      timeout: 30000,
    });
  }

  it('keeps highlighting, tables and raw HTML but no active content', async () => {
    await show(
      '# T\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nconst x = 1;\n```\n\n' +
        '<script>window.bad = 1</script><img src="x.png" onerror="window.bad = 2"><b>raw</b>',
    );
    expect(host.querySelector('table td')?.textContent).toBe('1');
    expect(host.querySelector('span.hljs-keyword')?.textContent).toBe('const');
    expect(host.querySelector('b')?.textContent).toBe('raw');
    expect(host.querySelector('script')).toBeNull();
    expect(host.innerHTML).not.toMatch(/onerror/);
    expect(host.querySelector('[data-testid=preview-status]')?.textContent).toContain('11 行');
  });

  it('opens web links outside and follows no other link', async () => {
    await show(
      '[web](https://example.org/x) [mail](mailto:a@b.c) [rel](other.md) [js](javascript:1)',
    );
    const before = window.location.href;
    for (const a of host.querySelectorAll('a')) act(() => a.click());
    expect(native.openExternal.mock.calls).toEqual([['https://example.org/x'], ['mailto:a@b.c']]);
    expect(window.location.href).toBe(before);
  });
});
