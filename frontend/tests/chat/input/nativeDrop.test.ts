// A drop in the desktop program arrives twice: as the page's drop (a URI list) and as the
// program's path event. These tests pair the two in either order through the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../platform.fakeBridge';

let bridge: FakeBridge;
let drop: typeof import('../../../src/chat/input/nativeDrop');
let stop: () => void;

beforeEach(async () => {
  bridge = installFakeBridge('main');
  vi.resetModules();
  drop = await import('../../../src/chat/input/nativeDrop');
  stop = drop.listenForDroppedPaths();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
  removeFakeBridge();
});

const pathEvent = (paths: string[]) => bridge.fire('velmaro://drag-drop', { paths });
const bytesOf = (file: File) =>
  new Promise<Uint8Array>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.readAsArrayBuffer(file);
  });

describe('pairing the page drop with the path event', () => {
  it.each([
    ['event first, same files', ['/a/x.txt'], [['/a/x.txt']], 'before', ['/a/x.txt']],
    ['drop first, same files', ['/a/x.txt'], [['/a/x.txt']], 'after', ['/a/x.txt']],
    [
      'a foreign event is passed over for the one naming the files',
      ['/a/x.txt', '/a/y.txt'],
      [['/b/other.txt'], ['/a/x.txt', '/a/y.txt']],
      'after',
      ['/a/x.txt', '/a/y.txt'],
    ],
    ['unreadable URI list takes any event', [], [['/a/z.pdf']], 'after', ['/a/z.pdf']],
  ])('%s', async (_name, wanted, events, when, expected) => {
    if (when === 'before') events.forEach(pathEvent);
    const claim = drop.claimDroppedPaths(wanted);
    if (when === 'after') events.forEach(pathEvent);
    expect(await claim).toEqual(expected);
  });

  it('one event serves one drop; an unanswered drop gives up with nothing', async () => {
    vi.useFakeTimers();
    pathEvent(['/a/x.txt']);
    expect(await drop.claimDroppedPaths(['/a/x.txt'])).toEqual(['/a/x.txt']);
    let second: string[] | undefined;
    void drop.claimDroppedPaths(['/a/x.txt']).then((paths) => (second = paths));
    await vi.advanceTimersByTimeAsync(9_000);
    expect(second).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(second).toEqual([]);
  });

  it('an event nobody claimed is forgotten after a while', async () => {
    vi.useFakeTimers();
    pathEvent(['/a/old.txt']);
    vi.advanceTimersByTime(11_000);
    const claim = drop.claimDroppedPaths([]);
    pathEvent(['/a/new.txt']);
    expect(await claim).toEqual(['/a/new.txt']);
  });

  it('stops listening when the last input goes', () => {
    const second = drop.listenForDroppedPaths();
    stop();
    expect(bridge.listenerCount('velmaro://drag-drop')).toBe(1);
    second();
    expect(bridge.listenerCount('velmaro://drag-drop')).toBe(0);
    stop = () => {};
  });
});

describe('the files of a drop', () => {
  it.each([
    ['file:///home/u/report.txt', ['/home/u/report.txt']],
    [
      'file:///tmp/a%20b/%E6%8A%A5%E5%91%8A.pdf\r\nfile:///tmp/c.xlsx',
      ['/tmp/a b/报告.pdf', '/tmp/c.xlsx'],
    ],
    ['# comment\nfile://localhost/etc/x\n\nhttps://example.invalid/y', ['/etc/x']],
    ['file://other-host/share/x', []],
    ['not a uri', []],
  ])('%j names %j', (list, paths) => {
    expect(drop.pathsOfUriList(list)).toEqual(paths);
  });

  it('reads a file through the program, named and typed by its name; errors reach the caller', async () => {
    bridge.handlers.set('fv_read_binary', ({ path }) => {
      if (path === '/d/folder') throw '读取文件失败：是一个目录';
      return new Uint8Array([37, 80, 68, 70]).buffer;
    });
    const file = await drop.readDroppedFile('/d/q3 report.pdf');
    expect([file.name, file.type, file.size]).toEqual(['q3 report.pdf', 'application/pdf', 4]);
    expect(await bytesOf(file)).toEqual(new Uint8Array([37, 80, 68, 70]));
    await expect(drop.readDroppedFile('/d/folder')).rejects.toBe('读取文件失败：是一个目录');
  });
});
