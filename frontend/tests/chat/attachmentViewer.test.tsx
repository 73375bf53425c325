import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, expect, it, vi } from 'vitest';
import { useAttachmentViewer } from '../../src/chat/attachments/AttachmentViewer';
import type { AttachmentSource } from '../../src/chat/attachments/source';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

let api: ReturnType<typeof useAttachmentViewer>;
function Page() {
  api = useAttachmentViewer();
  return api.viewer;
}

it('shows a local path as an error with retry, never reading it, and closes on Escape', async () => {
  const fetchSpy = vi.spyOn(globalThis, 'fetch');
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(<Page />));
  const source: AttachmentSource = { name: 'passwd.txt', src: 'file:///etc/passwd' };
  await act(async () => api.open(source));
  expect(host.textContent).toContain('无法读取本地文件：');
  expect(host.textContent).toContain('text/plain');
  await act(async () => (host.querySelector('.viewer-error button') as HTMLElement).click());
  expect(host.textContent).toContain('无法读取本地文件：');
  expect(fetchSpy).not.toHaveBeenCalled();
  expect(
    (host.querySelector('header button, button[disabled]') as HTMLButtonElement).disabled,
  ).toBe(true);
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
  expect(host.querySelector('.attachment-viewer')).toBeNull();
});
