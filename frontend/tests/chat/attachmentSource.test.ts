// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  guessMime,
  loadSource,
  LOCAL_PATH_REFUSED,
  viewerKind,
  viewerSize,
} from '../../src/chat/attachments/source';

describe('viewer kind and MIME guess', () => {
  it.each([
    ['report.PDF', undefined, 'pdf'],
    ['photo.png', 'application/octet-stream', 'image'],
    ['x.doc', undefined, 'legacy-doc'],
    ['n.md?x#y', undefined, 'markdown'],
    ['data.csv', undefined, 'sheet'],
    ['a.bin', 'text/csv', 'sheet'],
    ['page.html', undefined, 'text'],
    ['notes', 'text/plain', 'text'],
    ['archive.zip', undefined, 'unsupported'],
  ])('%s (%s) → %s', (name, mime, kind) => expect(viewerKind(name, mime)).toBe(kind));

  it('guesses types and formats sizes', () => {
    expect(['a.jpg', 'a.svg', 'a.xlsx', 'a.log', 'a.zip'].map(guessMime)).toEqual([
      'image/jpeg',
      'image/svg+xml',
      'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      'text/plain',
      'application/octet-stream',
    ]);
    expect([0, 500, 1536, 150 * 1024, 3 * 1024 ** 3].map(viewerSize)).toEqual([
      '0 B',
      '500 B',
      '1.5 KB',
      '150 KB',
      '3.0 GB',
    ]);
  });
});

describe('loading a source', () => {
  const text = (blob: Blob) => blob.text();

  it('decodes data URLs and bare base64, retyping by the name', async () => {
    expect(
      await text(await loadSource({ name: 'a.txt', src: 'data:text/plain;base64,aGVsbG8=' })),
    ).toBe('hello');
    expect(await text(await loadSource({ name: 'a.txt', src: 'data:,a%20b' }))).toBe('a b');
    const png = await loadSource({
      name: 'p.png',
      src: 'data:application/octet-stream;base64,iVBORw0KGgo=',
    });
    expect(png.type).toBe('image/png');
    const bare = await loadSource({ name: 'x.txt', src: btoa('some bare base64 text!') });
    expect(await text(bare)).toBe('some bare base64 text!');
    await expect(loadSource({ name: 'a', src: 'data:text/plain' })).rejects.toThrow(
      'dataURL 格式不合法',
    );
  });

  it('fetches web sources with their headers and reports HTTP failures', async () => {
    const fetcher = vi.fn(async (_url: unknown, init?: RequestInit) =>
      (init?.headers as Record<string, string>)?.auth === 'ok'
        ? new Response('body', { status: 200 })
        : new Response('', { status: 404 }),
    );
    const ok = await loadSource(
      { name: 'a.txt', src: 'http://127.0.0.1/a', headers: { auth: 'ok' } },
      fetcher as typeof fetch,
    );
    expect(await ok.text()).toBe('body');
    await expect(
      loadSource({ name: 'a.txt', src: 'https://127.0.0.1/a' }, fetcher as typeof fetch),
    ).rejects.toThrow('请求失败（HTTP 404）');
  });

  it.each(['/etc/passwd', 'file:///etc/passwd', 'C:\\Users\\x.txt', '../secret.txt'])(
    'refuses the local path %s without a request',
    async (src) => {
      const fetcher = vi.fn();
      await expect(loadSource({ name: 'x.txt', src }, fetcher as typeof fetch)).rejects.toThrow(
        LOCAL_PATH_REFUSED,
      );
      expect(fetcher).not.toHaveBeenCalled();
    },
  );
});
