import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { ThemeProvider } from 'styled-components';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import DocPreview from '../../../../src/fileviewer/preview/office/DocPreview';
import PptTextPreview from '../../../../src/fileviewer/preview/office/PptTextPreview';
import { useWorkerLoaded } from '../../../../src/fileviewer/preview/worker';
import { lightTheme } from '../../../../src/theme/palettes';

const native = vi.hoisted(() => ({ readBinary: vi.fn<(path: string) => Promise<ArrayBuffer>>() }));
vi.mock('../../../../src/fileviewer/fs', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../../../src/fileviewer/fs')>()),
  readBinary: native.readBinary,
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom has no Worker: a stand-in the test answers for, recording whether the page ended it.
class StandInWorker {
  static made: StandInWorker[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  options: unknown;
  terminated = false;
  constructor() {
    StandInWorker.made.push(this);
  }
  postMessage(message: { options: unknown }) {
    this.options = message.options;
  }
  terminate() {
    this.terminated = true;
  }
}

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('Worker', StandInWorker);
  StandInWorker.made = [];
  native.readBinary.mockResolvedValue(new ArrayBuffer(16));
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const show = (element: React.ReactElement) =>
  act(() => root.render(<ThemeProvider theme={lightTheme}>{element}</ThemeProvider>));
const settle = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('legacy office previews', () => {
  it('stop a silent worker after 120 s and show the timeout in the placeholder', async () => {
    await show(<DocPreview path="/d/big.doc" fileName="big.doc" size={16} />);
    await settle(10);
    expect(StandInWorker.made).toHaveLength(1);
    expect(host.textContent).toContain('正在解析文档…');
    await settle(119_000);
    expect(StandInWorker.made[0].terminated).toBe(false);
    await settle(1_000);
    expect(StandInWorker.made[0].terminated).toBe(true);
    expect(host.textContent).toContain('无法预览该文档');
    expect(host.textContent).toContain('解析超时（120 秒），已停止。');
  });

  it('end the worker when the preview goes away or changes file', async () => {
    await show(<PptTextPreview path="/d/a.ppt" fileName="a.ppt" />);
    await settle(10);
    await show(<PptTextPreview path="/d/b.ppt" fileName="b.ppt" />);
    await settle(10);
    expect(StandInWorker.made.map((w) => w.terminated)).toEqual([true, false]);
    await act(() => root.render(<></>));
    expect(StandInWorker.made[1].terminated).toBe(true);
  });

  it('show the slides the worker found, and refuse an answer that is not plain text', async () => {
    await show(<PptTextPreview path="/d/a.ppt" fileName="a.ppt" />);
    await settle(10);
    const [worker] = StandInWorker.made;
    expect(worker.options).toBe('ppt');
    await act(async () =>
      worker.onmessage?.({
        data: {
          ok: true,
          value: [
            { title: '年度回顾', lines: ['收入增长'] },
            { title: '', lines: [] },
          ],
        },
      } as MessageEvent),
    );
    expect(host.querySelectorAll('[data-testid=ppt-slide]')).toHaveLength(2);
    expect(host.textContent).toContain('2 页');
    expect(host.textContent).toContain('1 / 2');

    await show(<DocPreview path="/d/x.doc" fileName="x.doc" />);
    await settle(10);
    const doc = StandInWorker.made[1];
    await act(async () =>
      doc.onmessage?.({
        data: { ok: true, value: { paragraphs: [{ toString: () => 'x' }], tables: [] } },
      } as MessageEvent),
    );
    expect(host.textContent).toContain('文件可能已损坏、被加密，或不是有效的 .doc：invalid answer');
  });

  it("never show one file's answer under the next file's name (tabs share the component)", async () => {
    const seen: [string, unknown][] = [];
    function Probe({ path }: { path: string }) {
      seen.push([
        path,
        useWorkerLoaded(
          path,
          1,
          () => new Worker(''),
          (v) => v,
        ).value,
      ]);
      return null;
    }
    await show(<Probe path="/d/a.doc" />);
    await settle(10);
    await act(async () =>
      StandInWorker.made[0].onmessage?.({ data: { ok: true, value: 'A' } } as MessageEvent),
    );
    await show(<Probe path="/d/b.doc" />);
    expect(seen).toContainEqual(['/d/a.doc', 'A']);
    expect(seen.filter(([path, value]) => path === '/d/b.doc' && value !== null)).toEqual([]);
  });

  it('say so when the worker finds no text', async () => {
    await show(<DocPreview path="/d/x.doc" fileName="x.doc" />);
    await settle(10);
    await act(async () =>
      StandInWorker.made[0].onmessage?.({ data: { ok: true, value: null } } as MessageEvent),
    );
    expect(host.textContent).toContain(
      '文件可能已损坏、被加密，或不是有效的 .doc：未能从该文档中解析出文本内容。',
    );
  });
});
