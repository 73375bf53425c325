// The document frame: renders a Word document fed by the page and keeps it inert. Its page
// forbids scripts of the document and every request (see docframe.html); the command bridge is
// never given to it. Links never navigate: web and mail links are handed to the page, every other
// target is removed.
import { renderAsync } from 'docx-preview';
import type { FrameMessage, RenderRequest } from './protocol';

// Should a bridge ever be given to every frame, this one drops it before anything else runs.
Reflect.deleteProperty(window, '__VELMARO__');
Reflect.deleteProperty(window, '__VELMARO_IPC__');

const root = document.getElementById('document')!;

function post(message: FrameMessage) {
  window.parent.postMessage(message, location.origin);
}

function cleanLinks() {
  for (const link of Array.from(root.querySelectorAll('a[href]'))) {
    const href = link.getAttribute('href') ?? '';
    if (href.startsWith('#')) continue;
    if (!/^(https?:|mailto:)/i.test(href.trim())) link.removeAttribute('href');
  }
}

document.addEventListener(
  'click',
  (event) => {
    const link = (event.target as Element | null)?.closest?.('a');
    if (!link) return;
    const href = link.getAttribute('href') ?? '';
    if (href.startsWith('#')) return;
    event.preventDefault();
    if (/^(https?:|mailto:)/i.test(href.trim())) post({ type: 'open', href: href.trim() });
  },
  true,
);

const DARK = `
  .docx-preview-root-wrapper { background: #1b1b1f; }
  .docx-preview-root-wrapper > section.docx-preview-root { filter: invert(1) hue-rotate(180deg); }
  .docx-preview-root img, .docx-preview-root svg, .docx-preview-root canvas,
  .docx-preview-root video { filter: invert(1) hue-rotate(180deg); }
`;

window.addEventListener('message', (event: MessageEvent<RenderRequest>) => {
  if (event.source !== window.parent || event.origin !== location.origin) return;
  const request = event.data;
  if (request?.type !== 'render') return;
  root.replaceChildren();
  document.documentElement.style.colorScheme = request.dark ? 'dark' : 'light';
  if (request.dark) {
    const style = document.createElement('style');
    style.textContent = DARK;
    root.append(style);
  }
  renderAsync(request.bytes, root, undefined, {
    className: 'docx-preview-root',
    inWrapper: true,
    ignoreWidth: false,
    ignoreHeight: false,
    breakPages: true,
  }).then(
    () => {
      cleanLinks();
      post({ type: 'rendered' });
    },
    (error: unknown) =>
      post({ type: 'error', message: error instanceof Error ? error.message : String(error) }),
  );
});

post({ type: 'ready' });
